/* The track device: track list, file naming, lazy loading through replaceable file operations, and
 * saving through temporary files. It trusts nothing in a file: a damaged file gives a track without
 * keys, like a missing one. One thread at a time. */
/* syncfs, with everything POSIX 2008 has. */
#define _GNU_SOURCE

#include "device.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define PATH_BUF SYNC_PATH_MAX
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

/* Encodes path into buf (PATH_BUF bytes): as much of it as fits whole, characters never split. */
static void encode_into(char* buf, const char* path) {
    static const char hex[] = "0123456789ABCDEF";
    size_t len = 0;
    const unsigned char* p;

    for (p = (const unsigned char*)path; *p; p++) {
        if (is_name_char(*p)) {
            if (len > PATH_BUF - 2)
                break;
            buf[len++] = (char)*p;
        } else {
            if (len > PATH_BUF - 4)
                break;
            buf[len++] = '-';
            buf[len++] = hex[*p >> 4];
            buf[len++] = hex[*p & 15];
        }
    }
    buf[len] = '\0';
}

const char* path_encode(const char* path) {
    encode_into(g_encoded, path);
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

/* The track path into buf (PATH_BUF bytes), with scratch for the name's encoding; no shared state. */
static void track_path_into(char* buf, char* scratch, const char* base, const char* name) {
    size_t len = 0;
    buf[0] = '\0';
    append_cut(buf, &len, base);
    append_cut(buf, &len, "_");
    encode_into(scratch, name);
    append_cut(buf, &len, scratch);
    append_cut(buf, &len, ".track");
}

char* sync_track_path_into(char* buf, const char* base, const char* name) {
    char scratch[PATH_BUF];
    track_path_into(buf, scratch, base, name);
    return buf;
}

const char* sync_track_path(const char* base, const char* name) {
    char path[PATH_BUF];
    /* The base may live in path_encode's buffer, which the name's encoding overwrites: the whole
     * path is made aside first. */
    track_path_into(path, g_encoded, base, name);
    memcpy(g_path, path, PATH_BUF);
    return g_path;
}

static char* copy_string(const char* s) {
    size_t n = strlen(s) + 1;
    char* copy = (char*)malloc(n);
    if (copy)
        memcpy(copy, s, n);
    return copy;
}

/* Only a regular file up to SYNC_MAX_TRACK_BYTES opens: a FIFO would block the reader, a device or a
 * huge file would feed it without end. Non-blocking, so that even opening a FIFO returns at once;
 * reading a regular file ignores the flag. Anything refused reads as a missing track. */
static void* std_open(const char* path, const char* mode) {
    struct stat st;
    FILE* f;
    int fd;
    if (strcmp(mode, "rb") != 0)
        return fopen(path, mode);
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > SYNC_MAX_TRACK_BYTES) {
        close(fd);
        return NULL;
    }
    f = fdopen(fd, "rb");
    if (!f)
        close(fd);
    return f;
}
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
    d->tracks_cap = 0;
    d->index = NULL;
    d->index_size = 0;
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
    free(d->index);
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

/* FNV-1a over the name's bytes. */
static size_t name_hash(const char* name) {
    size_t h = (size_t)2166136261u;
    const unsigned char* p;
    for (p = (const unsigned char*)name; *p; p++)
        h = (h ^ *p) * (size_t)16777619u;
    return h;
}

/* Slot of name in the index: the slot holding its track, or the empty slot where it would go. */
static size_t index_slot(const struct sync_device* d, const char* name) {
    size_t mask = d->index_size - 1;
    size_t i = name_hash(name) & mask;
    while (d->index[i] >= 0 && strcmp(d->tracks[d->index[i]]->name, name) != 0)
        i = (i + 1) & mask;
    return i;
}

/* Makes room in the track list and the index for one more track; -1 when memory runs out (then
 * nothing changed). The index stays at most half full, so a lookup probes a slot or two. */
