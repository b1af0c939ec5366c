// Frames per second through a channel: records framed into bytes, and bytes
// parsed into records, for a small keep-alive and a full P1 packet.

#include "lineif/channel.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace lineif;

namespace {

s_data_cmd record_of(std::uint16_t id, std::uint32_t p1_bytes)
{
    s_data_cmd r;
    std::memset(&r, 0, sizeof r);
    r.msgID = id;
    r.dstAddr = PROTO_ADDR_LGW;
    r.stateMode = PROTO_STATE_MODE_GGS;
    r.payload.p1.payload_size = p1_bytes;
    return r;
}

struct Open {
    s_proto_ctrl ctrl;
    explicit Open(int mode)
    {
        proto_chan_open(&ctrl, 2);
        ctrl.mode = mode;
    }
    ~Open() { proto_chan_close(&ctrl); }
};

// The encoded bytes of `count` records, framed by a digital board's channel.
std::vector<unsigned char> frames_of(const s_data_cmd& r, int count)
{
    Open board(PROTO_MODE_DIGITAL);
    std::vector<unsigned char> out;
    std::vector<unsigned char> piece(PROTO_BUFFER_SIZE);
    for (int i = 0; i < count; ++i) {
        proto_chan_write_output(&board.ctrl, &r, 1);
        const int n = proto_chan_read_input(&board.ctrl, piece.data(), int(piece.size()));
        out.insert(out.end(), piece.begin(), piece.begin() + n);
    }
    return out;
}

void Framing(benchmark::State& state, std::uint16_t id, std::uint32_t p1_bytes)
{
    Open board(PROTO_MODE_DIGITAL);
    const s_data_cmd r = record_of(id, p1_bytes);
    std::vector<unsigned char> out(PROTO_MAX_FRAME);
    s_data_cmd written;
    for (auto _ : state) {
        proto_chan_write_output(&board.ctrl, &r, 1);
        benchmark::DoNotOptimize(proto_chan_read_input(&board.ctrl, out.data(), int(out.size())));
        proto_chan_read_written_output(&board.ctrl, &written, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// A gateway channel that parses a stream and hands out its records.
struct Parser {
    Open gateway{PROTO_MODE_GATEWAY};
    std::vector<s_data_cmd> records = std::vector<s_data_cmd>(PROTO_QUEUE_SIZE);

    // The records of the stream, taken as an owner does: until none comes.
    int parse(const std::vector<unsigned char>& stream)
    {
        proto_chan_write_input(&gateway.ctrl, stream.data(), int(stream.size()));
        int total = 0;
        while (int n = proto_chan_read_output(&gateway.ctrl, records.data(), int(records.size())))
            total += n;
        return total;
    }
};

void Parsing(benchmark::State& state, std::uint16_t id, std::uint32_t p1_bytes)
{
    constexpr int batch = 32; // fewer than a queue's worth
    const std::vector<unsigned char> stream = frames_of(record_of(id, p1_bytes), batch);
    Parser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.parse(stream));
    state.SetItemsProcessed(state.iterations() * batch);
}

// A full buffer of sync words back to back: each attempt reads the next sync
// word's bytes as a length above 768 and fails, every four bytes, far more
// records than the queue holds, so the channel parses a queue's worth at a
// time as the owner takes them.
void FailedAttempts(benchmark::State& state)
{
    std::vector<unsigned char> stream;
    while (stream.size() + 4 <= std::size_t(PROTO_BUFFER_SIZE))
        stream.insert(stream.end(), {0x2D, 0xAB, 0xE5, 0xE4});
    Parser parser;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.parse(stream));
        // What the last attempt left waiting is not part of the next round.
        proto_chan_close(&parser.gateway.ctrl);
        proto_chan_open(&parser.gateway.ctrl, 2);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(stream.size()));
}

} // namespace

BENCHMARK(FailedAttempts);
BENCHMARK_CAPTURE(Framing, keep_alive, DLI_KEEP_ALIVE, 0);
BENCHMARK_CAPTURE(Framing, p1_1400, DLI_SERVER_P1, P1_PAYLOAD_SIZE);
BENCHMARK_CAPTURE(Parsing, keep_alive, DLI_KEEP_ALIVE, 0);
BENCHMARK_CAPTURE(Parsing, p1_1400, DLI_SERVER_P1, P1_PAYLOAD_SIZE);
