// Two SS7 level-2 engines back to back in memory, every signal unit handed
// over at once: how many MSUs a second one engine pair carries, each queued,
// sent with its header, received, passed up and acknowledged, with the
// acknowledgement freeing the retransmission buffer.

#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "link_bench_support.h"
#include "siglink/ss7_slc.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using linkbench::pump;

struct End {
    End()
    {
        slc = new SS7::SLC;
        slc->hdlc(&wire);
        stack.add_protocol_tail(slc);
    }
    SS7::SLC* engine() const { return slc; }
    linkbench::Wire wire;
    linkbench::Stack stack;
    SS7::SLC* slc;
};

// MSUs of `range(0)` octets from A to B, `range(1)` of them queued before
// the line is served (1: one at a time; 100: a burst the RTB holds whole).
void BM_Ss7BackToBack(benchmark::State& state)
{
    Mux::ManualClock clock;
    End a;
    End b;
    a.slc->activate();
    pump(a, b);
    // Alignment ends with proving's T4 on both sides.
    clock.advance(SS7::SLC::T4n.ms);
    multiplexer.pass(0);
    pump(a, b);
    if (a.slc->get_state_id() != SS7::SLC::State::worked) {
        state.SkipWithError("the link did not come into service");
        return;
    }
    const unsigned length = unsigned(state.range(0));
    const unsigned burst = unsigned(state.range(1));
    unsigned long msus = 0;
    for (auto _ : state) {
        for (unsigned i = 0; i < burst; ++i) {
            Packet msu;
            a.stack.prepare_head(msu);
            std::memset(msu.put(length), 0x5A, length);
            a.slc->message(msu);
        }
        pump(a, b);
        msus += burst;
    }
    if (b.stack.received != msus || a.slc->outstanding() != 0 || a.slc->get_state_id() != SS7::SLC::State::worked)
        state.SkipWithError("MSUs lost or link down");
    state.SetItemsProcessed(int64_t(msus));
}
BENCHMARK(BM_Ss7BackToBack)->Args({20, 1})->Args({20, 100})->Args({272, 100});

} // namespace