static int make_room(struct sync_device* d) {
    if (d->num_tracks == d->tracks_cap) {
        int cap = d->tracks_cap ? d->tracks_cap * 2 : 16;
        /* Only the array of pointers moves: tracks already handed out stay where they are. */
        struct sync_track** grown = (struct sync_track**)realloc(d->tracks, (size_t)cap * sizeof *grown);
        if (!grown)
            return -1;
        d->tracks = grown;
        d->tracks_cap = cap;
    }
    if ((size_t)(d->num_tracks + 1) * 2 > d->index_size) {
        size_t size = d->index_size ? d->index_size * 2 : 32, i;
        int* index = (int*)malloc(size * sizeof *index);
        int* old = d->index;
        int k;
        if (!index)
            return -1;
        for (i = 0; i < size; i++)
            index[i] = -1;
        d->index = index;
        d->index_size = size;
        for (k = 0; k < d->num_tracks; k++)
            d->index[index_slot(d, d->tracks[k]->name)] = k;
        free(old);
    }
    return 0;
}

struct sync_track* sync_find_track(struct sync_device* d, const char* name) {
    int k;
    if (d->index_size == 0)
        return NULL;
    k = d->index[index_slot(d, name)];
    return k >= 0 ? d->tracks[k] : NULL;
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

    if (make_room(d) != 0) {
        free(t->name);
        free(t);
        return NULL;
    }
    d->index[index_slot(d, t->name)] = d->num_tracks;
    d->tracks[d->num_tracks++] = t;

    {
        char path[PATH_BUF], scratch[PATH_BUF];
        track_path_into(path, scratch, d->base, t->name);
        handle = d->io_cb.open(path, "rb");
    }
    if (handle) {
        read_keys(d, t, handle);
        d->io_cb.close(handle);
    }
    return t;
}

/* As the kernel's own limit on the links a path may pass through. */
#define MAX_LINK_HOPS 40
/* A temporary file's name keeps this much of its track file's name, leaving room for the rest
 * within a file name's 255 bytes. */
#define TEMP_NAME_KEEP 200

/* The temporary name of a track file's attempt, in the folder of target (the file that is
 * replaced): hidden, so that a listing of track files never shows it, with the saving process's id,
 * so that files a killed save left can be told from those of a save still running. */
static int temp_name(char* tmp, size_t tmp_size, const char* target, unsigned attempt) {
    const char* slash = strrchr(target, '/');
    const int folder = slash ? (int)(slash - target + 1) : 0;
    return (size_t)snprintf(tmp, tmp_size, "%.*s.%.*s.%ld-%u.tmp", folder, target, TEMP_NAME_KEEP,
                            target + folder, (long)getpid(), attempt) < tmp_size;
}

int sync_temp_name_pid(const char* base, const char* file_name, long* pid) {
    const char* name = file_name[0] == '.' ? file_name + 1 : file_name; /* older saves: visible */
    const size_t base_len = strlen(base), len = strlen(name);
    const char* end;
    const char* p;
    long value = 0;
    if (len < base_len + 9 || strncmp(name, base, base_len) != 0 || name[base_len] != '_')
        return 0;
    end = name + len - 4;
    if (strcmp(end, ".tmp") != 0)
        return 0;
    /* Backwards over "<attempt>", "-", "<pid>", ".". */
    p = end;
    while (p > name && p[-1] >= '0' && p[-1] <= '9')
        p--;
    if (p == end || p[-1] != '-')
        return 0;
    end = --p;
    while (p > name && p[-1] >= '0' && p[-1] <= '9')
        p--;
    if (p == end || end - p > 9 || p[-1] != '.' || p - 1 <= name + base_len)
        return 0;
    for (; p < end; p++)
        value = value * 10 + (*p - '0');
    if (pid)
        *pid = value;
    return 1;
}

/* Where a write to path (relative to dir_fd) lands: path itself, or the end of the chain of links
 * starting there, which need not exist yet (a dangling link). A relative link is relative to the
 * folder that holds it. 0, or -1 with errno for a loop or an unreadable link. */
