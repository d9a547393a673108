// The demo's start-up cost for its music: the Player's load (the decode in parallel parts and the
// analysis of each part's blocks on the decoding threads) of a 90-second stereo 44.1 kHz Ogg file,
// next to oggdec decoding the same file in the same run, and their ratio.
// The file is made by sox and oggenc in a temporary folder. Wall-clock times: oggdec runs as a child
// process, so its CPU time is taken from the kernel's accounting of the child (wait4) and printed
// beside the player's own process CPU time: on a loaded machine the CPU ratio is the steadier one.
#include "player.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

std::string g_dir;
std::string g_music;

// Runs a program with its output thrown away; true when it exited with 0. cpuSeconds, when given,
// receives the child's user + system time.
bool runQuietly(const std::vector<std::string>& argv, double* cpuSeconds = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    const bool ok = pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (cpuSeconds != nullptr) {
        *cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }
    return ok;
}

void BM_PlayerDecodeAndAnalyse(benchmark::State& state) {
    for (auto _ : state) {
        auto player = std::make_unique<Player>(g_music);
        benchmark::DoNotOptimize(player->getFftBassAt(0));
        // Closing the device waits for the audio thread's current buffer: not start-up work.
        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }
}

void BM_StbDecodeOnly(benchmark::State& state) {
    for (auto _ : state) {
        int channels = 0, rate = 0;
        short* data = nullptr;
        benchmark::DoNotOptimize(stb_vorbis_decode_filename(g_music.c_str(), &channels, &rate, &data));
        std::free(data);
    }
}

void BM_Oggdec(benchmark::State& state) {
    const std::string wav = g_dir + "/oggdec.wav";
    double cpu = 0.0;
    for (auto _ : state) {
        double seconds = 0.0;
        if (!runQuietly({"oggdec", "-Q", "-o", wav, g_music}, &seconds)) {
            state.SkipWithError("oggdec failed");
            break;
        }
        cpu += seconds;
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

// Keeps each benchmark's median wall time per iteration for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> wall;
    std::map<std::string, double> cpu;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                const std::string& name = run.run_name.function_name;
                wall[name] = run.GetAdjustedRealTime();
                const auto child = run.counters.find("child_cpu_ms");
                cpu[name] = child != run.counters.end() ? child->second.value : run.GetAdjustedCPUTime();
            }
        }
    }
};

} // namespace

// The player's load decodes and analyses on worker threads: its CPU time is the whole process's.
BENCHMARK(BM_PlayerDecodeAndAnalyse)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_StbDecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Oggdec)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "velkra-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_dir = pattern;
    g_music = g_dir + "/music.ogg";
    // A sweep per channel under pink noise: dense enough to cost oggenc's usual bitrate.
    const bool made = runQuietly({"sox", "-D", "-r", "44100", "-c", "2", "-n", "-b", "16", g_dir + "/music.wav",
                                  "synth", "90", "sine", "55-3520", "sine", "3520-55", "synth", "90", "pinknoise",
                                  "mix", "gain", "-6"}) &&
                      runQuietly({"oggenc", "-Q", "-o", g_music, g_dir + "/music.wav"});
    if (!made) {
        std::fprintf(stderr, "sox or oggenc failed\n");
        std::filesystem::remove_all(g_dir);
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* player = "BM_PlayerDecodeAndAnalyse";
    const char* stb = "BM_StbDecodeOnly";
    const char* oggdec = "BM_Oggdec";
    if (reporter.wall.count(player) != 0 && reporter.wall.count(stb) != 0 && reporter.wall.count(oggdec) != 0) {
        std::printf("\n90 s stereo 44.1 kHz, medians   %12s %12s %12s\n", "player", "stb only", "oggdec");
        for (auto* figures : {&reporter.wall, &reporter.cpu}) {
            std::map<std::string, double>& f = *figures;
            std::printf("%-30s %9.1f ms %9.1f ms %9.1f ms   ratio player/oggdec %.2f, stb/oggdec %.2f\n",
                        figures == &reporter.wall ? "wall time" : "CPU time", f[player], f[stb], f[oggdec],
                        f[player] / f[oggdec], f[stb] / f[oggdec]);
        }
    }
    SDL_Quit();
    std::filesystem::remove_all(g_dir);
    return 0;
}
