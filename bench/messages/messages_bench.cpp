// Aligned PER cost of the controller messages the gateway handles most, in
// messages per second: a ping, a create with RTP parameters and a tone signal,
// each alone and as a mix. Encoding goes into a fresh octet vector and
// decoding into a fresh message, as the controller-command server does for
// every frame; DecodeAgain decodes into one message kept throughout.
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "asn1/coder_env.h"
#include "messages/lgcp.h"
#include "messages/term.h"

namespace {

LGCP::Message ping()
{
    LGCP::Message message;
    message.set_seq(1);
    message.set_pdu().select_command().select_ping();
    return message;
}

LGCP::Message createRtp()
{
    LGCP::Message message;
    message.set_seq(2);
    message.set_slot(17);
    LGCP::CreateRtpParams& create = message.set_pdu().select_command().select_create().select_rtp();
    TERM::RtpParams& rtp = create.set_codecRTP();
    rtp.set_payload(TERM::Payload::ptG711_Alaw);
    rtp.set_dhost().set_iaddr("192.168.10.20");
    rtp.set_dhost().set_port(40000);
    rtp.set_shost().set_iaddr("192.168.10.1");
    rtp.set_shost().set_port(40002);
    rtp.set_pfactor(2);
    rtp.set_vad(false);
    rtp.set_echo().set_suppressor(true);
    rtp.set_echo().set_canceller(true);
    rtp.set_ssrc(0x12345678u);
    create.set_txPayload(TERM::Payload::ptG711_Alaw);
    create.set_rxPayload(TERM::Payload::ptG711_Alaw);
    return message;
}

LGCP::Message toneSignal()
{
    LGCP::TonecEvent event;
    event.set_timestamp(123456);
    event.set_event().select_dtmf(5);
    LGCP::Message message;
    message.set_slot(17);
    message.set_pdu().select_signal(LGCP::Signal(LGCP::Signal::tonec::id, event));
    return message;
}

// Argument 0 to 2: one kind of message; 3: the three in turn.
std::vector<LGCP::Message> messages(benchmark::State& state)
{
    static char const* const labels[] = {"ping", "create rtp", "tone signal", "mix"};
    state.SetLabel(labels[state.range(0)]);
    std::vector<LGCP::Message> all = {ping(), createRtp(), toneSignal()};
    if (state.range(0) == 3)
        return all;
    return {all[static_cast<std::size_t>(state.range(0))]};
}

// The octets of the benchmark's messages.
std::vector<std::vector<char>> encoded(benchmark::State& state)
{
    std::vector<std::vector<char>> frames;
    for (LGCP::Message const& message : messages(state)) {
        ASN1::CoderEnv env(ASN1::CoderEnv::PER);
        frames.emplace_back();
        ASN1::encode(message, &env, std::back_inserter(frames.back()));
    }
    return frames;
}

void Encode(benchmark::State& state)
{
    std::vector<LGCP::Message> const batch = messages(state);
    for (auto _ : state) {
        for (LGCP::Message const& message : batch) {
            ASN1::CoderEnv env(ASN1::CoderEnv::PER);
            std::vector<char> octets;
            if (!ASN1::encode(message, &env, std::back_inserter(octets)))
                state.SkipWithError("encode failed");
            benchmark::DoNotOptimize(octets.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(batch.size()));
}

void Decode(benchmark::State& state)
{
    std::vector<std::vector<char>> const frames = encoded(state);
    for (auto _ : state) {
        for (std::vector<char> const& frame : frames) {
            ASN1::CoderEnv env(ASN1::CoderEnv::PER);
            LGCP::Message received;
            if (!ASN1::decode(frame.data(), frame.data() + frame.size(), &env, received, true))
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(received);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(frames.size()));
}

// Decoding into one message kept from frame to frame: its components are
// decoded into again where the frames agree, not built afresh.
void DecodeAgain(benchmark::State& state)
{
    std::vector<std::vector<char>> const frames = encoded(state);
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    LGCP::Message received;
    for (auto _ : state) {
        for (std::vector<char> const& frame : frames) {
            if (!ASN1::decode(frame.data(), frame.data() + frame.size(), &env, received, true))
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(received);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(frames.size()));
}

BENCHMARK(Encode)->DenseRange(0, 3);
BENCHMARK(Decode)->DenseRange(0, 3);
BENCHMARK(DecodeAgain)->DenseRange(0, 3);

} // namespace
