/* Built into every program of a sanitizer build: options the sanitizers read before the program's
 * own code runs, so that each run gets them whoever starts it (CTest, a test script, a shell).
 * Options given in ASAN_OPTIONS come after these and win.
 *
 * intercept_tls_get_addr=0: when a library's thread-local block is allocated, the sanitizer tries
 * to find the block's size from a header that an old C library put before it. Where the block
 * starts 16 bytes past a page boundary it takes AddressSanitizer's own chunk header for that
 * header, and the leak check at exit then scans from a made-up address and crashes ("Tracer caught
 * signal 11 ... LeakSanitizer has encountered a fatal error"), leaving no verdict. Which block
 * lands there depends on the heap's history, so the crash follows one test in one checkout and
 * none in another. Without the interception the blocks are still scanned: they are heap chunks
 * that the C library's own table of them points to. tests/leak_check_test.sh shows both. */
const char *__asan_default_options(void);

const char *__asan_default_options(void) {
    return "intercept_tls_get_addr=0";
}

/* The system libraries' leaks that LeakSanitizer is told to pass over (tests/lsan.supp, one "leak:"
 * line each, put here by CMake); LSAN_OPTIONS=suppressions=FILE adds to them. */
const char *__lsan_default_suppressions(void);

const char *__lsan_default_suppressions(void) {
    return VELKRA_LSAN_SUPPRESSIONS;
}

/* The suppressions are known and reviewed: they are not listed at every exit. */
const char *__lsan_default_options(void);

const char *__lsan_default_options(void) {
    return "print_suppressions=0";
}
