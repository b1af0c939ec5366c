// The SS7 level-2 engine against a scripted far end: signal units fed in by
// hand, timers run on the manual clock, every signal unit the engine writes
// and every report to the layer above compared.

#include "ss7_support.h"

#include "../framework/test_support.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace ss7test;
using State = SS7::SLC::State;

namespace {

// Signal units of the far end.
const char* const SIO = "rx FF FF 01 00";
// Each far-end string is "rx" and then the octets: BSN 127 with BIB set (FF), FSN 127 with FIB set
// (FF), the length indicator, and for an LSSU its status octet. LI 1 marks an LSSU and LI 0 a
// FISU, in the same layout that su() below builds.
const char* const SIN = "rx FF FF 01 01";
const char* const SIE = "rx FF FF 01 02";
const char* const SIOS = "rx FF FF 01 03";
const char* const SIB = "rx FF FF 01 05";
const char* const FISU = "rx FF FF 00";
// BSN 127 with BIB 1, FSN 0 with FIB 1 (0x80), LI 3 and three payload octets, so the engine sees
// it as an MSU.
const char* const MSU = "rx FF 80 03 83 01 02";

// What this side writes.
const char* const sentSIO = "FF FF 01 00";
// These are the same octets without the "rx" prefix, in the form link.sent() returns them.
const char* const sentSIN = "FF FF 01 01";
const char* const sentSIE = "FF FF 01 02";
const char* const sentSIOS = "FF FF 01 03";
const char* const sentFISU = "FF FF 00";
// The report that every row expects when the link is taken down, as link.events() lists it.
const char* const down = "down -impossible phasing";

// A far-end signal unit: BSN/BIB, FSN/FIB, LI and the payload.
Bytes su(unsigned bsn, bool bib, unsigned fsn, bool fib, const Bytes& payload = {})
{
    // BSN and FSN fill the low seven bits and the indicator goes in the top bit, so su(0, false,
    // 127, true) gives 00 FF. The LI is capped at 63: a 70-octet payload gets LI 63, while 62
    // octets get LI 62.
    Bytes frame{uint8_t(bsn | (bib ? 0x80 : 0)), uint8_t(fsn | (fib ? 0x80 : 0)),
                uint8_t(payload.size() > 62 ? 63 : payload.size())};
    for (uint8_t b : payload)
        frame.push_back(b);
    return frame;
}

// The FISU or MSU header this side sends, as hex.
std::string header(unsigned bsn, bool bib, unsigned fsn, bool fib, unsigned li)
{
    // Only the three header octets are built. header(127, true, 1, true, 62) gives "FF 81 3E",
    // which tests compare with the first eight characters of a sent line.
    return hex(Bytes{uint8_t(bsn | (bib ? 0x80 : 0)), uint8_t(fsn | (fib ? 0x80 : 0)), uint8_t(li)});
}

// The fixture holds one engine on a scripted wire. Nothing moves in time unless a test advances
// the manual clock, so timer expiries land exactly where a test puts them.
struct Slc : ::testing::Test {
    // The engine brought into a state by the events that lead there, with
    // what that produced taken away.
    void reach(unsigned s, bool emergency = false)
    {
        // The flag must be set before the events. The tables show that it changes what alignment
        // sends (SIE in place of SIN) and that it shortens proving from 8200 to 500 ms.
        link.slc->set_emergency(emergency);
        switch (s) {
        case State::idle:
            break;
        case State::not_aligned:
            link.slc->activate();
            break;
        case State::aligned:
            link.slc->activate();
            // An SIO from the far end after activation moves not aligned to aligned. The state
            // table below checks the same transition.
            link.rx(octets("FF FF 01 00"));
            break;
        case State::proving:
            link.slc->activate();
            // An SIN takes the activated engine straight to proving.
            link.rx(octets("FF FF 01 01"));
            break;
        case State::aligned_ready:
            reach(State::proving, emergency);
            // The proving period runs out: 8200 ms normally and 500 ms in emergency, matching the
            // "after" rows of the table.
            lapdtest::advance(clock, emergency ? 500 : 8200);
            break;
        case State::worked:
            reach(State::proving, emergency);
            // Any FISU in proving puts the link in service at once, without waiting for the
            // proving timer.
            link.rx(octets("FF FF 00"));
            break;
        }
        // An ASSERT in a helper returns only from reach(). The calling test goes on with the
        // failure recorded, so a bad start shows as its own failure.
        ASSERT_EQ(link.state(), s);
        link.sent();
        link.events();
    }

