#include "framework/manual_clock.h"
#include "framework/multiplexer.h"

#include <benchmark/benchmark.h>
#include <sys/eventfd.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct Counter {
    unsigned calls = 0;
    void OnEvent(int, short) { ++calls; }
    void OnTimer() { ++calls; }
};

// N handlers registered on duplicates of one eventfd, which is readable or not.
class Handlers {
public:
    Handlers(unsigned count, bool readable) : events_(count)
    {
        Fd source(eventfd(readable ? 1 : 0, EFD_NONBLOCK));
        for (Event& event : events_) {
            event.Bind("bench", &Counter::OnEvent, &counter);
            event.Schedule(source, POLLIN);
        }
        multiplexer.pass(0);
    }
    Counter counter;

private:
    std::vector<Event> events_;
};

// One pass whose poll finds nothing ready: entries built, poll, no callback.
void BM_PassIdleDescriptors(benchmark::State& state)
{
    Handlers handlers(unsigned(state.range(0)), false);
    for (auto _ : state)
        multiplexer.pass(0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PassIdleDescriptors)->RangeMultiplier(8)->Range(1, 512);

// One pass in which one descriptor is ready, so every handler is called.
void BM_PassDispatchAll(benchmark::State& state)
{
    Handlers handlers(unsigned(state.range(0)), true);
    for (auto _ : state)
        multiplexer.pass(0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    benchmark::DoNotOptimize(handlers.counter.calls);
}
BENCHMARK(BM_PassDispatchAll)->RangeMultiplier(8)->Range(1, 512);

// Arms N timers with expiries in no order (the worst case of the sorted
// insertion, which scans from the latest expiry) and fires them in one pass.
void BM_TimersArmAndFire(benchmark::State& state)
{
    Mux::ManualClock clock;
    unsigned count = unsigned(state.range(0));
    std::vector<Timer> timers(count);
    Counter counter;
    for (auto _ : state) {
        for (unsigned i = 0; i < count; ++i)
            timers[i].set(1 + i % 97, &Counter::OnTimer, &counter);
        clock.advance(100);
        multiplexer.pass(0);
    }
    state.SetItemsProcessed(state.iterations() * count);
    benchmark::DoNotOptimize(counter.calls);
}
BENCHMARK(BM_TimersArmAndFire)->RangeMultiplier(8)->Range(1, 512);

// Re-arms one timer with the longest period while N others are armed: the
// common case of a watchdog restarted on every message.
void BM_TimerRearmBehindOthers(benchmark::State& state)
{
    Mux::ManualClock clock;
    std::vector<Timer> others(unsigned(state.range(0)));
    Counter counter;
    for (Timer& timer : others)
        timer.set(1000, &Counter::OnTimer, &counter);
    Timer watchdog;
    for (auto _ : state)
        watchdog.set(120000, &Counter::OnTimer, &counter);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimerRearmBehindOthers)->RangeMultiplier(8)->Range(1, 4096);

} // namespace
