/* A library with a thread-local block of its own, loaded by leak_check_probe with dlopen: its block
 * is allocated on the heap the first time each thread touches it. */
char *velkra_tls_touch(void);

static __thread char block[40];

char *velkra_tls_touch(void) {
    block[0] = 1;
    return block;
}