    // One event: "rx <octets>", "activate", "deactivate", "trunk down",
    // "trunk up", "after <ms>" (the state holds 1 ms before and the event is
    // the timer's expiry), "wait <ms>".
    void apply(const std::string& event)
    {
        // rfind with position 0 is a starts-with test, so "rx " is matched only at the front.
        if (event.rfind("rx ", 0) == 0) {
            link.rx(event.substr(3));
        } else if (event == "activate") {
            link.slc->activate();
        } else if (event == "deactivate") {
            link.slc->deactivate();
        } else if (event == "trunk down") {
            link.slc->OnTrunkHardStatus(false);
        } else if (event == "trunk up") {
            link.slc->OnTrunkHardStatus(true);
        } else if (event.rfind("after ", 0) == 0) {
            // The state and the wire's frame count are taken before the clock moves. They let the
            // check below prove that nothing fired one millisecond early.
            unsigned before = link.state();
            size_t frames = link.wire.sent.size();
            // For "after 7000" the clock goes 6999 ms first. The state must hold and no frame may
            // go out; then the last millisecond must bring the expiry.
            lapdtest::advance(clock, unsigned(std::stoul(event.substr(6))) - 1);
            ASSERT_EQ(link.state(), before) << "the timer ran out early";
            ASSERT_EQ(link.wire.sent.size(), frames);
            lapdtest::advance(clock, 1);
        } else if (event.rfind("wait ", 0) == 0) {
            lapdtest::advance(clock, unsigned(std::stoul(event.substr(5))));
        } else {
            // An unknown event fails the test, so a typo in a table row cannot pass as an event
            // that does nothing.
            FAIL() << "no such event: " << event;
        }
    }

    // Timers run only when a test advances this clock, through lapdtest::advance or clock.advance.
    Mux::ManualClock clock;
    // Both streams are captured so tests can compare the engine's trace and error lines word for
    // word.
    testsupport::Capture log{std::clog};
    testsupport::Capture errors{std::cerr};
    Ss7Link link;
};

// One transition: the start state, the event in apply() syntax, the frames written, the end state,
// the reports upward, and whether reach() sets emergency first.
struct Row {
    unsigned from;
    const char* event;
    Lines sent;
    unsigned to;
    Lines events;
    bool emergency;
};

// Each row runs on a fresh engine.
template <size_t N>
void runTable(const char* name, const Row (&rows)[N])
{
    // Each row gets its own fixture, so no counter, timer or buffer carries over from one row to
    // the next.
    for (size_t i = 0; i < N; ++i) {
        const Row& row = rows[i];
        // The trace names the table, the row index, the start state and the event, so a failing
        // row can be found in the list.
        SCOPED_TRACE(std::string(name) + " row " + std::to_string(i) + ": " + SLC::state_name(row.from) + ", "
                     + row.event);
        // testing::Test keeps TestBody pure virtual, so this local subclass is what lets the
        // fixture be built outside TEST_F.
        struct One : Slc {
            void TestBody() override {}
        } t;
        t.reach(row.from, row.emergency);
        t.apply(row.event);
        EXPECT_EQ(t.link.sent(), row.sent);
        // State names are compared rather than numbers, so a mismatch prints readable states.
        EXPECT_EQ(SLC::state_name(t.link.state()), std::string(SLC::state_name(row.to)));
        EXPECT_EQ(t.link.events(), row.events);
    }
}

} // namespace

