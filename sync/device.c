/* The track device: track list, file naming, lazy loading through replaceable file operations, and
 * saving through temporary files. It trusts nothing in a file: a damaged file gives a track without
 * keys, like a missing one. One thread at a time. */
#define _POSIX_C_SOURCE 200809L

#include "device.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define PATH_BUF 4096
#define KEY_BYTES 9
/* Keys read per chunk: the key array grows only as far as the file really holds keys, so a count
 * that promises more than the file has never turns into a huge allocation. */
#define KEY_CHUNK 512

static char g_encoded[PATH_BUF];
static char g_path[PATH_BUF];

/* The alphanumeric class of the "C" locale, spelled out so that a host program's setlocale cannot
 * change file names. */
static int is_name_char(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
           c == '_';
}

const char* path_encode(const char* path) {
    static const char hex[] = "0123456789ABCDEF";
    size_t len = 0;
    const unsigned char* p;

    for (p = (const unsigned char*)path; *p; p++) {
        if (is_name_char(*p)) {
            if (len > PATH_BUF - 2)
                break;
            g_encoded[len++] = (char)*p;
        } else {
            if (len > PATH_BUF - 4)
                break;
            g_encoded[len++] = '-';
            g_encoded[len++] = hex[*p >> 4];
            g_encoded[len++] = hex[*p & 15];
        }
    }
    g_encoded[len] = '\0';
    return g_encoded;
}

/* Appends as much of s as keeps buf at most PATH_BUF - 1 characters long. */
static void append_cut(char* buf, size_t* len, const char* s) {
    size_t n = strlen(s);
    if (n > PATH_BUF - 1 - *len)
        n = PATH_BUF - 1 - *len;
    memcpy(buf + *len, s, n);
    *len += n;
    buf[*len] = '\0';
}

const char* sync_track_path(const char* base, const char* name) {
    size_t len = 0;
    /* The base goes in first: it may live in path_encode's buffer, which the name's encoding
     * overwrites. */
    g_path[0] = '\0';
    append_cut(g_path, &len, base);
    append_cut(g_path, &len, "_");
    append_cut(g_path, &len, path_encode(name));
    append_cut(g_path, &len, ".track");
    return g_path;
}

static char* copy_string(const char* s) {
    size_t n = strlen(s) + 1;
    char* copy = (char*)malloc(n);
    if (copy)
        memcpy(copy, s, n);
    return copy;
}

static void* std_open(const char* path, const char* mode) { return fopen(path, mode); }
static size_t std_read(void* ptr, size_t size, size_t nitems, void* handle) {
    return fread(ptr, size, nitems, (FILE*)handle);
}
static int std_close(void* handle) { return fclose((FILE*)handle); }

struct sync_device* sync_create_device(const char* base) {
    struct sync_device* d = (struct sync_device*)malloc(sizeof *d);
    if (!d)
        return NULL;
    d->base = copy_string(path_encode(base));
    if (!d->base) {
        free(d);
        return NULL;
    }
    d->tracks = NULL;
    d->num_tracks = 0;
    d->io_cb.open = std_open;
    d->io_cb.read = std_read;
    d->io_cb.close = std_close;
    return d;
}

void sync_destroy_device(struct sync_device* d) {
    int i;
    if (!d)
        return;
    for (i = 0; i < d->num_tracks; i++) {
        free(d->tracks[i]->name);
        free(d->tracks[i]->keys);
        free(d->tracks[i]);
    }
    free(d->tracks);
    free(d->base);
    free(d);
}

void sync_set_io_cb(struct sync_device* d, const struct sync_io_cb* cb) { d->io_cb = *cb; }

