/* The track device: the set of sync tracks, each loaded lazily from its own file the first time it
 * is asked for, and saved back on demand. It reads only files (no network side) and changes keys
 * only through sync_set_keys. One thread at a time; path_encode and sync_track_path return static buffers
 * (sync_save_tracks_at uses neither, and may run on any thread). */
#ifndef VELKRA_SYNC_DEVICE_H
#define VELKRA_SYNC_DEVICE_H

#include <stddef.h>

#include "track.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The largest track file the standard file operations open: over seven million keys, far more than
 * any choreography holds; a larger file reads as a missing track. */
#define SYNC_MAX_TRACK_BYTES (64L * 1024 * 1024)

/* The file operations used to read track files, with the conventions of fopen, fread and fclose. */
struct sync_io_cb {
    void* (*open)(const char* path, const char* mode);            /* null on failure */
    size_t (*read)(void* ptr, size_t size, size_t nitems, void* handle); /* elements read */
    int (*close)(void* handle);
};

struct sync_device {
    char* base;                 /* path-encoded base name of every track file */
    struct sync_track** tracks; /* in the order of their first request */
    int num_tracks;
    struct sync_io_cb io_cb;
    /* The library's own: room in tracks, and a hash index of the names (open addressing, each slot
     * an index into tracks or -1), so that finding a track costs the same among thousands. */
    int tracks_cap;
    int* index;
    size_t index_size;
};

/* New device whose track files are named "<base>_<name>.track"; null when memory runs out. */
struct sync_device* sync_create_device(const char* base);
/* Releases the device, every track and every key array. */
void sync_destroy_device(struct sync_device* d);
/* The track of that name, created and loaded on the first request and never reloaded; a missing or
 * damaged file gives a track without keys, as does anything but a regular file of at most
 * SYNC_MAX_TRACK_BYTES. Null when memory runs out. */
const struct sync_track* sync_get_track(struct sync_device* d, const char* name);
/* The track of that name if it was asked for already, else null; loads nothing. */
struct sync_track* sync_find_track(struct sync_device* d, const char* name);
/* Replaces the track's keys with a copy of count keys, in place: the track's address stays, so
 * every pointer to it sees the new keys. 0, or -1 (the old keys kept) when the rows are not
 * strictly increasing, count is negative or memory runs out. */
int sync_set_keys(struct sync_track* t, const struct track_key* keys, int count);
/* Writes count tracks' files into the folder dir_fd refers to (AT_FDCWD: the working folder), named
 * as sync_track_path(base, name) gives them; a link there stays, and the file it leads to is
 * written (a dangling link's target is created). Every file is first written whole into a new
 * hidden temporary file beside it, created exclusively (never through an existing file or link),
 * named by sync_temp_name_pid's rule; then
 * the data reaches the disk (a sync per file for a few files, one sync of the file system for
 * more); only then does each temporary file replace its track file, and the folder is synced
 * last. A crash thus leaves each track file whole, old or new. 0, or -1 with errno and *failed
 * (when given) the index of the track whose file failed, or count when syncing failed: a failure
 * before the renames replaces no file, a rename failure keeps that file and those after it old.
 * No temporary file stays behind. No shared state: any thread, given distinct files. */
int sync_save_tracks_at(int dir_fd, const char* base, const struct sync_track* const* tracks, int count,
                        int* failed);
/* 1 when file_name (no folder part) is a temporary file name of a save with that base, with the
 * saving process's id in *pid (when given): ".<base>_<...>.<pid>-<attempt>.tmp", or the same without
 * the leading dot, as older saves named them. Else 0. A save killed before its renames leaves them;
 * no save removes another's. */
int sync_temp_name_pid(const char* base, const char* file_name, long* pid);
/* Writes every track of the device into the working folder as sync_save_tracks_at does; 0 or -1. */
int sync_save_tracks(const struct sync_device* d);
/* Replaces the three file operations; tracks loaded later use them. */
void sync_set_io_cb(struct sync_device* d, const struct sync_io_cb* cb);

/* Room for any track path with its terminating zero. */
#define SYNC_PATH_MAX 4096

/* A name made safe as part of a file name (static buffer, valid until the next call). */
const char* path_encode(const char* path);
/* The file path of a track: encoded base, "_", encoded name, ".track", at most 4095 characters
 * (static buffer; the call also overwrites path_encode's buffer). */
const char* sync_track_path(const char* base, const char* name);
/* The same path written into buf, SYNC_PATH_MAX bytes, and returned: no shared state, any thread. */
char* sync_track_path_into(char* buf, const char* base, const char* name);

#ifdef __cplusplus
}
#endif

#endif