TEST(Ss7Alignment, EveryTransitionOfTheStateTable)
{
    // The rows cover each state against the LSSUs, FISU, MSU, timer expiry, activation and trunk
    // events that apply() knows, with emergency rows where it changes the answer.
    const Row rows[] = {
        // idle: the far end's LSSUs align the link without an activation.
        {State::idle, SIO, {sentSIN}, State::aligned, {}, false},
        {State::idle, SIO, {sentSIE}, State::aligned, {}, true},
        {State::idle, SIN, {sentSIN}, State::proving, {}, false},
        {State::idle, SIE, {sentSIN}, State::proving, {}, false},
        {State::idle, "activate", {sentSIO}, State::not_aligned, {}, false},
        {State::idle, "deactivate", {sentSIOS}, State::idle, {down}, false},
        {State::idle, SIOS, {}, State::idle, {}, false},
        {State::idle, SIB, {}, State::idle, {}, false},
        {State::idle, FISU, {}, State::idle, {}, false},
        {State::idle, MSU, {}, State::idle, {}, false},
        {State::idle, "trunk down", {}, State::idle, {}, false},
        {State::idle, "trunk up", {}, State::idle, {}, false},
        // not aligned
        {State::not_aligned, SIO, {sentSIN}, State::aligned, {}, false},
        {State::not_aligned, SIN, {sentSIN}, State::proving, {}, false},
        {State::not_aligned, SIE, {sentSIE}, State::proving, {}, true},
        {State::not_aligned, "after 7000", {sentSIOS}, State::idle, {down}, false},
        {State::not_aligned, SIOS, {}, State::not_aligned, {}, false},
        {State::not_aligned, SIB, {}, State::not_aligned, {}, false},
        {State::not_aligned, FISU, {}, State::not_aligned, {}, false},
        {State::not_aligned, "activate", {}, State::not_aligned, {}, false},
        {State::not_aligned, "trunk down", {sentSIOS}, State::idle, {down}, false},
        {State::not_aligned, "trunk up", {}, State::not_aligned, {}, false},
        {State::not_aligned, "deactivate", {sentSIOS}, State::idle, {down}, false},
        // aligned
        {State::aligned, SIN, {sentSIN}, State::proving, {}, false},
        {State::aligned, SIE, {sentSIN}, State::proving, {}, false},
        {State::aligned, "after 1500", {sentSIOS}, State::idle, {down}, false},
        {State::aligned, SIO, {}, State::aligned, {}, false},
        {State::aligned, SIOS, {}, State::aligned, {}, false},
        {State::aligned, SIB, {}, State::aligned, {}, false},
        {State::aligned, FISU, {}, State::aligned, {}, false},
        {State::aligned, MSU, {}, State::aligned, {}, false},
        {State::aligned, "deactivate", {sentSIOS}, State::idle, {down}, false},
        // proving: a FISU or MSU puts the link in service at once
        {State::proving, FISU, {sentFISU, sentFISU}, State::worked, {"up"}, false},
        {State::proving, MSU, {sentFISU, sentFISU}, State::worked, {"up"}, false},
        {State::proving, "after 8200", {sentFISU}, State::aligned_ready, {}, false},
        {State::proving, "after 500", {sentFISU}, State::aligned_ready, {}, true},
        {State::proving, SIN, {}, State::proving, {}, false},
        {State::proving, SIE, {}, State::proving, {}, false},
        {State::proving, SIO, {sentSIOS}, State::idle, {down}, false},
        {State::proving, SIOS, {sentSIOS}, State::idle, {down}, false},
        {State::proving, SIB, {sentSIOS}, State::idle, {down}, false},
        {State::proving, "trunk down", {sentSIOS}, State::idle, {down}, false},
        // aligned ready takes proving's handling
        {State::aligned_ready, FISU, {sentFISU, sentFISU}, State::worked, {"up"}, false},
        {State::aligned_ready, MSU, {sentFISU, sentFISU}, State::worked, {"up"}, false},
        {State::aligned_ready, "after 45000", {sentSIOS}, State::idle, {down}, false},
        {State::aligned_ready, SIN, {}, State::aligned_ready, {}, false},
        {State::aligned_ready, SIE, {}, State::aligned_ready, {}, false},
        {State::aligned_ready, SIOS, {sentSIOS}, State::idle, {down}, false},
        {State::aligned_ready, SIO, {sentSIOS}, State::idle, {down}, false},
        // worked: any LSSU ends it
        {State::worked, SIN, {sentSIOS}, State::idle, {down}, false},
        {State::worked, SIO, {sentSIOS}, State::idle, {down}, false},
        {State::worked, SIOS, {sentSIOS}, State::idle, {down}, false},
        {State::worked, SIB, {sentSIOS}, State::idle, {down}, false},
        {State::worked, FISU, {}, State::worked, {}, false},
        {State::worked, "activate", {}, State::worked, {"up"}, false},
        {State::worked, "deactivate", {sentSIOS}, State::idle, {down}, false},
        {State::worked, "trunk down", {sentSIOS}, State::idle, {down}, false},
        {State::worked, "trunk up", {}, State::worked, {}, false},
        // the link never restarts by itself, whatever time passes
        {State::idle, "wait 100000", {}, State::idle, {}, false},
        {State::worked, "wait 100000", {}, State::worked, {}, false},
    };
    // Any failure carries the "alignment" table name and the row index.
    runTable("alignment", rows);
}

TEST_F(Slc, NewLinkIsIdleAndSilentUntilActivatedOrAddressed)
{
    // A full minute passes with no activation and no far-end signal unit.
    lapdtest::advance(clock, 60000);
    EXPECT_TRUE(link.sent().empty());
    EXPECT_TRUE(link.events().empty());
    EXPECT_EQ(link.state(), State::idle);
    // The backward sequence number starts at 0 on construction.
    EXPECT_EQ(link.slc->get_bsn(), 0u);
}

TEST_F(Slc, SendIndicatorBitsAreSetFromConstructionOn)
{
    // Straight from construction to aligned ready, no reset on the way: the
    // FISU still carries both indicator bits set.
    apply(SIO);
    apply(SIN);
    // Sequence numbers were never set by an activation, so the FISU carries BSN 0 and FSN 0 with
    // both bits set: 80 80 00. On the activated path in the table the same FISU is FF FF 00.
    apply("after 8200");
    EXPECT_EQ(link.sent(), (Lines{sentSIN, sentSIN, "80 80 00"}));
}

