/*
 * Runs two scripted calls between a network-side and a terminal-side libpri instance joined in
 * memory, and records every frame either side writes together with its direction. write_frame
 * queues each frame to the peer and appends it to the shared tap, and read_frame hands queued
 * frames back to libpri. one_call drains the queues by processing events until both are empty.
 * Only then does it advance the test clock that gettimeofday reports to the earliest pending
 * timer, so that libpri's timers fire. libpri_call silences libpri's messages, then runs a
 * basic-rate call and then a primary-rate call into one tap.
 */
#include "tests/siglink/q931_libpri_call.h"

extern "C" {
#include <libpri.h>
}

#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

// libpri's only clock for its timers: a test clock that jumps to the next
// expiry whenever both sides are idle.
long long test_clock_us = 1'000'000'000'000LL;

// One end of the link: its libpri instance, its direction, the other end, the frames the peer has
// written that this side has not read yet, and the tap shared by both ends.
struct Side {
    struct pri* pri = nullptr;
    bool network = false;
    Side* peer = nullptr;
    std::deque<q931test::Octets> inbound;
    std::vector<q931test::TappedFrame>* tap = nullptr;
};

// libpri writes each frame with two octets of checksum after it.
int write_frame(struct pri* pri, void* buffer, int length)
{
    Side* side = static_cast<Side*>(pri_get_userdata(pri));
    const unsigned char* octets = static_cast<const unsigned char*>(buffer);
    // Drops the two checksum octets. A length of 2 or less gives an empty frame.
    q931test::Octets frame(octets, octets + (length > 2 ? length - 2 : 0));
    // Frames from the network side get direction 1, matching the to_user value that yields
    // "network->user" in the trace.
    side->tap->push_back({frame, side->network ? 1 : 0});
    // The frame is only queued here. The peer reads it later, when one_call drains that side's
    // queue.
    side->peer->inbound.push_back(frame);
    return length;
}

// ... and expects them on every frame it reads.
int read_frame(struct pri* pri, void* buffer, int length)
{
    Side* side = static_cast<Side*>(pri_get_userdata(pri));
    // Reports nothing read when no frame is queued, or when the frame plus its two checksum octets
    // would not fit in libpri's buffer; in that case the frame stays queued.
    if (side->inbound.empty() || int(side->inbound.front().size()) + 2 > length)
        return 0;
    const q931test::Octets frame = side->inbound.front();
    side->inbound.pop_front();
    std::memcpy(buffer, frame.data(), frame.size());
    // Zeros stand in the two checksum positions that libpri expects on every frame it reads.
    std::memset(static_cast<char*>(buffer) + frame.size(), 0, 2);
    return int(frame.size()) + 2;
}

// Sink for libpri's message and error text, so the test output stays quiet.
void quiet(struct pri*, char*) {}

