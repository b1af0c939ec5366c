// Aligned PER cost of a typical controller message, in messages per second:
// encoding into a fresh octet vector and decoding into a fresh message, as the
// controller-command server does for every frame.
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "asn1/asn1.h"
#include "bench/asn1/test_message.h"

namespace {

using namespace asn1test;

using asn1bench::testMessage;

LGCP::Message responseMessage()
{
    LGCP::Message message;
    message.set_seq(7);
    message.set_slot(12);
    message.set_pdu().select_response().select_error(LGCP::ErrorCause::invalidSlot);
    return message;
}

void encodeMessage(benchmark::State& state, LGCP::Message const& message)
{
    for (auto _ : state) {
        // The environment and the vector are built inside the loop, so each iteration pays for
        // their construction as a server does for every frame. A failed encode flags the run with
        // an error, and the loop goes on to its end.
        ASN1::CoderEnv env(ASN1::CoderEnv::PER);
        std::vector<char> octets;
        if (!ASN1::encode(message, &env, std::back_inserter(octets)))
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(octets.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void decodeMessage(benchmark::State& state, LGCP::Message const& message)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    std::vector<char> octets;
    // The octets are encoded once, before the timed loop, so only decoding is counted; this
    // encode's result is not checked.
    ASN1::encode(message, &env, std::back_inserter(octets));
    for (auto _ : state) {
        // A fresh environment and a fresh message in each iteration, as for encoding: every decode
        // builds the message's components anew.
        ASN1::CoderEnv frameEnv(ASN1::CoderEnv::PER);
        LGCP::Message received;
        if (!ASN1::decode(octets.data(), octets.data() + octets.size(), &frameEnv, received, true))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(received);
    }
    state.SetItemsProcessed(state.iterations());
}

// Each wrapper builds its message once per run of the benchmark function, before the timed loop,
// and passes it by const reference.
void EncodeCommand(benchmark::State& state) { encodeMessage(state, testMessage()); }
void DecodeCommand(benchmark::State& state) { decodeMessage(state, testMessage()); }
void EncodeResponse(benchmark::State& state) { encodeMessage(state, responseMessage()); }
void DecodeResponse(benchmark::State& state) { decodeMessage(state, responseMessage()); }

BENCHMARK(EncodeCommand);
BENCHMARK(DecodeCommand);
BENCHMARK(EncodeResponse);
BENCHMARK(DecodeResponse);

} // namespace