TEST_F(Slc, SignalUnitLengthsAndLengthIndicators)
{
    // One received frame, the error text it must produce, and the "msg" report it must deliver, or
    // an empty string for none.
    struct Case {
        const char* name;
        Bytes frame;
        std::string error;  // expected on the error stream
        std::string delivered;
    };
    // dpc, slc and trunk keep their default 0, and reach() has left the engine in worked.
    const std::string h = "SS7/L2 [dpc=0, slc=0, trunk=0] (worked): ";
    Bytes twelve(12, 0x11), sixtyTwo(62, 0x22), seventy(70, 0x33);
    // The LI octet is overwritten after su() so it can disagree with the real payload length.
    auto withLi = [](uint8_t li, const Bytes& payload) {
        Bytes frame = su(127, true, 0, true, payload);
        frame[2] = li;
        return frame;
    };
    // Read from the expectations: two octets are refused; an LI below the real length is cut to
    // the LI at 12 octets but left whole at 70; LI 63 with more than 62 octets draws no line; and
    // the LI's spare top bits count, so 0xC3 reads as 195.
    const Case cases[] = {
        {"two octets", {0xFF, 0xFF}, h + "ignore packet, length too small FF FF\n", ""},
        {"exactly three octets is a FISU", {0xFF, 0xFF, 0x00}, "", ""},
        {"LI 10, 12 octets: cut to 10", withLi(10, twelve),
         h + "invalid packet length, expected = 10, received = 12\n" + h
             + "truncate 2 octet(s) : 11 11 11 11 11 11 11 11 11 11 11 11\n",
         "msg " + hex(Bytes(10, 0x11))},
        {"LI 63, 62 octets: nothing cut", withLi(63, sixtyTwo),
         h + "invalid packet length, expected = 63, received = 62\n", "msg " + hex(sixtyTwo)},
        {"LI 63, 70 octets: no line", withLi(63, seventy), "", "msg " + hex(seventy)},
        {"LI 10, 70 octets: not cut", withLi(10, seventy),
         h + "invalid packet length, expected = 10, received = 70\ncan't truncate signalling unit.\n",
         "msg " + hex(seventy)},
        {"spare bits of the LI count", withLi(0xC3, {1, 2, 3}),
         h + "invalid packet length, expected = 195, received = 3\n", "msg 01 02 03"},
        {"LI above the octets: nothing cut", withLi(20, {1, 2, 3, 4}),
         h + "invalid packet length, expected = 20, received = 4\n", "msg 01 02 03 04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct One : Slc {
            void TestBody() override {}
        } t;
        t.reach(State::worked);
        // A second capture opened here holds only what this one frame writes, apart from the lines
        // reach() produced.
        testsupport::Capture err(std::cerr);
        t.link.rx(c.frame);
        EXPECT_EQ(err.text(), c.error);
        Lines up = t.link.events();
        EXPECT_EQ(up.empty() ? std::string() : up[0], c.delivered);
        // The received octet count covers the SIN (4) and FISU (3) taken in while reaching worked,
        // plus this frame, whether it was delivered or refused.
        EXPECT_EQ(t.link.slc->statistics()->octetsRx, 4 + 3 + c.frame.size());
    }
}

TEST_F(Slc, LinesAndTheirPrefixes)
{
    // These three values make up the prefix checked below. The link number is printed as "trunk".
    link.slc->set_dpc(4711);
    link.slc->set_slc(3);
    link.slc->set_linkno(2);
    SLC::Trace& trace = link.slc->trace;
    // State changes, activation and timers are traced from the start. MSU tracing is switched on
    // later, just before the refused send.
    trace.state = trace.mtp_activate = trace.timers = true;
    apply("activate");
    apply(SIO);
    apply("after 1500");
    trace.msu_processing = true;
    Packet none;
    // An empty packet in idle goes to the error stream, not the trace, as the last check shows.
    link.slc->send_msu(none);
    // The cause is printed as its number.
    link.slc->on_hdlc_error(HDLC::Notify::Cause::ReadError);
    link.slc->on_hdlc_ready();
    apply("activate");
    apply("trunk down");
    // State-change lines use the bare prefix and a colon. Every other line adds a space and the
    // current state in brackets.
    const std::string s = "SS7/L2 [dpc=4711, slc=3, trunk=2]", h = s + " ";
    EXPECT_EQ(log.text(), h + "(idle): local_activate: executing...\n"
                              + s + ": change state from \"idle\" to \"not aligned\"\n"
                              + s + ": change state from \"not aligned\" to \"aligned\"\n"
                              + h + "(aligned): set T3\n"
                              + h + "(aligned): T3 expired\n"
                              + s + ": change state from \"aligned\" to \"idle\"\n"
                              + h + "(idle): hdlc error [cause=0]\n"
                              + h + "(idle): hdlc ready\n"
                              + h + "(idle): local_activate: executing...\n"
                              + s + ": change state from \"idle\" to \"not aligned\"\n"
                              + h + "(not aligned):  transport OFF by low level terminated\n"
                              + s + ": change state from \"not aligned\" to \"idle\"\n");
    EXPECT_EQ(errors.text(), h + "(idle): fail to send msu (bad packet)\n");
}

// ---- worked: sending

TEST_F(Slc, MsusCarryTheirSequenceNumbersAndLengthIndicator)
{
    reach(State::worked);
    link.send(3, 1);
    link.send(62, 0);
    link.send(63, 0);
    link.send(200, 0);
    Lines sent = link.sent();
    ASSERT_EQ(sent.size(), 4u);
    // The first MSU after entering worked: FSN 0, FIB 1, BSN 127, BIB 1.
    EXPECT_EQ(sent[0], "FF 80 03 01 02 03");
    EXPECT_EQ(sent[1].substr(0, 8), header(127, true, 1, true, 62));
    EXPECT_EQ(sent[2].substr(0, 8), header(127, true, 2, true, 63));
    // A 200-octet payload still carries LI 63, like one of 63 octets.
    EXPECT_EQ(sent[3].substr(0, 8), header(127, true, 3, true, 63));
    // 203 octets (3 header and 200 payload) in hex, each octet two digits and a single space
    // between octets: 3 × 203 − 1 characters.
    EXPECT_EQ(sent[3].size(), 3u * 203 - 1);
    // All four wait in the retransmission buffer, and the acknowledgement timer runs while they
    // do.
    EXPECT_EQ(link.slc->outstanding(), 4u);
    EXPECT_TRUE(link.slc->timer_running());
    const SLC::Counters* c = link.slc->statistics();
    EXPECT_EQ(c->msuTxCount, 4u + 2u);  // with the two FISUs of entering worked
    // Two 3-octet FISUs (6), then 3+3, 3+62, 3+63 and 3+200 octets for the four MSUs.
    EXPECT_EQ(c->octetsTx, 6u + 6 + 65 + 66 + 203);
    EXPECT_EQ(c->rtbSize, 4u);
}

