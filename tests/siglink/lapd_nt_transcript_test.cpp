// A golden transcript of the network side with two of our user-side engines
// as terminals on one bus: every frame on the bus, every change of a data
// link of the network side (its TEI and state), every terminal's state
// change and every message passed up, compared with the stored text in
// golden/. KELVORD_UPDATE_GOLDEN=1 rewrites it after a change has been read
// and found right.

#include "lapd_nt_support.h"

#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

using namespace lapdtest;
using ISDN::LAPD;
using ISDN::LAPD_NT;
using ISDN::LAPD_NT_user;
using ISDN::Side;

namespace {

// Names for the network-side user's state() values, indexed by the value; describe() reads it only
// for users holding a TEI.
const char* const userStates[] = {"unassigned", "assigned", "wait_answer"};

class BusTranscript {
public:
    static constexpr unsigned Terminals = 2;

    // The starting state of each terminal and network user is recorded first, so changes() writes
    // only what differs later rather than reporting every initial state.
    BusTranscript()
    {
        net.stack.journal = &journal;
        net.stack.prefix = "  N: ";
        net.stack.onTransmit = [this](Packet& frame) { down.push_back(hex(frame)); };
        for (unsigned i = 0; i < Terminals; ++i) {
            terminals.emplace_back(new Link(Side::user, true));
            Link& t = *terminals.back();
            // Fixed, distinct seeds (0x2000 for T0, 0x205B for T1) keep the reference numbers of
            // their identity requests the same from run to run, as a stored transcript needs.
            t.lapd->seed_ri(0x2000 + i * 91);
            t.stack.journal = &journal;
            t.stack.prefix = "  T" + std::to_string(i) + ": ";
            states_[i] = t.state();
        }
        for (unsigned i = 0; i < LAPD_NT::Users; ++i)
            users_[i] = describe(i);
    }

    void note(const std::string& line) { journal << line << "\n"; }
    // The next n frames of the network side are written as lost and reach no terminal.
    void loseDown(unsigned n) { lose_ = n; }

    // Carries frames one at a time, the network side's first, until the bus
    // is quiet.
    void pump()
    {
        // A queued network frame goes out before any terminal frame, and after each frame the loop
        // starts over, so answers are carried before the next terminal frame; the guard ends an
        // endless exchange after 10000 passes with a note instead of hanging.
        for (int guard = 0; guard < 10000; ++guard) {
            // Changes are taken before each frame, so each appears right after the frame that
            // caused it.
            changes();
            if (!down.empty()) {
                std::string frame = down.front();
                down.erase(down.begin());
                if (lose_ > 0) {
                    --lose_;
                    note("N>* " + frame + "   (lost)");
                    continue;
                }
                note("N>* " + frame);
                // Every terminal hears every network frame, as on a shared bus; each engine sorts
                // out the frames addressed to it.
                for (auto& t : terminals)
                    t->rx(octets(frame));
                continue;
            }
            bool moved = false;
            for (unsigned i = 0; i < Terminals && !moved; ++i) {
                if (terminals[i]->wire.sent.empty())
                    continue;
                Bytes frame = terminals[i]->wire.sent.front();
                terminals[i]->wire.sent.pop_front();
                note("T" + std::to_string(i) + ">N " + hex(frame));
                net.rx(frame);
                moved = true;
            }
            if (!moved) {
                changes();
                return;
            }
        }
        note("!! the bus did not become quiet");
    }

    void wait(unsigned ms)
    {
        note("+" + std::to_string(ms) + " ms");
        // Time goes in 100 ms steps with a pump after each, so frames sent on a timer expiry are
        // carried before the next step; ms is rounded up, e.g. 250 runs three steps.
        for (unsigned done = 0; done < ms; done += 100) {
            advance(clock, 100);
            pump();
        }
    }

    std::string text() const { return journal.str(); }

    testsupport::Capture log{std::clog};
    Mux::ManualClock clock;
    std::ostringstream journal;
    NtLink net;
    std::vector<std::string> down;
    std::vector<std::unique_ptr<Link>> terminals;

private:
    std::string describe(unsigned i) const
    {
        const LAPD_NT_user& u = net.user(i);
        if (!u.is_assigned())
            return "unassigned";
        return "TEI " + std::to_string(u.get_Tei()) + " " + userStates[u.state()];
    }
    // Writes a line for each network user or terminal that changed since the last call, e.g. "  N
    // user 0: unassigned -> TEI 64 assigned", then remembers the new values.
    void changes()
    {
        for (unsigned i = 0; i < LAPD_NT::Users; ++i) {
            std::string now = describe(i);
            if (now != users_[i])
                note("  N user " + std::to_string(i) + ": " + users_[i] + " -> " + now);
            users_[i] = now;
        }
        for (unsigned i = 0; i < Terminals; ++i) {
            unsigned s = terminals[i]->state();
            if (s != states_[i])
                note("  T" + std::to_string(i) + " state " + std::to_string(states_[i]) + " -> " + std::to_string(s)
                     + " " + ISDN::statetext(uint8_t(s)));
            states_[i] = s;
        }
    }

    unsigned lose_ = 0;
    unsigned states_[Terminals];
    std::string users_[LAPD_NT::Users];
};

void compareWithGolden(const std::string& name, const std::string& actual)
{
    std::string path = std::string(SIGLINK_GOLDEN_DIR) + "/" + name + ".txt";
    // Any value, even empty, makes the run overwrite the stored file and check nothing; otherwise
    // a missing or empty file fails the first expectation and any difference the second.
    if (std::getenv("KELVORD_UPDATE_GOLDEN")) {
        std::ofstream(path) << actual;
        return;
    }
    std::string expected = testsupport::readFile(path);
    EXPECT_FALSE(expected.empty()) << "no stored transcript " << path;
    EXPECT_EQ(actual, expected) << "transcript " << name;
}

} // namespace

