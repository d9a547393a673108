// CPU cost per frame of the scenes' own computations: the sky's cloud bytes (5184 turbulence
// evaluations of 5 octaves, in place and through the cloud worker) and the tunnel's metacube field walk over 324 cells.
#include "cloud_worker.h"
#include "clouds.h"
#include "sky.h"
#include "tunnel.h"

#include <benchmark/benchmark.h>
#include <stb_perlin.h>
#include <vector>

static void BM_ComputeClouds(benchmark::State& state) {
    const int width = 96, height = 54;
    std::vector<unsigned char> bytes(width * height);
    float t = 12.5f;
    for (auto _ : state) {
        computeClouds(t, 0.3f, 0.1f, 0.55f, 300, width, height, bytes.data());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
        t += 1.0f / 60; // a new frame each time, as the scene sees it
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_ComputeClouds)->Unit(benchmark::kMicrosecond);

// The frame's clouds as the sky scene now makes them: handed to the cloud worker and taken back.
// The CPU column is this (the main) thread's own time; the wall time includes the wait.
static void BM_CloudWorkerMainThread(benchmark::State& state) {
    const int width = 96, height = 54;
    CloudWorker worker(width, height);
    float t = 12.5f;
    for (auto _ : state) {
        worker.start({t, 0.3f, 0.1f, 0.55f, 300});
        benchmark::DoNotOptimize(worker.take());
        benchmark::ClobberMemory();
        t += 1.0f / 60;
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_CloudWorkerMainThread)->Unit(benchmark::kMicrosecond);

// The same bytes from the library's turbulence called texel by texel: the way the clouds were made
// before, the yardstick for BM_ComputeClouds.
static void BM_ComputeCloudsTexelByTexel(benchmark::State& state) {
    const int width = 96, height = 54;
    std::vector<unsigned char> bytes(width * height);
    float t = 12.5f;
    for (auto _ : state) {
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                const float n = stb_perlin_turbulence_noise3(0.3f * t + static_cast<float>(x) * 0.02f,
                                                             static_cast<float>(y) * 0.05f, 0.1f * t, 2.0f, 0.55f, 5);
                const float b = n * 300;
                bytes[y * width + x] = static_cast<unsigned char>(b > 255 ? 255 : (b >= 0 ? b : 0));
            }
        }
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
        t += 1.0f / 60;
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_ComputeCloudsTexelByTexel)->Unit(benchmark::kMicrosecond);

// Radius 0: nothing filled; 2: a small ball; 100: every cell filled.
static void BM_FindMetacubes(benchmark::State& state) {
    const float r = static_cast<float>(state.range(0));
    float bx = 0;
    for (auto _ : state) {
        Metacubes found = findMetacubes(bx, 0.3f, r, 0.1f);
        benchmark::DoNotOptimize(found.count);
        benchmark::DoNotOptimize(found.cells.data());
        bx += 1e-4f;
    }
    state.SetItemsProcessed(state.iterations() * Metacubes::CELLS);
}
BENCHMARK(BM_FindMetacubes)->Arg(0)->Arg(2)->Arg(100)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