TEST_F(Slc, MessagesOutsideWorkedAndTooShortOnesAreDropped)
{
    // Proving is not yet in service: the five-octet message is dropped and not held for later.
    reach(State::proving);
    link.send(5, 1);
    EXPECT_TRUE(link.sent().empty());
    apply(FISU);
    link.sent();
    // Nothing from proving waits in the transmission buffer after the link comes up.
    EXPECT_EQ(link.slc->tb_count(), 0u);
    // Two octets would read as an LSSU at the far end.
    link.send(2, 1);
    link.send(0, 1);
    EXPECT_TRUE(link.sent().empty());
    EXPECT_EQ(link.slc->outstanding(), 0u);
    EXPECT_NE(errors.text().find("msu too short, ignoring msu: 01 02"), std::string::npos);
}

TEST_F(Slc, AcknowledgementsFreeTheRetransmissionBufferAndDriveT7)
{
    reach(State::worked);
    for (uint8_t i = 0; i < 5; ++i)
        link.send(3, i);
    link.sent();
    // 11000 ms stays under the 12000 ms that T7 needs to end the link, as the next test shows.
    apply("wait 11000");
    // BSN 2 acknowledges FSN 0 to 2: three freed, T7 starts again.
    link.rx(su(2, true, 127, true));
    EXPECT_EQ(link.slc->outstanding(), 2u);
    EXPECT_EQ(link.slc->statistics()->rtbSize, 2u);
    EXPECT_TRUE(link.sent().empty());
    // T7 restarted at the acknowledgement. Had it kept its first start, it would have run out 1000
    // ms after it, at 12000 in all; 11999 ms later the link is still in worked.
    apply("wait 11999");
    EXPECT_EQ(link.state(), State::worked);
    // Acknowledging the rest stops T7.
    link.rx(su(4, true, 127, true));
    EXPECT_EQ(link.slc->outstanding(), 0u);
    EXPECT_FALSE(link.slc->timer_running());
    // With nothing outstanding and T7 stopped, even 30 s leaves the link up.
    apply("wait 30000");
    EXPECT_EQ(link.state(), State::worked);
}

TEST_F(Slc, T7EndsTheLinkWhenNothingIsAcknowledged)
{
    reach(State::worked);
    link.slc->trace.timers = true;
    link.send(3, 1);
    link.send(3, 4);
    link.sent();
    // Two unacknowledged MSUs and no answer for 12000 ms: T7 expires, an SIOS goes out, and the
    // RTB is emptied.
    apply("after 12000");
    EXPECT_EQ(link.state(), State::idle);
    EXPECT_EQ(link.sent(), Lines{sentSIOS});
    EXPECT_EQ(link.events(), Lines{down});
    EXPECT_NE(log.text().find("(worked): T7 expired: 2 packets in RTB.\n"), std::string::npos);
    EXPECT_EQ(link.slc->outstanding(), 0u);
}

TEST_F(Slc, AFullRetransmissionBufferHoldsFurtherMsusUntilRoomIsFreed)
{
    reach(State::worked);
    // FSNs 0 to 126 go out, filling the retransmission buffer to its limit of 127.
    for (unsigned i = 0; i < 127; ++i)
        link.send(3, uint8_t(i));
    EXPECT_EQ(link.sent().size(), 127u);
    link.send(3, 0xA0);
    // The 128th waits in the TB; nothing goes out for it, not even a FISU.
    EXPECT_TRUE(link.sent().empty());
    EXPECT_EQ(link.slc->tb_count(), 1u);
    EXPECT_EQ(link.slc->outstanding(), 127u);
    // An acknowledgement of FSN 0 frees a slot: the waiting MSU goes at once,
    // with FSN 127.
    link.rx(su(0, true, 127, true));
    // FSN 127 is free once FSN 0 is acknowledged, because FSNs count modulo 128. That leaves FSN 1
    // to 127 outstanding, 127 again.
    EXPECT_EQ(link.sent(), Lines{header(127, true, 127, true, 3) + " A0 A1 A2"});
    EXPECT_EQ(link.slc->tb_count(), 0u);
    EXPECT_EQ(link.slc->outstanding(), 127u);
}