void one_call(bool basic_rate, std::vector<q931test::TappedFrame>& tap)
{
    Side network, terminal;
    network.network = true;
    network.peer = &terminal;
    terminal.peer = &network;
    network.tap = terminal.tap = &tap;
    if (basic_rate) {
        network.pri = pri_new_bri_cb(-1, 0, PRI_NETWORK, PRI_SWITCH_EUROISDN_E1, read_frame, write_frame, &network);
        terminal.pri = pri_new_bri_cb(-1, 0, PRI_CPE, PRI_SWITCH_EUROISDN_E1, read_frame, write_frame, &terminal);
    } else {
        network.pri = pri_new_cb(-1, PRI_NETWORK, PRI_SWITCH_EUROISDN_E1, read_frame, write_frame, &network);
        terminal.pri = pri_new_cb(-1, PRI_CPE, PRI_SWITCH_EUROISDN_E1, read_frame, write_frame, &terminal);
    }
    // If either instance cannot be created, this run adds no frames to the tap.
    if (!network.pri || !terminal.pri)
        return;

    // The terminal's call, then the network's call to the terminal, which
    // the terminal refuses as busy.
    q931_call* call = nullptr;
    // cleared makes the terminal hang up the answered first call only once, second records that
    // the network's call has started, and done ends the loop.
    bool cleared = false, second = false, done = false;
    auto setup = [](struct pri* pri, q931_call* c, int channel, const char* called, const char* caller) {
        struct pri_sr* request = pri_sr_new();
        pri_sr_set_channel(request, channel, 1, 0);
        pri_sr_set_bearer(request, 0, PRI_LAYER_1_ALAW);
        pri_sr_set_called(request, const_cast<char*>(called), PRI_UNKNOWN, 1);
        if (caller)
            pri_sr_set_caller(request, const_cast<char*>(caller), nullptr, PRI_UNKNOWN,
                              PRES_ALLOWED_USER_NUMBER_PASSED_SCREEN);
        pri_setup(pri, c, request);
        pri_sr_free(request);
    };
    // Event flow: D channel up on the terminal sends the first SETUP, and the network answers it.
    // The terminal clears it, and the end of that release starts the network's SETUP on channel 2.
    // The terminal refuses that call as busy, and the network's final hangup sets done.
    auto handle = [&](Side* side, pri_event* e) {
        if (!e)
            return;
        switch (e->e) {
        case PRI_EVENT_DCHAN_UP:
            // The !call guard stops a repeated D-channel-up event from starting a second terminal
            // call.
            if (side == &terminal && !call) {
                call = pri_new_call(terminal.pri);
                setup(terminal.pri, call, 1, "4711", "0815");
            }
            break;
        case PRI_EVENT_RING:
            if (side == &network) {
                // Sends proceeding before answer, so both messages appear in the tap.
                pri_proceeding(network.pri, e->ring.call, e->ring.channel, 0);
                pri_answer(network.pri, e->ring.call, e->ring.channel, 0);
            } else {
                pri_hangup(terminal.pri, e->ring.call, PRI_CAUSE_USER_BUSY);
            }
            break;
        case PRI_EVENT_ANSWER:
            if (side == &terminal && !cleared) {
                cleared = true;
                pri_hangup(terminal.pri, call, PRI_CAUSE_NORMAL_CLEARING);
            }
            break;
        case PRI_EVENT_HANGUP_REQ:
            // Answers a peer's disconnect by hanging up with the same cause.
            pri_hangup(side->pri, e->hangup.call, e->hangup.cause);
            break;
        case PRI_EVENT_HANGUP:
            // Completes the release with RELEASE COMPLETE.
            pri_hangup(side->pri, e->hangup.call, e->hangup.cause);
            if (side == &terminal && !second) {
                second = true;
                setup(network.pri, pri_new_call(network.pri), 2, "0815", nullptr);
            } else if (side == &network && second) {
                done = true;
            }
            break;
        default:
            break;
        }
    };

    // The 1000-round limit stops the loop if the exchange stalls before done is set.
    for (int round = 0; round < 1000 && !done; ++round) {
        bool busy = false;
        // Handling a frame can queue frames for the peer, so a busy round is followed by another
        // before any timer is run.
        for (Side* side : {&network, &terminal})
            while (!side->inbound.empty()) {
                busy = true;
                handle(side, pri_check_event(side->pri));
            }
        if (busy)
            continue;
        // Finds the earliest timer due across both sides; -1 means no side has a timer scheduled.
        long long next = -1;
        for (Side* side : {&network, &terminal})
            if (struct timeval* at = pri_schedule_next(side->pri)) {
                const long long us = at->tv_sec * 1'000'000LL + at->tv_usec;
                next = next < 0 ? us : std::min(next, us);
            }
        // With no queued frames and no timers, nothing more can happen.
        if (next < 0)
            break;
        // The clock never moves backwards. Jumping to the expiry makes that timer due when
        // pri_schedule_run next reads the time.
        test_clock_us = std::max(test_clock_us, next);
        for (Side* side : {&network, &terminal})
            while (pri_event* e = pri_schedule_run(side->pri))
                handle(side, e);
    }
    // libpri has no way to free an instance: keep it reachable, so that the
    // leak check does not count it.
    static auto* kept = new std::vector<struct pri*>;
    kept->push_back(network.pri);
    kept->push_back(terminal.pri);
}

} // namespace

// Takes the place of the system call with the test clock; the second argument is ignored. For
// example, 1'000'000'000'000 µs gives tv_sec 1'000'000 and tv_usec 0.
extern "C" int gettimeofday(struct timeval* tv, void*)
{
    tv->tv_sec = time_t(test_clock_us / 1'000'000);
    tv->tv_usec = suseconds_t(test_clock_us % 1'000'000);
    return 0;
}

namespace q931test {

std::vector<TappedFrame> libpri_call()
{
    // Set before any instance is created, so no libpri text is printed during the calls.
    pri_set_message(quiet);
    pri_set_error(quiet);
    std::vector<TappedFrame> tap;
    // The basic-rate frames come first in the tap, followed by the primary-rate frames.
    one_call(true, tap);
    one_call(false, tap);
    return tap;
}

} // namespace q931test
