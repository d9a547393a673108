// libFuzzer harness: any bytes as a script must parse or fail cleanly, and what parses must write
// back to a script that parses to the same keys; the same bytes as a track file must be read by the
// library exactly when the inspection finds no damage the library cares about.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device.h"
#include "track_files.h"
#include "track_script.h"

namespace {

const std::string* g_file = nullptr;
size_t g_pos = 0;

void* openInput(const char*, const char*) {
    g_pos = 0;
    return const_cast<std::string*>(g_file);
}

size_t readInput(void* ptr, size_t size, size_t nitems, void*) {
    size_t bytes = std::min(size * nitems, g_file->size() - g_pos);
    bytes -= bytes % size;
    std::memcpy(ptr, g_file->data() + g_pos, bytes);
    g_pos += bytes;
    return bytes / size;
}

int closeInput(void*) { return 0; }

bool sameKeys(const std::vector<track_key>& a, const std::vector<track_key>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::vector<ScriptTrack> tracks, back;
    std::vector<std::string> errors;
    if (parseScript(input, "in", tracks, errors)) {
        const std::string text = writeScript(tracks);
        if (!parseScript(text, "out", back, errors) || back.size() != tracks.size() || writeScript(back) != text)
            std::abort();
        for (size_t i = 0; i < tracks.size(); i++) {
            if (back[i].name != tracks[i].name || !sameKeys(back[i].keys, tracks[i].keys))
                std::abort();
        }
    }

    // The library reads what inspection accepts, trailing bytes, odd values and codes included.
    const TrackFileReport report = inspectTrackFile(input);
    bool damaged = false;
    for (const std::string& p : report.problems)
        damaged = damaged || p.rfind("truncated", 0) == 0 || p.rfind("bad count", 0) == 0 || p.rfind("rows out", 0) == 0;
    g_file = &input;
    sync_device* device = sync_create_device("sync");
    const sync_io_cb io = {openInput, readInput, closeInput};
    sync_set_io_cb(device, &io);
    const sync_track* t = sync_get_track(device, "x");
    const std::vector<track_key> loaded(t->keys, t->keys + t->num_keys);
    if (!sameKeys(loaded, damaged ? std::vector<track_key>() : report.keys))
        std::abort();
    for (double row = -3.5; row < 70.0; row += 0.75)
        sync_get_val(t, row);
    sync_destroy_device(device);

    std::string name;
    trackNameFromFileName(input, name);
    return 0;
}
