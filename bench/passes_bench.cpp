// Cost of each pass of a frame at 960 x 540 on the headless GL, every draw finished before the
// clock stops: the whole scenes, each pipeline stage drawn alone, the post effect, the scaler onto
// a 1920 x 1080 surface and the read-back, beside a constant-colour full-screen pass. The closing
// table divides each pass by that constant pass: on a loaded machine the ratios are the steadier
// figures. LP_NUM_THREADS=0 keeps the renderer in the calling thread, which steadies them further.
// Runs in a copy of data/ whose tracks force the full grid of 324 metacubes.
#include "bench_data.h"
#include "composition.h"
#include "demo.h"
#include "display_host_scaler.h"
#include "gl_framebuffer.h"
#include "shader.h"
#include "sky.h"
#include "startup.h"
#include "tunnel.h"
#include "window.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

// A track of one step key holding value from row 0 on: key count, then row, value and type.
void writeConstantTrack(const std::filesystem::path& file, float value) {
    unsigned char bytes[13] = {1, 0, 0, 0, 0, 0, 0, 0};
    static_assert(sizeof(float) == 4, "track values are 32-bit floats");
    std::memcpy(bytes + 8, &value, 4);
    bytes[12] = 0;
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes, 1, sizeof bytes, out) != sizeof bytes || std::fclose(out) != 0) {
        std::fprintf(stderr, "passes_bench: cannot write %s\n", file.c_str());
        std::exit(1);
    }
}

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// The best of several rounds of the mean CPU time per draw in milliseconds, counted over every
// thread of the process, the renderer's included: other programs' load changes the wall clock
// much more than the work done. The best round is the one disturbed least.
double bestMs(const std::function<void()>& draw, int perRound, int rounds) {
    draw();
    glFinish();
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const double start = processCpuMs();
        for (int k = 0; k < perRound; ++k) {
            draw();
            glFinish();
        }
        best = std::min(best, (processCpuMs() - start) / perRound);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    DataCopy data("passes_bench");
    writeConstantTrack(data.path() / "sync_tunnel-3Aball.r.track", 100.0f); // every cell filled
    writeConstantTrack(data.path() / "sync_sky-3Atunnel.a.track", 0.0f);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    struct Row {
        std::string name;
        double ms;
    };
    std::vector<Row> rows;
    {
        Window window(DisplayBackend::Headless);
        StartupSettings settings;
        settings.device = Player::Device::Closed;
        Startup startup(window, settings);
        Demo& demo = startup.getDemo();
        demo.updateAt(20.0f);
        Composition& composition = startup.getComposition();
        GlFramebuffer target(demo.getWidth(), demo.getHeight());
        GlFramebuffer input(demo.getWidth(), demo.getHeight());

        const Shader flat(demo, std::string("precision mediump float;\n"
                                            "void main() { gl_FragColor = vec4(0.5, 0.25, 0.75, 1.0); }\n"));
        ScSky sky(demo);
        ScTunnel tunnel(demo);
        ScTunnel::TunnelRenderer renderer(demo);
        std::vector<std::pair<std::string, Shader>> stages;
        for (const char* file : {"sky.frag", "rays.frag", "gaussxy.frag", "tunnelpost.frag", "post.frag"}) {
            stages.emplace_back(file, Shader::loadFromFile(demo, file));
        }
        const auto onTarget = [&](const std::function<void()>& draw) {
            return [&, draw] {
                target.bind();
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                draw();
            };
        };
        // Every stage reads a real picture: the input holds the sky as the pipeline draws it.
        input.bind();
        sky.draw();
        for (int unit = 0; unit < 8; ++unit) {
            GlTexture::useUnit(static_cast<unsigned>(unit));
            input.getTexture().bind();
        }
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);

        const int n = 20;
        rows.push_back({"constant colour pass", bestMs(onTarget([&] { flat.draw(); }), n, rounds)});
        for (const auto& stage : stages) {
            const Shader& shader = stage.second;
            rows.push_back({"stage " + stage.first, bestMs(onTarget([&] { shader.draw(); }), n, rounds)});
        }
        rows.push_back({"sky scene (clouds, sky, rays)", bestMs(onTarget([&] { sky.draw(); }), n, rounds)});
        GlTexture::useUnit(4);
        rows.push_back({"sky clouds (CPU + upload)", bestMs([&] { sky.genClouds(); }, n, rounds)});
        rows.push_back({"tunnel renderer, 324 cubes", bestMs(onTarget([&] {
                                                                glDisable(GL_BLEND);
                                                                renderer.draw();
                                                            }),
                                                            n, rounds)});
        rows.push_back({"tunnel scene (renderer, gauss, post)", bestMs(onTarget([&] { tunnel.draw(); }), n, rounds)});
        rows.push_back({"whole frame, sky", bestMs([&] { composition.render(); }, n, rounds)});
        std::vector<uint8_t> rgba(static_cast<size_t>(demo.getWidth()) * demo.getHeight() * 4);
        rows.push_back({"read-back 960 x 540", bestMs(
                                                   [&] {
                                                       window.bind();
                                                       glReadPixels(0, 0, demo.getWidth(), demo.getHeight(), GL_RGBA,
                                                                    GL_UNSIGNED_BYTE, rgba.data());
                                                   },
                                                   n, rounds)});
        DisplayHostScaler scaler(demo.getWidth(), demo.getHeight());
        GlFramebuffer big(1920, 1080);
        rows.push_back({"scaler onto 1920 x 1080", bestMs(
                                                       [&] {
                                                           glBindFramebuffer(GL_FRAMEBUFFER, 0);
                                                           scaler.present(1920, 1080);
                                                       },
                                                       n, rounds)});
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    std::printf("%-40s %10s %8s\n", "pass (960 x 540, best of rounds)", "ms", "ratio");
    for (const Row& row : rows) {
        std::printf("%-40s %10.3f %8.2f\n", row.name.c_str(), row.ms, row.ms / rows.front().ms);
    }
    return 0;
}
