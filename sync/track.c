/* Evaluation of a sync track at a row: bisection to find the segment, then the segment's curve.
 * No state, no allocation, no file access. */
#include "track.h"

#include <limits.h>
#include <math.h>

int sync_find_key(const struct sync_track* t, int row) {
    int lo = 0, hi = t->num_keys;
    if (t->num_keys <= 0)
        return -1;
    while (lo < hi) {
        /* Same rounding as (lo + hi) / 2 for non-negative bounds, without the overflow. */
        int mid = lo + (hi - lo) / 2;
        if (t->keys[mid].row < row)
            lo = mid + 1;
        else if (t->keys[mid].row == row)
            return mid;
        else
            hi = mid;
    }
    return -lo - 1;
}

double sync_get_val(const struct sync_track* t, double row) {
    const struct track_key *k, *k2;
    double floored, span, tt, d;
    int i;

    if (t->num_keys <= 0)
        return 0.0;

    /* Rows beyond the 32-bit range (and NaN) cannot be converted; they lie outside every segment
     * anyway, so they take the first or the last key's value. */
    floored = floor(row);
    if (!(floored >= (double)INT_MIN))
        return t->keys[0].value;
    if (floored > (double)INT_MAX)
        return t->keys[t->num_keys - 1].value;

    i = sync_find_key(t, (int)floored);
    if (i < 0)
        i = -i - 2;
    if (i < 0)
        return t->keys[0].value;
    if (i >= t->num_keys - 1)
        return t->keys[t->num_keys - 1].value;

    k = &t->keys[i];
    k2 = &t->keys[i + 1];
    /* The row difference is an integer difference; going through 64 bits keeps it exact even for
     * rows at the far ends of the 32-bit range. The unrounded row is used from here on. */
    span = (double)((long long)k2->row - (long long)k->row);
    tt = (row - k->row) / span;
    /* The value difference is taken in single precision, as the keys hold it. */
    d = (double)(float)(k2->value - k->value);

    switch (k->type) {
    case KEY_STEP:
        return k->value;
    case KEY_LINEAR:
        return k->value + tt * d;
    case KEY_SMOOTH:
        return k->value + (tt * tt) * (3.0 - (tt + tt)) * d;
    case KEY_RAMP:
        return k->value + (tt * tt) * d;
    default:
        return 0.0;
    }
}
