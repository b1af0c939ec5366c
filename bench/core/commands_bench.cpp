// Controller commands per second through the whole road: loopback TCP, TPKT,
// PER decoding, the services (the heartbeat answers ping), PER encoding of the
// response and its write. The controller's end runs on the same thread and
// the loop is driven pass by pass, so the figure is the gateway's own cost
// plus the kernel's loopback (and the controller's decoding of the answers).

#include "bench/core/loopback_gateway.h"
#include "core/heartbeat.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string pingFrame(int seq)
{
    LGCP::Message message;
    message.set_seq(seq);
    message.set_pdu().select_command().select_ping();
    return bench::frame(message);
}

// range(0): commands sent together before waiting for their answers; 1 is
// one command in flight, as a controller that waits for each answer.
void BM_PingOverLoopback(benchmark::State& state)
{
    const unsigned inFlight = unsigned(state.range(0));
    HeartBeatCtl heartbeat;
    bench::LoopbackGateway gateway;
    gateway.server.Bind(&heartbeat);
    if (!gateway.connect()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::string batch;
    for (unsigned i = 0; i < inFlight; ++i)
        batch += pingFrame(int(i + 1));
    for (auto _ : state) {
        if (!gateway.exchange(batch, inFlight)) {
            state.SkipWithError("the link ended");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
}
BENCHMARK(BM_PingOverLoopback)->Arg(1)->Arg(16)->Arg(256);

} // namespace
