#include "demo_fixture.h"

#include "device.h"
#include "music_load.h"
#include "process.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace {
// Made once per process: encoding takes a moment, and every test uses the same music.
const std::string& musicFile() {
    static TempDir store;
    static const std::string path = [] {
        const std::string wav = store.file("music.wav");
        const std::string ogg = store.file("music.ogg");
        // -R: repeatable noise, so every run decodes the same samples.
        ProcessResult sox = runProcess({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "3",
                                        "sine", "50-3000", "whitenoise", "vol", "0.5"});
        if (sox.exitCode != 0) {
            throw std::runtime_error("sox failed: " + sox.err);
        }
        ProcessResult enc = runProcess({"oggenc", "-Q", "-o", ogg, wav});
        if (enc.exitCode != 0) {
            throw std::runtime_error("oggenc failed: " + enc.err);
        }
        return ogg;
    }();
    return path;
}

std::string currentDirectory() {
    std::error_code error;
    std::string dir = std::filesystem::current_path(error).string();
    if (error) {
        throw std::runtime_error("no current directory");
    }
    return dir;
}
} // namespace

Window& testWindow() {
    static Window* window = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Kept to the end of the process: one window per process, and the context must outlive
        // every GL object a test leaves behind.
        return new Window(DisplayBackend::Headless);
    }();
    return *window;
}

std::string trackFileBytes(const std::vector<TrackKey>& keys) {
    std::string bytes;
    auto put = [&bytes](const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); };
    const int32_t count = static_cast<int32_t>(keys.size());
    put(&count, 4);
    for (const TrackKey& key : keys) {
        const int32_t row = key.row;
        put(&row, 4);
        put(&key.value, 4);
        put(&key.type, 1);
    }
    return bytes;
}

std::string trackFileName(const std::string& trackName) { return sync_track_path("sync", trackName.c_str()); }

DemoFolder::DemoFolder() : previous(currentDirectory()) {
    const std::string music = musicFile();
    std::string pattern = (std::filesystem::temp_directory_path() / "velkra-demo-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir = pattern;
    std::filesystem::copy_file(music, dir + "/music.ogg");
    if (chdir(dir.c_str()) != 0) {
        throw std::runtime_error("chdir failed: " + dir);
    }
}

DemoFolder::~DemoFolder() {
    if (chdir(previous.c_str()) != 0) {
        ADD_FAILURE() << "could not change back to " << previous;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void DemoFolder::writeFile(const std::string& name, const std::string& contents) const {
    ::writeFile(dir + "/" + name, contents);
}

void DemoFolder::writeTrack(const std::string& trackName, const std::vector<TrackKey>& keys) const {
    writeFile(trackFileName(trackName), trackFileBytes(keys));
}

void DemoFolder::writeConstantTrack(const std::string& trackName, float value) const {
    writeTrack(trackName, {{0, value, 0}});
}

std::unique_ptr<Demo> makeDemo() {
    MusicLoad load("music.ogg");
    auto demo = std::make_unique<Demo>(testWindow(), load);
    demo->startMusic();
    // The geometry's upload leaves its last buffer bound; in the programs the loading bar's drawing
    // unbinds it before any effect reads the square from client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return demo;
}

Demo& DemoTest::startDemo() {
    demo = makeDemo();
    return *demo;
}
