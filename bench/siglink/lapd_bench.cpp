// Two LAPD engines back to back, user and network side of a primary-rate
// link, every frame handed over at once: how many I frames a second one
// engine pair carries (each sent, received, passed up and acknowledged), and
// how many CPU instructions that takes per I frame, read from the
// processor's counter through perf_event_open. Where the counter cannot be
// opened (a container without perf access, a kernel that forbids it) the
// figure is left out and the label says "instructions: unavailable" and why.

#include "framework/manual_clock.h"
#include "link_bench_support.h"
#include "siglink/lapd.h"

#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

namespace {

using linkbench::pump;

class InstructionCounter {
public:
    InstructionCounter()
    {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
        if (fd_ < 0)
            why_ = std::strerror(errno);
    }
    ~InstructionCounter()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool available() const { return fd_ >= 0; }
    // Why the counter could not be opened (ENOENT: the machine has no
    // hardware counter, as in most virtual machines).
    const std::string& why() const { return why_; }
    void start()
    {
        if (fd_ >= 0) {
            ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
            ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
        }
    }
    long long stop()
    {
        long long count = 0;
        if (fd_ >= 0) {
            ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
            if (read(fd_, &count, sizeof count) != sizeof count)
                count = 0;
        }
        return count;
    }

private:
    int fd_ = -1;
    std::string why_;
};

struct End {
    explicit End(ISDN::Side::type side)
    {
        lapd = new ISDN::LAPD(side, 0);
        lapd->hdlc(&wire);
        stack.add_protocol_tail(lapd);
    }
    ISDN::LAPD* engine() const { return lapd; }
    linkbench::Wire wire;
    linkbench::Stack stack;
    ISDN::LAPD* lapd;
};

// Messages of `range(0)` octets from the user to the network, `range(1)` of
// them queued before the line is served (1: one at a time, 7: a full window).
void BM_LapdBackToBack(benchmark::State& state)
{
    Mux::ManualClock clock;
    End user(ISDN::Side::user);
    End net(ISDN::Side::network);
    user.lapd->activate();
    pump(user, net);
    const unsigned length = unsigned(state.range(0));
    const unsigned burst = unsigned(state.range(1));
    InstructionCounter counter;
    long long instructions = 0;
    unsigned long frames = 0;
    for (auto _ : state) {
        counter.start();
        for (unsigned i = 0; i < burst; ++i) {
            Packet msg;
            user.stack.prepare_head(msg);
            std::memset(msg.put(length), 0x5A, length);
            user.lapd->message(msg);
        }
        pump(user, net);
        instructions += counter.stop();
        frames += burst;
    }
    if (net.stack.received != frames || user.lapd->variables().state != 6)
        state.SkipWithError("frames lost or link down");
    state.SetItemsProcessed(int64_t(frames));
    if (counter.available() && frames > 0)
        state.counters["instructions/frame"] = double(instructions) / double(frames);
    else
        state.SetLabel("instructions: unavailable (" + counter.why() + ")");
}
BENCHMARK(BM_LapdBackToBack)->Args({16, 1})->Args({16, 7})->Args({260, 7});

} // namespace
