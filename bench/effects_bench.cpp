// CPU time per frame of the effects' own work: one noise generation with its 12 KB upload, and the
// track-driven uniform upload of a shader fed by the sky's 14 tracks (evaluation and glUniform).
// Runs on a headless window with a real Demo in a temporary folder (music made by sox and oggenc).
#include "demo.h"
#include "device.h"
#include "gl_texture.h"
#include "noise.h"
#include "shader.h"
#include "window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
const char* const _skyTracks[] = {"sky:sunpos.x", "sky:sunpos.y", "sky:lcolor.r", "sky:lcolor.g", "sky:lcolor.b",
                                  "sky:hcolor.r", "sky:hcolor.g", "sky:hcolor.b", "sky:hccol.r",  "sky:hccol.g",
                                  "sky:hccol.b",  "sky:lccol.r",  "sky:lccol.g",  "sky:lccol.b"};

const char _skyFragment[] = "#version 100\n"
                            "precision mediump float;\n"
                            "uniform vec2 u_sky_sunpos;\n"
                            "uniform vec3 u_sky_lcolor, u_sky_hcolor, u_sky_hccol, u_sky_lccol;\n"
                            "void main() {\n"
                            "  gl_FragColor = vec4(u_sky_lcolor + u_sky_hcolor + u_sky_hccol + u_sky_lccol,\n"
                            "                      u_sky_sunpos.x + u_sky_sunpos.y);\n"
                            "}\n";

Demo* g_demo = nullptr;

// A track file of `count` keys 16 rows apart, all four interpolation types in turn.
void writeTrack(const std::string& path, int count) {
    std::ofstream out(path, std::ios::binary);
    const int32_t n = count;
    out.write(reinterpret_cast<const char*>(&n), 4);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t row = i * 16;
        const float value = static_cast<float>(i % 7) * 0.125f;
        const uint8_t type = static_cast<uint8_t>(i % 4);
        out.write(reinterpret_cast<const char*>(&row), 4);
        out.write(reinterpret_cast<const char*>(&value), 4);
        out.write(reinterpret_cast<const char*>(&type), 1);
    }
}

void BM_GenerateNoise(benchmark::State& state) {
    GlTexture texture(64, 64, GL_RGB, GL_LINEAR, GL_REPEAT, GL_TEXTURE_2D);
    for (auto _ : state) {
        generateNoise(texture);
    }
    state.SetBytesProcessed(state.iterations() * 12288);
}
BENCHMARK(BM_GenerateNoise);

// The time moves on every call, as in a running demo.
void BM_SyncUniformUpload(benchmark::State& state) {
    Shader shader(*g_demo, _skyFragment);
    for (const char* name : _skyTracks) {
        shader.addSyncTrack(name);
    }
    glUseProgram(0);
    shader.draw(); // makes the program current, as the upload inside draw finds it
    float time = 0.0f;
    for (auto _ : state) {
        g_demo->updateAt(time);
        shader.uploadSyncUniforms();
        time += 1.0f / 60.0f;
        if (time > 600.0f) {
            time = 0.0f;
        }
    }
    state.SetItemsProcessed(state.iterations() * 14);
}
BENCHMARK(BM_SyncUniformUpload);
} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::filesystem::path previous = std::filesystem::current_path();
    char dir[] = "/tmp/velkra-effects-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    if (std::system("sox -R -n -r 44100 -c 2 -b 16 music.wav synth 3 sine 50-3000 whitenoise vol 0.5 &&"
                    " oggenc -Q -o music.ogg music.wav") != 0) {
        std::fprintf(stderr, "sox and oggenc are needed to make the music\n");
        return 1;
    }
    // 10 minutes of keys at 16 rows each: about 870 per track, so every evaluation bisects.
    for (const char* name : _skyTracks) {
        writeTrack(sync_track_path("sync", name), 870);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        Window window(DisplayBackend::Headless);
        MusicLoad load("music.ogg");
        auto demo = std::make_unique<Demo>(window, load);
        demo->startMusic();
        g_demo = demo.get();
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        benchmark::RunSpecifiedBenchmarks();
        g_demo = nullptr;
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    return 0;
}
