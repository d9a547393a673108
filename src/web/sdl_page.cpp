// The few SDL calls that the shared window and player make, answered by the page, which links no
// SDL: the page's script takes the keys and the mouse (no events come through here), and the music
// plays through Web Audio (web_audio.cpp), never through an SDL audio device, which the page never
// opens: the player is made without one. Ticks are the page's monotonic clock.
#include <SDL.h>

#include <emscripten.h>

#include <cstring>

extern "C" {

SDL_bool SDL_SetHint(const char*, const char*) { return SDL_TRUE; }
int SDL_InitSubSystem(Uint32) { return 0; }
void SDL_Quit(void) {}
int SDL_ShowCursor(int) { return 0; }
int SDL_PollEvent(SDL_Event*) { return 0; }
Uint32 SDL_GetTicks(void) { return static_cast<Uint32>(emscripten_get_now()); }
const char* SDL_GetError(void) { return "the page plays its music through Web Audio, not an SDL device"; }
int SDL_OpenAudio(SDL_AudioSpec*, SDL_AudioSpec*) { return -1; }
void SDL_CloseAudio(void) {}
void SDL_PauseAudio(int) {}
SDL_AudioStatus SDL_GetAudioStatus(void) { return SDL_AUDIO_STOPPED; }
void SDL_LockAudio(void) {}
void SDL_UnlockAudio(void) {}
void* SDL_memset(void* to, int c, size_t len) { return std::memset(to, c, len); }
}