static int resolve_target(int dir_fd, const char* path, char* target) {
    char link[PATH_BUF];
    int hop;
    snprintf(target, PATH_BUF, "%s", path);
    for (hop = 0; hop < MAX_LINK_HOPS; hop++) {
        struct stat st;
        ssize_t n;
        if (fstatat(dir_fd, target, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : -1;
        if (!S_ISLNK(st.st_mode))
            return 0;
        n = readlinkat(dir_fd, target, link, sizeof link - 1);
        if (n <= 0 || (size_t)n >= sizeof link - 1) {
            if (n >= 0)
                errno = ENAMETOOLONG;
            return -1;
        }
        link[n] = '\0';
        if (link[0] == '/') {
            memcpy(target, link, (size_t)n + 1);
        } else {
            const char* slash = strrchr(target, '/');
            const size_t folder = slash ? (size_t)(slash - target + 1) : 0;
            if (folder + (size_t)n >= PATH_BUF) {
                errno = ENAMETOOLONG;
                return -1;
            }
            memcpy(target + folder, link, (size_t)n + 1);
        }
    }
    errno = ELOOP;
    return -1;
}

/* Writes all of n bytes to fd, going on after short writes. */
static int write_all(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

/* Writes one track's bytes into a new temporary file beside target, created exclusively (an
 * existing file or link of that name is never followed); *attempt says which name it took. With
 * sync_each, the data is synced before the file is closed. 0, or -1 with errno (nothing left behind). */
static int write_temp(int dir_fd, const char* target, const struct sync_track* t, int sync_each,
                      unsigned* attempt) {
    char tmp[PATH_BUF];
    unsigned char* bytes;
    size_t size = 4 + (size_t)(t->num_keys > 0 ? t->num_keys : 0) * KEY_BYTES;
    int fd = -1, ok, i, saved;

    bytes = (unsigned char*)malloc(size);
    if (!bytes)
        return -1;
    put_u32(bytes, (unsigned long)(unsigned int)t->num_keys);
    for (i = 0; i < t->num_keys; i++) {
        const struct track_key* k = &t->keys[i];
        unsigned char* p = bytes + 4 + (size_t)i * KEY_BYTES;
        put_u32(p, (unsigned long)(unsigned int)k->row);
        put_f32(p + 4, k->value);
        p[8] = (unsigned char)((unsigned int)k->type & 0xff);
    }
    errno = ENAMETOOLONG;
    for (*attempt = 0; *attempt < 100; (*attempt)++) {
        if (!temp_name(tmp, sizeof tmp, target, *attempt))
            break;
        fd = openat(dir_fd, tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    if (fd < 0) {
        free(bytes);
        return -1;
    }
    /* The sync makes sure the contents are on disk before the rename can make them the only copy. */
    ok = write_all(fd, bytes, size) == 0 && (!sync_each || fsync(fd) == 0);
    saved = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = 0;
        saved = errno;
    }
    free(bytes);
    if (!ok) {
        unlinkat(dir_fd, tmp, 0);
        errno = saved ? saved : EIO;
        return -1;
    }
    return 0;
}

/* What a save keeps of each track between its steps: the attempt that named its temporary file,
 * and the file a link at its path leads to (null when the path is not a link). */
struct save_entry {
    unsigned attempt;
    char* linked;
};

/* The file a track's save replaces: its path, or the end of the links there. */
static const char* target_of(const struct save_entry* e, const char* path) {
    return e->linked ? e->linked : path;
}

/* Removes the temporary files of tracks [from, to). */
static void remove_temps(int dir_fd, const char* base, const struct sync_track* const* tracks,
                         const struct save_entry* entries, int from, int to) {
    char path[PATH_BUF], scratch[PATH_BUF], tmp[PATH_BUF];
    int i;
    for (i = from; i < to; i++) {
        track_path_into(path, scratch, base, tracks[i]->name);
        if (temp_name(tmp, sizeof tmp, target_of(&entries[i], path), entries[i].attempt))
            unlinkat(dir_fd, tmp, 0);
    }
}

static void free_entries(struct save_entry* entries, int count) {
    int i;
    for (i = 0; i < count; i++)
        free(entries[i].linked);
    free(entries);
}

/* Syncs the folder holding path (relative to dir_fd): its entries, the renames among them, then
 * last across a crash. 0 or -1 with errno; a file system that cannot sync folders counts as done. */
static int sync_folder_of(int dir_fd, const char* path) {
    char folder[PATH_BUF];
    const char* slash = strrchr(path, '/');
    int fd, result;
    if (!slash)
        return fsync(dir_fd) != 0 && errno != EINVAL ? -1 : 0;
    snprintf(folder, sizeof folder, "%.*s", slash == path ? 1 : (int)(slash - path), path);
    fd = openat(dir_fd, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    result = fsync(fd) != 0 && errno != EINVAL ? -1 : 0;
    close(fd);
    return result;
}

/* Past this many files, one sync of the whole file system costs less than a sync per file: each
 * file's sync waits for a commit of the file system's journal of its own. */
#define SYNC_EACH_MAX 8

/* Writes each track's new contents into a temporary file beside the file it replaces: a link at a
 * track's path stays, and the file it leads to is written, as every other save of a track file
 * does. Returns how many were written: count when all were, else errno says why the next was not. */
static int write_temps(int dir_fd, const char* base, const struct sync_track* const* tracks, int count,
                       struct save_entry* entries, int sync_each) {
    char path[PATH_BUF], scratch[PATH_BUF], target[PATH_BUF];
    int done;

    for (done = 0; done < count; done++) {
        struct save_entry* e = &entries[done];
        track_path_into(path, scratch, base, tracks[done]->name);
        if (resolve_target(dir_fd, path, target) != 0)
            break;
        if (strcmp(target, path) != 0) {
            e->linked = (char*)malloc(strlen(target) + 1);
            if (!e->linked)
                break;
            strcpy(e->linked, target);
        }
        /* A linked file may lie on another file system than the one synced at once. */
        if (write_temp(dir_fd, target_of(e, path), tracks[done], sync_each || e->linked, &e->attempt) != 0)
            break;
    }
    return done;
}

/* Renames every temporary file over its track file, in order. On a failure the temporaries not
 * yet renamed are removed, *failed names the track, and -1 returns with errno kept. */
static int rename_temps(int dir_fd, const char* base, const struct sync_track* const* tracks, int count,
                        struct save_entry* entries, int* failed) {
    char path[PATH_BUF], scratch[PATH_BUF], tmp[PATH_BUF];
    int i, err;

    for (i = 0; i < count; i++) {
        track_path_into(path, scratch, base, tracks[i]->name);
        temp_name(tmp, sizeof tmp, target_of(&entries[i], path), entries[i].attempt);
        if (renameat(dir_fd, tmp, dir_fd, target_of(&entries[i], path)) != 0) {
            err = errno;
            if (failed)
                *failed = i;
            remove_temps(dir_fd, base, tracks, entries, i, count);
            errno = err;
            return -1;
        }
    }
    return 0;
}

int sync_save_tracks_at(int dir_fd, const char* base, const struct sync_track* const* tracks, int count,
                        int* failed) {
    struct save_entry* entries = NULL;
    int i, done = 0, err = 0, sync_each = count <= SYNC_EACH_MAX;
#if !defined(__linux__)
    sync_each = 1;
#endif

    if (failed)
        *failed = -1;
    if (count <= 0)
        return 0;
    entries = (struct save_entry*)calloc((size_t)count, sizeof *entries);
    if (!entries)
        return -1;

    /* Every file's new contents first. */
    done = write_temps(dir_fd, base, tracks, count, entries, sync_each);
    if (done < count)
        goto fail_at;
#if defined(__linux__)
    /* Then all of them on disk at once, before any replaces a file. */
    if (!sync_each && syncfs(dir_fd) != 0) {
        if (failed)
            *failed = count;
        goto fail;
    }
#endif
    /* Only then the renames: a crash at any point leaves each track file whole, old or new. */
    if (rename_temps(dir_fd, base, tracks, count, entries, failed) != 0) {
        err = errno;
        free_entries(entries, count);
        errno = err;
        return -1;
    }
    /* The renames themselves last across a crash once their folders are synced. */
    for (i = 0; i < count; i++) {
        if (entries[i].linked && sync_folder_of(dir_fd, entries[i].linked) != 0) {
            err = errno;
            free_entries(entries, count);
            if (failed)
                *failed = count;
            errno = err;
            return -1;
        }
    }
    free_entries(entries, count);
    if (fsync(dir_fd) != 0 && errno != EINVAL) {
        if (failed)
            *failed = count;
        return -1;
    }
    return 0;

fail_at:
    if (failed)
        *failed = done;
fail:
    err = errno;
    remove_temps(dir_fd, base, tracks, entries, 0, done);
    free_entries(entries, count);
    errno = err;
    return -1;
}

int sync_save_tracks(const struct sync_device* d) {
    int result, err, dir_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return -1;
    result =
        sync_save_tracks_at(dir_fd, d->base, (const struct sync_track* const*)d->tracks, d->num_tracks, NULL);
    err = errno;
    close(dir_fd);
    errno = err;
    return result;
}
