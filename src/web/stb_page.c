/* The stb decoders that Debian's libstb carries compiled for the native programs, compiled here for
   the page from the same headers: the image loader the textures use and the Ogg Vorbis decoder. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_vorbis.h>