/* Little-endian fields, assembled byte by byte so the format holds on any host. */
static int get_i32(const unsigned char* p) {
    unsigned long u = (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 |
                      (unsigned long)p[3] << 24;
    /* Two's complement without relying on an implementation-defined conversion. */
    return u > 0x7fffffffUL ? -(int)(0xffffffffUL - u) - 1 : (int)u;
}

static void put_u32(unsigned char* p, unsigned long u) {
    p[0] = (unsigned char)(u & 0xff);
    p[1] = (unsigned char)(u >> 8 & 0xff);
    p[2] = (unsigned char)(u >> 16 & 0xff);
    p[3] = (unsigned char)(u >> 24 & 0xff);
}

static float get_f32(const unsigned char* p) {
    unsigned long u = (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 |
                      (unsigned long)p[3] << 24;
    unsigned int bits = (unsigned int)u;
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

static void put_f32(unsigned char* p, float f) {
    unsigned int bits;
    memcpy(&bits, &f, sizeof bits);
    put_u32(p, bits);
}

/* Reads up to n bytes, going on after short reads (a callback may deliver in pieces); stops at the
 * first read that delivers nothing. */
static size_t read_bytes(const struct sync_device* d, void* handle, unsigned char* dst, size_t n) {
    size_t got = 0;
    while (got < n) {
        size_t r = d->io_cb.read(dst + got, 1, n - got, handle);
        if (r == 0 || r > n - got)
            break;
        got += r;
    }
    return got;
}

/* Reads the keys of an open track file; on any damage (short file, negative count, rows not
 * strictly increasing) the track keeps no keys. Bytes after the last announced key are ignored. */
static void read_keys(const struct sync_device* d, struct sync_track* t, void* handle) {
    unsigned char buf[KEY_CHUNK * KEY_BYTES];
    struct track_key* keys = NULL;
    int n, count = 0, cap = 0;

    if (read_bytes(d, handle, buf, 4) != 4)
        return;
    n = get_i32(buf);
    if (n <= 0)
        return;

    while (count < n) {
        int chunk = n - count < KEY_CHUNK ? n - count : KEY_CHUNK;
        size_t want = (size_t)chunk * KEY_BYTES;
        int i;
        if (count + chunk > cap) {
            /* Doubling keeps the number of reallocations logarithmic; never past n. */
            int grown = cap > n / 2 ? n : cap * 2;
            struct track_key* more;
            if (grown < count + chunk)
                grown = count + chunk;
            more = (struct track_key*)realloc(keys, (size_t)grown * sizeof *keys);
            if (!more)
                goto damaged;
            keys = more;
            cap = grown;
        }
        if (read_bytes(d, handle, buf, want) != want)
            goto damaged;
        for (i = 0; i < chunk; i++) {
            const unsigned char* p = buf + (size_t)i * KEY_BYTES;
            struct track_key* k = &keys[count + i];
            k->row = get_i32(p);
            k->value = get_f32(p + 4);
            k->type = (enum key_type)p[8];
            /* Evaluation bisects the keys, which only works on strictly increasing rows. */
            if (count + i > 0 && k->row <= keys[count + i - 1].row)
                goto damaged;
        }
        count += chunk;
    }
    t->keys = keys;
    t->num_keys = n;
    return;

damaged:
    free(keys);
}

struct sync_track* sync_find_track(struct sync_device* d, const char* name) {
    int i;
    for (i = 0; i < d->num_tracks; i++) {
        if (strcmp(d->tracks[i]->name, name) == 0)
            return d->tracks[i];
    }
    return NULL;
}

int sync_set_keys(struct sync_track* t, const struct track_key* keys, int count) {
    struct track_key* copy = NULL;
    int i;

    if (count < 0)
        return -1;
    for (i = 1; i < count; i++) {
        if (keys[i].row <= keys[i - 1].row)
            return -1;
    }
    if (count > 0) {
        copy = (struct track_key*)malloc((size_t)count * sizeof *copy);
        if (!copy)
            return -1;
        memcpy(copy, keys, (size_t)count * sizeof *copy);
    }
    free(t->keys);
    t->keys = copy;
    t->num_keys = count;
    return 0;
}

const struct sync_track* sync_get_track(struct sync_device* d, const char* name) {
    struct sync_track* t = sync_find_track(d, name);
    struct sync_track** grown;
    void* handle;

    if (t)
        return t;
    t = (struct sync_track*)malloc(sizeof *t);
    if (!t)
        return NULL;
    t->name = copy_string(name);
    if (!t->name) {
        free(t);
        return NULL;
    }
    t->keys = NULL;
    t->num_keys = 0;

    /* Only the array of pointers moves: tracks already handed out stay where they are. */
    grown = (struct sync_track**)realloc(d->tracks, ((size_t)d->num_tracks + 1) * sizeof *grown);
    if (!grown) {
        free(t->name);
        free(t);
        return NULL;
    }
    d->tracks = grown;
    d->tracks[d->num_tracks++] = t;

    handle = d->io_cb.open(sync_track_path(d->base, t->name), "rb");
    if (handle) {
        read_keys(d, t, handle);
        d->io_cb.close(handle);
    }
    return t;
}

/* Opens a new temporary file beside path, with the permissions a plain fopen would give. The path
 * never leaves the working directory (the encoding escapes "/"); its start keeps the name
 * recognisable while leaving room for the suffix within a file name's 255 bytes. */
static FILE* open_temp(const char* path, char* tmp, size_t tmp_size) {
    unsigned attempt;
    for (attempt = 0; attempt < 100; attempt++) {
        int fd;
        FILE* f;
        if ((size_t)snprintf(tmp, tmp_size, "%.200s.%ld-%u.tmp", path, (long)getpid(), attempt) >= tmp_size)
            return NULL;
        fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return NULL;
        }
        f = fdopen(fd, "wb");
        if (!f) {
            close(fd);
            remove(tmp);
        }
        return f;
    }
    return NULL;
}

/* Writes one track file completely or not at all: the old file is replaced only by a temporary
 * file whose every write, flush, sync and close succeeded. */
static int save_track(const struct sync_device* d, const struct sync_track* t) {
    char path[PATH_BUF];
    char tmp[256];
    unsigned char buf[KEY_BYTES];
    FILE* f;
    int i, ok;

    memcpy(path, sync_track_path(d->base, t->name), PATH_BUF);
    f = open_temp(path, tmp, sizeof tmp);
    if (!f)
        return -1;

    put_u32(buf, (unsigned long)(unsigned int)t->num_keys);
    ok = fwrite(buf, 4, 1, f) == 1;
    for (i = 0; ok && i < t->num_keys; i++) {
        const struct track_key* k = &t->keys[i];
        put_u32(buf, (unsigned long)(unsigned int)k->row);
        put_f32(buf + 4, k->value);
        buf[8] = (unsigned char)((unsigned int)k->type & 0xff);
        ok = fwrite(buf, KEY_BYTES, 1, f) == 1;
    }
    /* A full disk often shows only at the flush; the sync makes sure the contents are on disk
     * before the rename can make them the only copy. */
    ok = ok && fflush(f) == 0 && fsync(fileno(f)) == 0;
    ok = fclose(f) == 0 && ok;
    ok = ok && rename(tmp, path) == 0;
    if (!ok) {
        remove(tmp);
        return -1;
    }
    return 0;
}

int sync_save_tracks(const struct sync_device* d) {
    int i;
    for (i = 0; i < d->num_tracks; i++) {
        if (save_track(d, d->tracks[i]) != 0)
            return -1;
    }
    return 0;
}
