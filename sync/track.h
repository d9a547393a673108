/* A sync track's keys and its value at any row: pure computation, no files, no allocation.
 * Loading and saving tracks is the device's job (device.h). Any thread, as long as nobody changes
 * the track meanwhile. */
#ifndef VELKRA_SYNC_TRACK_H
#define VELKRA_SYNC_TRACK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Interpolation from a key to the next one. A file may hold any byte here; codes outside the four
 * evaluate to 0.0 over their segment. */
enum key_type {
    KEY_STEP = 0,
    KEY_LINEAR = 1,
    KEY_SMOOTH = 2,
    KEY_RAMP = 3,
    /* Makes the enumeration full-width, so that any stored code is one of its values (in C++ too). */
    KEY_TYPE_MAX = 0x7fffffff
};

struct track_key {
    int row;            /* signed 32-bit row the key sits on */
    float value;
    enum key_type type; /* interpolation of the segment that starts at this key */
};

struct sync_track {
    char* name;              /* as requested, unencoded */
    struct track_key* keys;  /* strictly increasing rows; null when the track has no keys */
    int num_keys;
};

/* Index of the key on row, or ~i (that is -i - 1) where i is the index such a key would take;
 * -1 for a track without keys. */
int sync_find_key(const struct sync_track* t, int row);

/* The track's value at a (possibly fractional or negative) row; 0.0 for a track without keys. */
double sync_get_val(const struct sync_track* t, double row);

#ifdef __cplusplus
}
#endif

#endif
