// Fuzz target: any bytes as a track file, read by the track device through its replaceable file
// operations (delivering a few bytes per call, as a pipe would), then evaluated. The keys loaded must
// be exactly those of a well-formed file and none otherwise, each file must be opened once, and
// evaluation must hit every key's value on its own row.
#include "device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos;
    int opens;
    int closes;
};
Input g_input;

void* openInput(const char*, const char*) {
    g_input.pos = 0;
    ++g_input.opens;
    return &g_input;
}

size_t readInput(void* ptr, size_t size, size_t nitems, void* handle) {
    Input* in = static_cast<Input*>(handle);
    if (size == 0) {
        return 0;
    }
    // Short reads of 1 to 7 elements, varying with the position.
    const size_t n = std::min({nitems, (in->size - in->pos) / size, 1 + in->pos % 7});
    std::memcpy(ptr, in->data + in->pos, n * size);
    in->pos += n * size;
    return n;
}

int closeInput(void* handle) {
    ++static_cast<Input*>(handle)->closes;
    return 0;
}

int32_t le32(const uint8_t* p) {
    const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// The keys of a well-formed file: a positive count, that many whole keys, rows strictly increasing.
std::vector<track_key> expectedKeys(const uint8_t* data, size_t size) {
    std::vector<track_key> keys;
    if (size < 4) {
        return keys;
    }
    const int32_t n = le32(data);
    if (n <= 0 || static_cast<uint64_t>(n) > (size - 4) / 9) {
        return keys;
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = data + 4 + 9 * static_cast<size_t>(i);
        track_key k;
        k.row = le32(p);
        const int32_t bits = le32(p + 4);
        std::memcpy(&k.value, &bits, sizeof k.value);
        k.type = static_cast<key_type>(p[8]);
        if (!keys.empty() && k.row <= keys.back().row) {
            return {};
        }
        keys.push_back(k);
    }
    return keys;
}

bool sameKey(const track_key& a, const track_key& b) {
    return a.row == b.row && std::memcmp(&a.value, &b.value, sizeof a.value) == 0 && a.type == b.type;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_input = {data, size, 0, 0, 0};
    sync_device* device = sync_create_device("sync");
    const sync_io_cb io = {openInput, readInput, closeInput};
    sync_set_io_cb(device, &io);

    const sync_track* t = sync_get_track(device, "sky:lcolor.r");
    if (sync_get_track(device, "sky:lcolor.r") != t || g_input.opens != 1 || g_input.closes != 1) {
        std::abort();
    }
    const sync_track* other = sync_get_track(device, "scene");
    if (other == t || other->num_keys != t->num_keys || g_input.opens != 2 || g_input.closes != 2) {
        std::abort();
    }

    const std::vector<track_key> expected = expectedKeys(data, size);
    if (t->num_keys != static_cast<int>(expected.size()) || (t->num_keys == 0) != (t->keys == nullptr)) {
        std::abort();
    }
    bool finite = true;
    for (int i = 0; i < t->num_keys; ++i) {
        if (!sameKey(t->keys[i], expected[static_cast<size_t>(i)])) {
            std::abort();
        }
        finite = finite && std::isfinite(t->keys[i].value);
    }

    for (int i = 0; i < t->num_keys; ++i) {
        const track_key& k = t->keys[i];
        const double v = sync_get_val(t, k.row);
        // On its own row a key gives its value, except that an unknown code gives 0 over its
        // segment; a value step beyond the float range (taken in single precision) gives NaN.
        const bool last = i == t->num_keys - 1;
        const bool steps = last || std::isfinite(t->keys[i + 1].value - k.value);
        const double want = !last && static_cast<unsigned>(k.type) > KEY_RAMP ? 0.0 : k.value;
        if (finite && steps && v != want) {
            std::abort();
        }
        sync_get_val(t, k.row + 0.5);
        sync_get_val(t, k.row - 1e-9);
    }
    const double limits[] = {-std::numeric_limits<double>::infinity(), -1e300, -2147483648.5, -2147483648.0,
                             -0.5, 0.0, 2147483647.5, 2147483648.0, 1e300,
                             std::numeric_limits<double>::infinity(), std::nan("")};
    for (double row : limits) {
        sync_get_val(t, row);
    }
    sync_destroy_device(device);
    return 0;
}
