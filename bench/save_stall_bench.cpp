// How long the frame loop waits when edit mode saves the script or reloads it, with 200 tracks or
// with 5000 keys in one track: the longest single frame's work on the main thread.
//   before: what a save cost in one frame when every track file was written on the main thread
//           (the script written, read back and parsed twice, then all track files saved, which
//           the watcher's reload of our own save did a second time);
//   after:  the script file's save and its per-frame update, the script, its conflict copy and the
//           track files written by its worker meanwhile; a reload changes every track, the worst
//           case. The recovery copy of unsaved edits: before, written and synced on the frame
//           loop; after, by the same worker.
// Goal: no frame over 5 ms for a save or a recovery write.
// Prints milliseconds and the ratio; not a test. Usage: save_stall_bench [ROUNDS]
#include "device.h"
#include "file_reader.h"
#include "file_writer.h"
#include "script_file.h"
#include "track_files.h"
#include "track_script.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string makeScript(int tracks, int keysPerTrack, float shift) {
    std::string text;
    for (int t = 0; t < tracks; t++) {
        text += "track group" + std::to_string(t % 10) + ":t" + std::to_string(t) + " linear\n";
        for (int k = 0; k < keysPerTrack; k++)
            text += std::to_string(k * 4) + " " + std::to_string(0.25 * (k % 9) + shift) + "\n";
    }
    return text;
}

// The demo's side: a real track device whose tracks take the keys, as Demo::setTrackKeys does.
struct FakeDemo {
    sync_device* device = sync_create_device("bench_unused");
    ~FakeDemo() { sync_destroy_device(device); }
    int set(const std::string& name, const std::vector<track_key>& keys) {
        sync_track* t = sync_find_track(device, name.c_str());
        if (t == nullptr)
            t = const_cast<sync_track*>(sync_get_track(device, name.c_str()));
        return t && sync_set_keys(t, keys.data(), static_cast<int>(keys.size())) == 0 ? 1 : -1;
    }
};

struct Figures {
    double save = 0.0, reload = 0.0, recovery = 0.0;
};

Figures before(const std::string& dir, const std::string& text, const std::string& changed) {
    Figures f;
    FakeDemo demo;
    const std::string script = dir + "/demo.tracks";
    const auto frameA = [&](bool write, const std::string& body) {
        const auto start = Clock::now();
        std::string error, back;
        if (write)
            writeFileAtomically(script, body, error);
        readWholeFile(script, back, error, MAX_SCRIPT_BYTES);
        std::vector<ScriptTrack> tracks;
        std::vector<std::string> problems;
        ScriptDocument doc;
        doc.load(back, script, problems);
        parseScript(back, script, tracks, problems);
        for (const ScriptTrack& t : tracks)
            demo.set(t.name, t.keys);
        const double a = msSince(start);
        const auto startB = Clock::now();
        saveTracks(tracks, dir, error);
        return std::max(a, msSince(startB));
    };
    std::string error;
    writeFileAtomically(script, text, error);
    frameA(false, text);
    f.save = std::max(frameA(true, changed), frameA(false, changed)); // the save, then the watcher's reload
    writeFileAtomically(script, text, error);
    f.reload = frameA(false, text);
    const auto start = Clock::now();
    writeFileAtomically(script + ".recovery", changed, error);
    f.recovery = msSince(start);
    unlink((script + ".recovery").c_str());
    return f;
}

Figures after(const std::string& dir, const std::string& text, const std::string& changed) {
    Figures f;
    FakeDemo demo;
    const std::string script = dir + "/demo.tracks";
    std::string error;
    writeFileAtomically(script, text, error);
    ScriptFile file(script, dir,
                    ScriptFile::Target{[&](const std::string& n, const std::vector<track_key>& k) { return demo.set(n, k); },
                                       [](const std::vector<ScriptSection>&) {},
                                       [](const std::string&, const std::string&) {}});
    file.open(Clock::now());
    file.waitForTrackFiles();
    // Frames of 16 ms around an action until the worker is done: the longest main-thread step.
    // reported: the watcher's report of the script, in the first frame after the worker wrote it.
    const auto frames = [&](const std::function<void()>& action, bool reported) {
        const auto start = Clock::now();
        action();
        double longest = msSince(start);
        for (int i = 0; i < 400; i++) {
            const auto frame = Clock::now();
            if (reported && !file.isSaving()) {
                file.diskChanged();
                reported = false;
            }
            file.update(frame);
            longest = std::max(longest, msSince(frame));
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        file.waitForTrackFiles();
        return longest;
    };
    // Ctrl+S after one key's value changed in the window, then the watcher's report of that save.
    ScriptDocument& doc = file.document();
    doc.setValue({KeyRef{0, 0}}, 7.5f);
    f.save = frames([&] { file.save(); }, true);
    // A reload of a script changed outside in every track.
    writeFileAtomically(script, changed, error);
    f.reload = frames([&] { file.diskChanged(); }, false);
    // An unsaved edit: its recovery copy comes due half a second later, within the frames.
    doc.setValue({KeyRef{0, 0}}, 8.5f);
    f.recovery = frames([] {}, false);
    if (file.recoveryFile().empty()) {
        std::fprintf(stderr, "save_stall_bench: no recovery copy was written\n");
        std::exit(1);
    }
    file.save();
    file.settle();
    return f;
}

void run(const char* what, int tracks, int keys, int rounds) {
    char dirTemplate[] = "/tmp/velkra_save_stall_XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string dir = dirTemplate;
    const std::string text = makeScript(tracks, keys, 0.0f);
    const std::string changed = makeScript(tracks, keys, 0.5f);
    Figures b, a;
    for (int r = 0; r < rounds; r++) {
        const Figures fb = before(dir, text, changed);
        const Figures fa = after(dir, text, changed);
        b.save = std::max(b.save, fb.save);
        b.reload = std::max(b.reload, fb.reload);
        a.save = std::max(a.save, fa.save);
        a.reload = std::max(a.reload, fa.reload);
        b.recovery = std::max(b.recovery, fb.recovery);
        a.recovery = std::max(a.recovery, fa.recovery);
    }
    std::printf("%-22s Ctrl+S: longest frame %8.1f ms before, %6.1f ms after (%.0fx)\n", what, b.save, a.save,
                b.save / std::max(a.save, 0.01));
    std::printf("%-22s reload: longest frame %8.1f ms before, %6.1f ms after (%.0fx)\n", what, b.reload, a.reload,
                b.reload / std::max(a.reload, 0.01));
    std::printf("%-22s recovery copy: longest frame %6.1f ms before, %6.1f ms after (%.0fx)\n", what, b.recovery,
                a.recovery, b.recovery / std::max(a.recovery, 0.01));
    std::printf("%-22s goal: no save or recovery frame over 5 ms: %s\n", what,
                std::max(a.save, a.recovery) <= 5.0 ? "met" : "not met");
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    run("200 tracks x 20 keys", 200, 20, rounds);
    run("1 track x 5000 keys", 1, 5000, rounds);
    return 0;
}
