/*
 * Measures TPKT reassembly: a stream of back-to-back TPKT frames is cut into 1460-octet packets
 * and pushed through a protocol family whose tail is the TPKT protocol, and the sink at the top
 * sums the octets it is handed. Segment edges seldom fall on frame edges, so frames are rebuilt
 * across packets.
 */
#include "protocol/tpkt.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class Sink : public ProtocolsFamily {
public:
    Sink() { add_protocol_tail(new Tpkt_protocol); }
    void on_message(Packet& p) override { octets += p.length(); }
    unsigned long long octets = 0;
};

// Reassembly of frames of the given payload size from a stream read in
// segments of 1460 octets, as a busy controller link delivers them.
void BM_TpktReassembly(benchmark::State& state)
{
    const unsigned payload = unsigned(state.range(0));
    std::vector<unsigned char> stream;
    while (stream.size() < 64 * 1024) {
        unsigned length = payload + 4;
        // The length counts the four header octets, high byte first: a payload of 300 gives 304,
        // written 0x01 0x30.
        stream.insert(stream.end(), {3, 0, static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length)});
        stream.resize(stream.size() + payload, 0x5A);
    }
    // Each pass of the loop above adds one whole frame, so this divides exactly: payload 300 stops
    // at 216 frames, 65664 octets.
    const unsigned frames = unsigned(stream.size() / (payload + 4));
    Sink sink;
    for (auto _ : state) {
        // The last segment is the remainder: 65664 octets make 44 full segments and one of 1424.
        for (size_t at = 0; at < stream.size(); at += 1460) {
            size_t n = std::min<size_t>(1460, stream.size() - at);
            Packet p;
            p.reserve_head(0);
            std::copy(stream.begin() + long(at), stream.begin() + long(at + n), p.put(unsigned(n)));
            sink.receive(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_TpktReassembly)->Arg(32)->Arg(300)->Arg(4000);

} // namespace
