// What a controller message costs the runtime: building one, copying it,
// comparing it and writing it for a log line.
#include <sstream>

#include <benchmark/benchmark.h>

#include "asn1/asn1.h"
#include "bench/asn1/test_message.h"

namespace {

using namespace asn1test;

using asn1bench::testMessage;

// The message is built inside the loop, so the figure covers every setter called by testMessage()
// and the return of the value.
void BuildMessage(benchmark::State& state)
{
    for (auto _ : state) {
        LGCP::Message message = testMessage();
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BuildMessage);

void CloneMessage(benchmark::State& state)
{
    LGCP::Message const message = testMessage();
    for (auto _ : state) {
        // The unique_ptr deletes each clone before the next iteration, so both the copy and its
        // freeing are timed.
        std::unique_ptr<LGCP::Message> copy(message.clone());
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CloneMessage);

void CompareMessages(benchmark::State& state)
{
    LGCP::Message const a = testMessage();
    // Two messages built separately with the same values, so the comparison runs between distinct
    // objects with equal content.
    LGCP::Message const b = testMessage();
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CompareMessages);

void WriteValueNotation(benchmark::State& state)
{
    LGCP::Message const message = testMessage();
    std::ostringstream os;
    for (auto _ : state) {
        // Emptying the stream in each iteration keeps its text from growing over the run, so each
        // pass writes one message's notation.
        os.str(std::string());
        os << message;
        benchmark::DoNotOptimize(os);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WriteValueNotation);

} // namespace