TEST_F(Slc, TheTransmissionBufferTakesTwoHundredFromAbove)
{
    reach(State::worked);
    // The wire refuses frames, so every message stays in the transmission buffer.
    link.wire.accept = false;
    for (unsigned i = 0; i < 201; ++i)
        link.send(3, uint8_t(i));
    EXPECT_EQ(link.slc->tb_count(), 200u);
    EXPECT_EQ(link.slc->statistics()->overflowCntr, 1u);
    // The 201st message is the one dropped: i = 200 gives the payload C8 C9 CA.
    EXPECT_NE(errors.text().find("(worked): no space in TB buffer, TB=200 RTB=0 ignoring msu: C8 C9 CA\n"),
              std::string::npos);
    // The channel takes frames again: the TB drains up to the RTB's limit.
    link.wire.accept = true;
    link.slc->on_hdlc_ready();
    // Only 127 fit in the RTB; the other 200 − 127 = 73 stay in the TB.
    EXPECT_EQ(link.sent().size(), 127u);
    EXPECT_EQ(link.slc->tb_count(), 73u);
}

TEST_F(Slc, AFisuAfterARefusedMsuCarriesTheLastFsnSent)
{
    reach(State::worked);
    link.send(3, 1);
    link.wire.accept = false;
    link.send(3, 4);
    // The refused MSU took no FSN: the last FSN sent is still 0.
    EXPECT_EQ(link.slc->send_fsn(), 0u);
    link.wire.accept = true;
    // An MSU from the far end is acknowledged by a FISU with FSN 0, not 1.
    link.rx(su(127, true, 0, true, {7, 8, 9}));
    Lines sent = link.sent();
    ASSERT_FALSE(sent.empty());
    // The acknowledging FISU carries BSN 0 for the far end's MSU and FSN 0, the last one actually
    // sent.
    EXPECT_EQ(sent.back(), header(0, true, 0, true, 0));
    // The waiting MSU follows with the channel's ready report, as FSN 1.
    link.slc->on_hdlc_ready();
    // The waiting MSU goes out with the next FSN, 1, once the channel reports ready.
    EXPECT_EQ(link.sent(), Lines{header(0, true, 1, true, 3) + " 04 05 06"});
}

TEST_F(Slc, SendMsuBypassesBothBuffers)
{
    reach(State::worked);
    link.wire.accept = false;
    link.send(3, 1);
    link.wire.accept = true;
    // send_msu writes the packet as it is under a BSN 127 / FSN 127 header with LI 4. It takes no
    // FSN and leaves the refused MSU waiting in the TB.
    Packet p = lapdtest::packet({9, 9, 9, 9});
    EXPECT_TRUE(link.slc->send_msu(p));
    EXPECT_EQ(link.sent(), Lines{"FF FF 04 09 09 09 09"});
    EXPECT_EQ(link.slc->tb_count(), 1u);
    EXPECT_EQ(link.slc->outstanding(), 0u);
}

TEST_F(Slc, CongestionIsReportedWithinASecondOfTheLast)
{
    // The last congestion starts as the time of construction.
    EXPECT_TRUE(link.slc->CoutCongestion());
    clock.advance(999);
    EXPECT_TRUE(link.slc->CoutCongestion());
    clock.advance(1);
    // This check at 1000 ms starts a new second: 999 ms after it, the answer is true again.
    EXPECT_FALSE(link.slc->CoutCongestion());
    clock.advance(999);
    EXPECT_TRUE(link.slc->CoutCongestion());
}

// ---- worked: receiving and error correction

TEST_F(Slc, InSequenceMsusArePassedUpAndAcknowledged)
{
    reach(State::worked);
    link.rx(su(127, true, 0, true, {1, 2, 3}));
    link.rx(su(127, true, 1, true, {4, 5, 6}));
    EXPECT_EQ(link.events(), (Lines{"msg 01 02 03", "msg 04 05 06"}));
    // Each accepted MSU is acknowledged at once by a FISU whose BSN is that MSU's FSN.
    EXPECT_EQ(link.sent(), (Lines{header(0, true, 127, true, 0), header(1, true, 127, true, 0)}));
    EXPECT_EQ(link.slc->get_bsn(), 1u);
    // A repetition of the last accepted one is dropped, answered with nothing.
    link.rx(su(127, true, 1, true, {4, 5, 6}));
    EXPECT_TRUE(link.events().empty());
    EXPECT_TRUE(link.sent().empty());
    // Five units: the SIN and FISU of reaching worked, the two accepted MSUs and the dropped
    // repetition.
    EXPECT_EQ(link.slc->statistics()->msuRxCount, 2u + 3u);
}

