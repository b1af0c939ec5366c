// What a controller message costs the runtime: building one, copying it,
// comparing it and writing it for a log line.
#include <sstream>

#include <benchmark/benchmark.h>

#include "asn1/asn1.h"
#include "tests/asn1/lgcp_fixture.h"

namespace {

using namespace asn1test;

LGCP::Message testMessage()
{
    LGCP::Message message;
    message.set_seq(7);
    message.set_slot(12);
    LGCP::BpcTestParams& test = message.set_pdu().select_command().select_testBpc();
    test.set_bus(3);
    test.set_seed(12345);
    test.set_timeslot_start(4);
    test.set_timeslot_length(8);
    return message;
}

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
        std::unique_ptr<LGCP::Message> copy(message.clone());
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CloneMessage);

void CompareMessages(benchmark::State& state)
{
    LGCP::Message const a = testMessage();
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
        os.str(std::string());
        os << message;
        benchmark::DoNotOptimize(os);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WriteValueNotation);

} // namespace
