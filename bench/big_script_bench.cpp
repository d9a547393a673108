// How long edit mode takes to open a script of many tracks (100 000 by default), without GL: the
// script read, parsed and applied to a track device, and every track file queued, then written by
// the worker. The main thread's share is what holds the first frame back; the worker's runs while
// the window already plays. Goal: under 5 s for 100 000 tracks on the main thread.
// Prints seconds; not a test. Usage: big_script_bench [TRACKS]
#include "device.h"
#include "file_writer.h"
#include "script_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int tracks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    char dirTemplate[] = "/tmp/velkra_big_script_XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirTemplate;
    std::string text;
    for (int t = 0; t < tracks; t++) {
        text += "track group" + std::to_string(t % 100) + ":t" + std::to_string(t) + "\n0:0 " +
                std::to_string(t % 7) + "\n4:0 1\n";
    }
    std::string error;
    if (!writeFileAtomically(dir + "/demo.tracks", text, error)) {
        std::fprintf(stderr, "big_script_bench: %s\n", error.c_str());
        return 1;
    }
    sync_device* device = sync_create_device("bench_unused");
    int asked = 0;
    const auto start = Clock::now();
    {
        ScriptFile file(dir + "/demo.tracks", dir,
                        ScriptFile::Target{[&](const std::string& name, const std::vector<track_key>& keys) {
                                               // The demo asks for a few dozen tracks, not all of them.
                                               sync_track* t = sync_find_track(device, name.c_str());
                                               if (t == nullptr && asked < 64) {
                                                   t = const_cast<sync_track*>(sync_get_track(device, name.c_str()));
                                                   asked++;
                                               }
                                               return t && sync_set_keys(t, keys.data(), static_cast<int>(keys.size())) == 0 ? 1 : 0;
                                           },
                                           [](const std::vector<ScriptSection>&) {},
                                           [](const std::string&, const std::string&) {}});
        file.open(Clock::now());
        file.update(Clock::now());
        const double opened = secondsSince(start);
        std::printf("%d tracks: open on the main thread %.2f s (goal < 5 s)\n", tracks, opened);
        std::fflush(stdout);
        file.waitForTrackFiles();
        std::printf("%d tracks: every track file written by the worker after %.2f s\n", tracks, secondsSince(start));
    }
    sync_destroy_device(device);
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
