/* The leak check's probe, for tests/leak_check_test.sh in sanitizer builds. Loads MODULE, starts
 * threads that each touch its thread-local block and stay alive, and exits while they still run, so
 * that the leak check at exit scans every one of them. It says how many of the blocks start 16 bytes
 * past a page boundary, the place where the leak check once crashed (here every one does), and fails
 * when none does, since it would then show nothing. With "leak" it also drops a 77-byte allocation,
 * which the leak check must report.
 * Usage: leak_check_probe MODULE [leak] */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { THREADS = 8 };

static char *(*touch)(void);
static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t touched = PTHREAD_COND_INITIALIZER;
static int started;
static int atPageStart;

static void *run(void *unused) {
    char *block = touch();
    pthread_mutex_lock(&mutex);
    atPageStart += ((uintptr_t)block & 4095) == 16;
    ++started;
    pthread_cond_broadcast(&touched);
    pthread_mutex_unlock(&mutex);
    for (;;) {
        pause();
    }
    return unused;
}

/* Not inlined, so that the pointer is gone from main's frame when the leak check looks. */
__attribute__((noinline)) static void dropAllocation(void) {
    void *volatile lost = malloc(77);
    memset(lost, 1, 77);
    lost = NULL;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: leak_check_probe MODULE [leak]\n");
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW);
    if (!module) {
        fprintf(stderr, "leak_check_probe: %s\n", dlerror());
        return 2;
    }
    touch = (char *(*)(void))dlsym(module, "velkra_tls_touch");
    if (!touch) {
        fprintf(stderr, "leak_check_probe: %s has no velkra_tls_touch\n", argv[1]);
        return 2;
    }
    for (int i = 0; i < THREADS; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, NULL, run, NULL) != 0) {
            fprintf(stderr, "leak_check_probe: no thread %d\n", i);
            return 2;
        }
        pthread_mutex_lock(&mutex);
        while (started <= i) {
            pthread_cond_wait(&touched, &mutex);
        }
        pthread_mutex_unlock(&mutex);
    }
    pthread_mutex_lock(&mutex);
    const int found = atPageStart;
    pthread_mutex_unlock(&mutex);
    printf("%d of %d thread-local blocks start 16 bytes past a page boundary\n", found, THREADS);
    if (found == 0) {
        fprintf(stderr, "leak_check_probe: no block landed past a page boundary; nothing was shown\n");
        return 3;
    }
    if (argc > 2 && strcmp(argv[2], "leak") == 0) {
        dropAllocation();
    }
    fflush(stdout);
    return 0;
}
