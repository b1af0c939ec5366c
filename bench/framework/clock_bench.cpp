#include "framework/clock.h"

#include <benchmark/benchmark.h>

// One reading of the live loop clock: every timer arming and every measured
// callback pays it.
static void LiveMilliseconds(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Mux::milliseconds());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LiveMilliseconds);

static void CachedMilliseconds(benchmark::State& state)
{
    Mux::mux_settimeofday();
    for (auto _ : state)
        benchmark::DoNotOptimize(Mux::milliseconds());
    Mux::mux_cleartime();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CachedMilliseconds);
