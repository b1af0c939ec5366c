// The network side against our own user-side engines as terminals, three
// of them on one bus: every frame of the network side reaches each of them,
// what each sends reaches the network side. All on the manual clock.

#include "lapd_nt_support.h"

#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lapdtest;
using ISDN::LAPD;
using ISDN::LAPD_NT;
using ISDN::LAPD_NT_user;
using ISDN::Side;

namespace {

using Lines = std::vector<std::string>;

class Bus : public ::testing::Test {
protected:
    static constexpr unsigned Terminals = 3;

    Bus()
    {
        net.stack.onTransmit = [this](Packet& frame) { down.push_back(hex(frame)); };
        for (unsigned i = 0; i < Terminals; ++i) {
            terminals.emplace_back(new Link(Side::user, true));
            // Each terminal draws other reference numbers.
            terminals.back()->lapd->seed_ri(0x1000 + i * 77);
        }
    }

    // Carries frames both ways until the bus is quiet; `loseDown` frames of
    // the network side are lost first.
    void pump(unsigned loseDown = 0)
    {
        for (int round = 0; round < 1000; ++round) {
            bool moved = false;
            while (!down.empty()) {
                Bytes frame = octets(down.front());
                down.erase(down.begin());
                moved = true;
                if (loseDown > 0) {
                    --loseDown;
                    continue;
                }
                for (auto& t : terminals)
                    t->rx(frame);
            }
            for (auto& t : terminals) {
                for (const std::string& up : t->sent()) {
                    moved = true;
                    net.rx(octets(up));
                }
            }
            if (!moved)
                return;
        }
        FAIL() << "the bus never became quiet";
    }
    void run(unsigned ms)
    {
        while (ms > 0) {
            unsigned step = ms < 100 ? ms : 100;
            clock.advance(step);
            multiplexer.pass(0);
            pump();
            ms -= step;
        }
    }
    // The user of the network side that holds this terminal's TEI.
    const LAPD_NT_user* holder(unsigned terminal)
    {
        LAPD_NT_user* user = net.nt->find_Tei(unsigned(terminals[terminal]->lapd->variables().ownTEI));
        return user;
    }
    // The Q.931 messages that came up at the network side, in order.
    Lines upAtNetwork()
    {
        Lines out;
        for (const std::string& e : net.events())
            if (e.rfind("msg ", 0) == 0)
                out.push_back(e.substr(4));
        return out;
    }
    Lines upAt(unsigned terminal)
    {
        Lines out;
        for (const std::string& e : terminals[terminal]->events())
            if (e.rfind("msg ", 0) == 0)
                out.push_back(e.substr(4));
        return out;
    }

    testsupport::Capture log{std::clog};
    Mux::ManualClock clock;
    NtLink net;
    Lines down;
    std::vector<std::unique_ptr<Link>> terminals;
};

TEST_F(Bus, TerminalsGetTeisExchangeMessagesAndSurviveChecksAndLosses)
{
    // The user-side engines start on TEI 0; a remove of every TEI, as the
    // network side may send after a restart, makes them ask for one.
    net.nt->tx_identity(0, LAPD_NT::BroadcastTEI, 6);
    pump();
    net.nt->activate();
    for (auto& t : terminals)
        t->lapd->activate();
    pump();
    run(LAPD::T200ms);
    for (unsigned i = 0; i < Terminals; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(terminals[i]->state(), 6u);
        EXPECT_EQ(terminals[i]->lapd->variables().ownTEI, int(64 + i));
        ASSERT_NE(holder(i), nullptr);
    }

    // Each terminal sends two messages of its call; the network side
    // answers each call on its own link.
    net.events();
    for (unsigned i = 0; i < Terminals; ++i) {
        terminals[i]->send({0x08, 0x01, uint8_t(i + 1), 0x05});
        terminals[i]->send({0x08, 0x01, uint8_t(i + 1), 0x7B});
    }
    pump();
    run(LAPD::T200ms);
    // The bus carries each terminal's frames in turn.
    EXPECT_EQ(upAtNetwork(), (Lines{"08 01 01 05", "08 01 01 7B", "08 01 02 05", "08 01 02 7B", "08 01 03 05",
                                    "08 01 03 7B"}));
    for (unsigned i = 0; i < Terminals; ++i) {
        terminals[i]->events();
        net.send({0x08, 0x01, uint8_t(0x81 + i), 0x02});
        net.send({0x08, 0x01, uint8_t(0x81 + i), 0x07});
    }
    pump();
    for (unsigned i = 0; i < Terminals; ++i) {
        SCOPED_TRACE(i);
        std::string cref = i == 0 ? "81" : i == 1 ? "82" : "83";
        EXPECT_EQ(upAt(i), (Lines{"08 01 " + cref + " 02", "08 01 " + cref + " 07"}));
    }

    // A TEI check: every terminal answers and keeps its TEI.
    net.nt->activate();
    pump();
    run(LAPD_NT_user::CheckTimerMs);
    for (unsigned i = 0; i < Terminals; ++i) {
        ASSERT_NE(holder(i), nullptr) << i;
        EXPECT_FALSE(holder(i)->is_check());
    }

    // Frames lost to every terminal: the timers bring the message through.
    net.send({0x08, 0x01, 0x82, 0x45});
    pump(1);
    EXPECT_EQ(upAt(1), Lines{});
    run(2 * LAPD_NT_user::AnswerTimerMs);
    EXPECT_EQ(upAt(1), Lines{"08 01 82 45"});
    for (unsigned i = 0; i < Terminals; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(terminals[i]->state(), 6u);
        ASSERT_NE(holder(i), nullptr);
        EXPECT_EQ(holder(i)->unacknowledged(), 0u);
    }

    // A broadcast SETUP reaches every terminal.
    net.send({0x08, 0x01, 0x09, 0x05});
    pump();
    for (unsigned i = 0; i < Terminals; ++i)
        EXPECT_EQ(upAt(i), Lines{"08 01 09 05"}) << i;

    // Idle links stay up through the idle supervision of both sides.
    run(3 * LAPD_NT_user::LinkTimerMs);
    for (unsigned i = 0; i < Terminals; ++i) {
        EXPECT_EQ(terminals[i]->state(), 6u) << i;
        EXPECT_NE(holder(i), nullptr) << i;
    }
}

} // namespace
