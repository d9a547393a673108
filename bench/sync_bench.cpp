// Cost of evaluating a track (per value, every frame) and of loading one from its file (start-up).
#include "device.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int KEYS = 1000;

// Rows ascend in steps of 16 from 0 to 15984, values cycle through 0 to 4 in quarter steps, and
// the four lowest key types take turns. Key 18, for example, has row 288, value 0.25 and type 2.
std::vector<track_key> makeKeys() {
    std::vector<track_key> keys;
    for (int i = 0; i < KEYS; i++)
        keys.push_back({i * 16, static_cast<float>(i % 17) * 0.25f, static_cast<key_type>(i % 4)});
    return keys;
}

void BM_GetVal(benchmark::State& state) {
    std::vector<track_key> keys = makeKeys();
    // The track only borrows the vector's storage, so keys must outlive the loop.
    const sync_track track = {nullptr, keys.data(), KEYS};
    // The fixed seed gives each run the same rows, which keeps results comparable.
    std::mt19937 rng(1);
    // The range reaches 100 rows before the first key and past the last one, so lookups outside
    // the keys are timed too.
    std::uniform_real_distribution<double> rowDist(-100.0, KEYS * 16.0 + 100.0);
    std::vector<double> rows(4096);
    for (double& r : rows)
        r = rowDist(rng);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sync_get_val(&track, rows[i]));
        // The mask wraps 4095 to 0 and works only while the size of rows is a power of two.
        i = (i + 1) & (rows.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetVal);

void BM_GetTrackFromFile(benchmark::State& state) {
    char dirTemplate[] = "/tmp/velkra_sync_bench_XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    // The track files are reached by relative path, so the old directory is kept to return to
    // before the temporary one is removed.
    char oldCwd[4096];
    if (!getcwd(oldCwd, sizeof oldCwd) || chdir(dirTemplate) != 0) {
        state.SkipWithError("cannot enter the temporary folder");
        return;
    }
    // Write the file through the library itself, from keys placed into a fresh device's track.
    std::vector<track_key> keys = makeKeys();
    sync_device* writer = sync_create_device("sync");
    sync_track* t = const_cast<sync_track*>(sync_get_track(writer, "sky:lcolor.r"));
    // The array is handed over to the track; nothing in this function frees it directly.
    t->keys = static_cast<track_key*>(std::malloc(sizeof(track_key) * KEYS));
    std::copy(keys.begin(), keys.end(), t->keys);
    t->num_keys = KEYS;
    const bool saved = sync_save_tracks(writer) == 0;
    sync_destroy_device(writer);

    if (saved) {
        for (auto _ : state) {
            // Each pass times creating the device, loading the track and destroying the device
            // together; writing the file stays outside the loop.
            sync_device* d = sync_create_device("sync");
            const sync_track* loaded = sync_get_track(d, "sky:lcolor.r");
            if (loaded->num_keys != KEYS)
                state.SkipWithError("the track did not load");
            sync_destroy_device(d);
        }
        state.SetItemsProcessed(state.iterations());
    } else {
        state.SkipWithError("cannot write the track file");
    }
    // The path is relative, so this must run before leaving the folder, and rmdir needs the folder
    // empty.
    std::remove(sync_track_path("sync", "sky:lcolor.r"));
    if (chdir(oldCwd) != 0 || rmdir(dirTemplate) != 0)
        state.SkipWithError("cannot clean up the temporary folder");
}
BENCHMARK(BM_GetTrackFromFile);

} // namespace

BENCHMARK_MAIN();
