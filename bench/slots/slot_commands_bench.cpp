// Slot commands per second through the whole road, the switch included: a
// controller on loopback TCP creates a trunk timeslot and a shared-bus
// channel, links them, cuts the link and destroys both; the switch requests
// go to the simulated board's "/dev/hal", which answers them without a system
// call. Every loop pass also re-disables up to 256 idle shared-bus outputs
// (the switch refresh, measured on its own below), so a round costs its
// commands' work, the loopback and what its loop passes cost.

#include "bench/core/loopback_gateway.h"
#include "board/hwmux.h"
#include "board/sim/board.h"
#include "slots/map_slot.h"
#include "slots/slots.h"
#include "slots/trunk_slot.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

LGCP::Command& command(LGCP::Message& message, unsigned seq, unsigned slot)
{
    message.set_seq(seq);
    message.set_slot(slot);
    return message.set_pdu().select_command();
}

// One round of a call's switching: six commands, each answered.
std::string round()
{
    std::string frames;
    LGCP::Message trunk;
    LGCP::TrunkParams& timeslot = command(trunk, 1, 1).select_create().select_trunk();
    timeslot.set_trunk(0);
    timeslot.set_timeslot(5);
    frames += bench::frame(trunk);

    LGCP::Message map;
    LGCP::SharedChannel& receiver = command(map, 2, 2).select_create().select_map().set_receiver();
    receiver.set_bus(2);
    receiver.set_channel(0);
    frames += bench::frame(map);

    LGCP::Message connect;
    command(connect, 3, 1).select_connect(2);
    frames += bench::frame(connect);

    LGCP::Message disconnect;
    command(disconnect, 4, 2).select_disconnect();
    frames += bench::frame(disconnect);

    for (unsigned slot : {2u, 1u}) {
        LGCP::Message destroy;
        command(destroy, 4 + slot, slot).select_destroy();
        frames += bench::frame(destroy);
    }
    return frames;
}
constexpr unsigned commandsPerRound = 6;

void noPause(unsigned) {}

void BM_SlotRoundOverLoopback(benchmark::State& state)
{
    Board::Sim::board().hal().powerOn();
    HwMux::instance();
    // Losing the controller at the end would otherwise block for a second.
    Slots::instance().SetPause(&noPause);
    TrunkFactory e1(0, 0);
    MapFactory map;
    bench::LoopbackGateway gateway;
    gateway.server.Bind(&Slots::instance());
    if (!gateway.connect()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const std::string frames = round();
    for (auto _ : state) {
        if (!gateway.exchange(frames, commandsPerRound)) {
            state.SkipWithError("the link ended");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * commandsPerRound);
}
BENCHMARK(BM_SlotRoundOverLoopback);

} // namespace

namespace {

// What the simulated switch costs every loop pass: one refresh run re-issues
// the disable request of up to 128 idle shared-bus outputs, and the loop runs
// its deferred calls twice a pass.
void BM_SwitchRefreshRunOnTheSimulatedBoard(benchmark::State& state)
{
    Board::Sim::board().hal().powerOn();
    HwMux& mux = HwMux::instance();
    for (auto _ : state)
        mux.OnDPC();
    state.SetItemsProcessed(state.iterations() * HwMux::RefreshSlice);
}
BENCHMARK(BM_SwitchRefreshRunOnTheSimulatedBoard);

} // namespace