TEST_F(Slc, AGapIsNegativelyAcknowledgedOnceUntilTheFarEndRetransmits)
{
    reach(State::worked);
    link.slc->trace.msu_processing = true;
    // FSN 1 where 0 is expected.
    link.rx(su(127, true, 1, true, {1, 1, 1}));
    // The NACK keeps BSN 127, since nothing has been accepted yet, and inverts BIB from 1 to 0.
    EXPECT_EQ(link.sent(), Lines{header(127, false, 127, true, 0)});
    EXPECT_EQ(link.slc->statistics()->badSeqCntr, 1u);
    // fsnr is the FSN received and fsnx the last one accepted; 1 is not 127 + 1 modulo 128, which
    // is 0.
    EXPECT_NE(log.text().find("(worked): discard msu due to 5.2.2/ii Q.702 fsnr=1 fsnx=127\n"), std::string::npos);
    EXPECT_NE(errors.text().find("nack!\n"), std::string::npos);
    // More with the old FIB: dropped without a word.
    link.rx(su(127, true, 2, true, {2, 2, 2}));
    link.rx(su(127, true, 3, true, {3, 3, 3}));
    EXPECT_TRUE(link.sent().empty());
    EXPECT_EQ(link.slc->statistics()->badSeqCntr, 1u);
    // The far end's FIB follows: its retransmission is taken in order.
    link.rx(su(127, true, 0, false, {0, 0, 0}));
    link.rx(su(127, true, 1, false, {1, 1, 1}));
    EXPECT_EQ(link.events(), (Lines{"msg 00 00 00", "msg 01 01 01"}));
    EXPECT_EQ(link.sent(), (Lines{header(0, false, 127, true, 0), header(1, false, 127, true, 0)}));
    EXPECT_NE(errors.text().find("ack!\n"), std::string::npos);
}

TEST_F(Slc, AnInvertedBibRetransmitsEverythingUnacknowledgedFirst)
{
    reach(State::worked);
    link.slc->trace.msu_processing = true;
    // FSN 0, 1 and 2 go out. The fourth, refused, waits in the TB.
    for (uint8_t i = 0; i < 3; ++i)
        link.send(3, uint8_t(i * 16));
    link.wire.accept = false;
    link.send(3, 0xF0);
    link.wire.accept = true;
    link.sent();
    // The far end accepted FSN 0 and asks for the rest: BSN 0, BIB inverted.
    link.rx(su(0, false, 127, true));
    // FSN 1 and 2 are repeated with FIB flipped to 0. The held F0 message follows as FSN 3 under
    // the new FIB.
    EXPECT_EQ(link.sent(), (Lines{header(127, true, 1, false, 3) + " 10 11 12",
                                  header(127, true, 2, false, 3) + " 20 21 22",
                                  header(127, true, 3, false, 3) + " F0 F1 F2"}));
    EXPECT_EQ(link.slc->statistics()->repeatCntr, 1u);
    // FSN 1 to 3 remain unacknowledged.
    EXPECT_EQ(link.slc->outstanding(), 3u);
    EXPECT_NE(errors.text().find("(worked): retransmit rtb=2\n"), std::string::npos);
    // The same BIB again starts nothing new.
    link.rx(su(0, false, 127, true));
    EXPECT_TRUE(link.sent().empty());
    EXPECT_EQ(link.slc->statistics()->repeatCntr, 1u);
}

TEST_F(Slc, ABadBsnIsToleratedOnceInARow)
{
    reach(State::worked);
    link.slc->trace.msu_processing = true;
    link.send(3, 1);
    link.sent();
    // BSN 5 lies outside 127..0: ignored, the MSU itself still accepted.
    link.rx(su(5, true, 0, true, {7, 7, 7}));
    EXPECT_EQ(link.events(), Lines{"msg 07 07 07"});
    EXPECT_EQ(link.slc->outstanding(), 1u);
    // A good one in between clears the count.
    link.rx(su(127, true, 0, true));
    link.rx(su(5, true, 0, true));
    EXPECT_EQ(link.state(), State::worked);
    // A second bad BSN straight after the first ends the link.
    link.rx(su(6, true, 0, true));
    EXPECT_EQ(link.state(), State::idle);
    EXPECT_EQ(link.events(), Lines{down});
    EXPECT_NE(errors.text().find("(worked): bad su acknowledgement received:  BSN=6 BIB=1 FSN=0 FIB=1\n"),
              std::string::npos);
    // Going down ended the signal unit's handling: nothing after the SIOS.
    Lines sent = link.sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), sentSIOS);
}

TEST_F(Slc, AFibMismatchIsToleratedOnceWithoutANackOfOurs)
{
    reach(State::worked);
    link.slc->trace.msu_processing = true;
    // The FIB differs from our BIB although we sent no NACK. Once is tolerated.
    link.rx(su(127, true, 127, false));
    EXPECT_EQ(link.state(), State::worked);
    // A matching FIB in between resets the tolerance.
    link.rx(su(127, true, 127, true));
    link.rx(su(127, true, 127, false));
    EXPECT_EQ(link.state(), State::worked);
    // The second mismatch in a row ends the link, this time on an MSU.
    link.rx(su(127, true, 0, false, {1, 2, 3}));
    EXPECT_EQ(link.state(), State::idle);
    EXPECT_NE(errors.text().find("(worked): bad start of a retransmission:  BSN=127 BIB=1 FSN=0 FIB=0\n"),
              std::string::npos);
}

TEST_F(Slc, AnLssuInWorkedIsLoggedAndEndsTheLink)
{
    reach(State::worked);
    apply(SIN);
    EXPECT_EQ(errors.text(),
              "SS7/L2 [dpc=0, slc=0, trunk=0] (worked): receive lssu: normal alignment  BSN=127 BIB=1 FSN=127 FIB=1\n");
    // Status 9 is unknown. It still ends worked, and the next line brings the link back into
    // service for the last case.
    apply("rx FF FF 01 09");
    reach(State::worked);
    testsupport::Capture err(std::cerr);
    // An LSSU with LI 2 and a two-octet status, logged as unknown 0x9.
    apply("rx FF FF 02 09 00");
    EXPECT_NE(err.text().find("receive lssu: unknown:0x9 "), std::string::npos);
}

