/* Preloaded into velkra by web_page_bench.sh: counts the frames the program presents
   (SDL_GL_SwapWindow) and, after each, writes "frames seconds" since the first one to the file
   named by VELKRA_SWAP_COUNT, so that a run ended from outside leaves its count. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Window SDL_Window;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static void (*real)(SDL_Window*) = NULL;
    static long frames = 0;
    static double first = 0.0;
    if (real == NULL) {
        real = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    }
    real(window);
    const double t = now();
    if (frames++ == 0) {
        first = t;
    }
    const char* name = getenv("VELKRA_SWAP_COUNT");
    FILE* out = name != NULL ? fopen(name, "w") : NULL;
    if (out != NULL) {
        fprintf(out, "%ld %.6f %.6f\n", frames, t - first, t);
        fclose(out);
    }
}
