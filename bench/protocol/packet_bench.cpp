#include "protocol/clean_queue.h"
#include "protocol/packet.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// A frame's life on the way down: a buffer with head room, the payload put,
// a header pushed, the buffer back to the pool.
void BM_PacketBuildAndRelease(benchmark::State& state)
{
    const unsigned payload = unsigned(state.range(0));
    static unsigned char bytes[4096];
    for (auto _ : state) {
        Packet p;
        p.reserve_head(4);
        std::memcpy(p.put(payload), bytes, payload);
        p.push16_b(payload + 4);
        p.push8(0);
        p.push8(3);
        benchmark::DoNotOptimize(p.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * payload);
}
BENCHMARK(BM_PacketBuildAndRelease)->Arg(16)->Arg(256)->Arg(4096);

// Sharing a frame, as a retransmission queue does, then changing one copy.
void BM_PacketCopyOnWrite(benchmark::State& state)
{
    Packet original;
    original.reserve_head(4);
    original.put(unsigned(state.range(0)));
    for (auto _ : state) {
        Packet copy = original;
        copy.push8(1);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PacketCopyOnWrite)->Arg(16)->Arg(1024);

// Queueing and taking frames as a link's send window does.
void BM_CleanQueuePutGet(benchmark::State& state)
{
    CleanQueue<Packet, 135> queue;
    Packet p;
    p.reserve_head(0);
    p.put8(1);
    Packet out;
    for (auto _ : state) {
        queue.put(p);
        queue.get(&out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CleanQueuePutGet);

} // namespace