namespace {

// Both terminals take a TEI and establish their links.
void bringUp(BusTranscript& bus)
{
    bus.note("network: activate");
    bus.net.nt->activate();
    bus.pump();
    bus.note("network: identity remove, all TEIs");
    // An identity remove (type 6) for every TEI with reference number 0, so each terminal asks for
    // a new TEI before the links are established.
    bus.net.nt->tx_identity(0, LAPD_NT::BroadcastTEI, 6);
    bus.pump();
    bus.note("terminals: DL-ESTABLISH");
    for (auto& t : bus.terminals)
        t->lapd->activate();
    bus.pump();
    // Timers expiring within one T200 period fire, and their frames are carried before the test
    // goes on.
    bus.wait(LAPD::T200ms);
}

// The Q.931 messages that came up, in order.
std::vector<std::string> messages(std::vector<std::string> events)
{
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.rfind("msg ", 0) == 0)
            out.push_back(e.substr(4));
    return out;
}

} // namespace

TEST(LapdNtTranscript, TwoTerminalsOnOneBus)
{
    BusTranscript bus;
    bringUp(bus);

    bus.note("terminals: a SETUP each; network: CONNECT on each link");
    // The SETUPs carry call references 1 and 2; the network's CONNECTs answer with 0x81 and 0x82,
    // the same values with the top bit set.
    bus.terminals[0]->send({0x08, 0x01, 0x01, 0x05});
    bus.terminals[1]->send({0x08, 0x01, 0x02, 0x05});
    bus.pump();
    bus.net.send({0x08, 0x01, 0x81, 0x07});
    bus.net.send({0x08, 0x01, 0x82, 0x07});
    bus.pump();
    bus.wait(LAPD::T200ms);

    bus.note("network: SETUP to every terminal");
    bus.net.send({0x08, 0x01, 0x03, 0x05, 0xA1});
    bus.pump();

    bus.note("network: TEI check");
    bus.net.nt->activate();
    bus.pump();
    bus.wait(LAPD_NT_user::CheckTimerMs);

    bus.note("network: DISCONNECT to T1, lost on the bus");
    // Only the DISCONNECT is dropped; the waits let the answer timer and T200 run out with that
    // frame still missing on the bus.
    bus.loseDown(1);
    bus.net.send({0x08, 0x01, 0x82, 0x45, 0x08, 0x02, 0x80, 0x90});
    bus.pump();
    bus.wait(LAPD_NT_user::AnswerTimerMs);
    bus.wait(LAPD::T200ms);

    bus.note("T1: DL-RELEASE");
    bus.terminals[1]->lapd->deactivate();
    bus.pump();

    bus.note("idle");
    bus.wait(LAPD_NT_user::LinkTimerMs);

    bus.note("network: deactivate");
    bus.net.nt->deactivate();
    bus.pump();
    compareWithGolden("nt_bus_two_terminals", bus.text());
}

TEST(LapdNtTranscript, FrameLostWhileTheTerminalSends)
{
    BusTranscript bus;
    bringUp(bus);
    bus.note("T0: SETUP; network: CONNECT");
    Link& t0 = *bus.terminals[0];
    t0.send({0x08, 0x01, 0x01, 0x05});
    bus.pump();
    bus.net.send({0x08, 0x01, 0x81, 0x07});
    bus.pump();
    bus.wait(LAPD::T200ms);
    // Taking the events empties both queues, so the checks below see only the lost-frame exchange;
    // the returned lists are not needed.
    messages(bus.net.stack.take());
    messages(t0.events());
    LAPD::Stats before = t0.lapd->statistics();

    // The terminal's frames acknowledge nothing of the lost one: the
    // network side's answer wait runs on, its poll finds the gap.
    bus.note("network: INFORMATION to T0, lost on the bus; T0 sends on, one INFORMATION each 200 ms");
    bus.loseDown(1);
    const std::string lost = "08 01 81 7B 2C 01 2A";
    bus.net.send(octets(lost));
    bus.pump();
    std::vector<std::string> sent;
    // Ten INFORMATION messages, differing only in their last octet, the digit '0' to '9', each
    // followed by a 200 ms wait: about 2000 ms in all.
    for (uint8_t digit = '0'; digit <= '9'; ++digit) {
        Bytes info{0x08, 0x01, 0x01, 0x7B, 0x2C, 0x01, digit};
        sent.push_back(hex(info));
        t0.send(info);
        bus.pump();
        bus.wait(200);
    }
    // Within 2000 ms the message is there, once.
    EXPECT_EQ(messages(t0.events()), std::vector<std::string>{lost});
    bus.wait(LAPD::T200ms);
    EXPECT_EQ(messages(bus.net.stack.take()), sent);
    // The network-side user holding T0's TEI must have nothing outstanding and be back in
    // assigned, not wait_answer.
    const ISDN::LAPD_NT_user* user = bus.net.nt->find_Tei(unsigned(t0.lapd->variables().ownTEI));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->unacknowledged(), 0u);
    EXPECT_EQ(user->state(), LAPD_NT_user::assigned);
    const LAPD::Stats& after = t0.lapd->statistics();
    // rxCount rose by exactly one, txCount by ten, one per INFORMATION, and no rejections or bad
    // confirmations were added.
    EXPECT_EQ(after.rxCount - before.rxCount, 1u);
    EXPECT_EQ(after.rejected, before.rejected);
    EXPECT_EQ(after.badConfirm, before.badConfirm);
    EXPECT_EQ(after.txCount - before.txCount, 10u);
    EXPECT_EQ(t0.state(), 6u);
    compareWithGolden("nt_bus_frame_lost_while_sending", bus.text());
}