TEST_F(Slc, EnteringWorkedAgainDiscardsWhatWaitedInTheTB)
{
    reach(State::worked);
    // Both messages wait in the TB because the wire refuses them.
    link.wire.accept = false;
    link.send(3, 1);
    link.send(3, 4);
    link.wire.accept = true;
    apply(SIOS);
    // The TB kept them through idle ...
    EXPECT_EQ(link.slc->tb_count(), 2u);
    link.sent();
    // ... until the link is in service again.
    apply(SIN);
    // On entering worked the old TB contents are thrown away, and only the two FISUs of entering
    // go out.
    apply(FISU);
    EXPECT_EQ(link.slc->tb_count(), 0u);
    EXPECT_EQ(link.sent(), (Lines{sentSIN, sentFISU, sentFISU}));
    EXPECT_NE(errors.text().find("(worked): discard 2 msu in TB\n"), std::string::npos);
}

TEST_F(Slc, StatisticsCountEveryKindOfSignalUnit)
{
    reach(State::worked);
    link.send(3, 1);
    link.rx(su(0, true, 0, true, {1, 2, 3}));   // acknowledges ours, accepted
    // FSN 2 where 1 is expected: a gap, answered by a NACK FISU.
    link.rx(su(0, true, 2, true, {1, 2, 3}));   // gap: NACK
    // One octet is too short for a signal unit.
    link.rx(Bytes{0x01});                        // too short
    const SLC::Counters* c = link.slc->statistics();
    // Sent: 2 FISUs on entering worked, the MSU, the ack FISU, the NACK FISU.
    EXPECT_EQ(c->msuTxCount, 5u);
    // Four 3-octet FISUs and one 6-octet MSU.
    EXPECT_EQ(c->octetsTx, 3u * 4 + 6);
    // Received: SIN and the FISU while aligning, then two MSUs.
    EXPECT_EQ(c->msuRxCount, 4u);
    EXPECT_EQ(c->octetsRx, 4u + 3 + 6 + 6 + 1);
    EXPECT_EQ(c->overflowCntr, 0u);
    EXPECT_EQ(c->rtbSize, 0u);
    EXPECT_EQ(c->repeatCntr, 0u);
    EXPECT_EQ(c->badSeqCntr, 1u);
}

TEST_F(Slc, AnOwnerMayDeleteTheEngineWhenTheLinkFalls)
{
    struct Dropping : lapdtest::Stack {
        // The owner deletes the engine from inside the down report, while the engine is still
        // handling the signal unit that caused it.
        void on_deactivated(Protocol*, Protocol_status) override { delete bottom(); }
    };
    Dropping stack;
    // The engine is not owned by the fixture. The stack's on_deactivated is the one place it is
    // deleted.
    auto* slc = new SLC;
    slc->hdlc(&link.wire);
    stack.add_protocol_tail(slc);
    slc->activate();
    Packet sin = lapdtest::packet(octets("FF FF 01 01"));
    slc->on_hdlc_receive(sin);
    Packet fisu = lapdtest::packet(octets("FF FF 00"));
    slc->on_hdlc_receive(fisu);
    Packet msu = lapdtest::packet({0xFF, 0x80, 0x03, 1, 2, 3});
    slc->message(msu);
    // Two bad BSNs in a row: the second takes the link down, and the owner
    // deletes the engine in the middle of the signal unit.
    Packet bad1 = lapdtest::packet(su(9, true, 127, true));
    slc->on_hdlc_receive(bad1);
    Packet bad2 = lapdtest::packet(su(9, true, 127, true));
    slc->on_hdlc_receive(bad2);
    // The engine is gone from the stack after the second bad BSN.
    EXPECT_EQ(stack.layers(), 0u);
}

TEST(Ss7Timers, LeavingAStateStopsItsTimer)
{
    // The states that arm no timer of their own: T1 must not end worked,
    // T2 or T3 must not reach into idle.
    const Row rows[] = {
        {State::aligned_ready, "rx FF FF 00", {sentFISU, sentFISU}, State::worked, {"up"}, false},
        {State::not_aligned, "deactivate", {sentSIOS}, State::idle, {down}, false},
        {State::aligned, "deactivate", {sentSIOS}, State::idle, {down}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(SLC::state_name(row.from)) + ", " + row.event);
        struct One : Slc {
            void TestBody() override {}
        } t;
        t.reach(row.from);
        t.apply(row.event);
        EXPECT_EQ(t.link.sent(), row.sent);
        EXPECT_EQ(t.link.events(), row.events);
        // The timer must be stopped at once on leaving the state, not only found harmless later.
        EXPECT_FALSE(t.link.slc->timer_running());
        // 50 s is longer than any timer in the tables, the longest being 45000 ms, so a stray
        // expiry would show here.
        t.apply("wait 50000");
        EXPECT_EQ(t.link.state(), row.to);
        EXPECT_TRUE(t.link.sent().empty());
        EXPECT_TRUE(t.link.events().empty());
    }
}
