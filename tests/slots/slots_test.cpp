#include "slots/slots.h"

#include "core/startup.h"
#include "framework/child_wait.h"
#include "framework/event.h"
#include "framework/manual_clock.h"
#include "framework/timer.h"
#include "messages/acp.h"
#include "tests/slots/slot_support.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace slottest;

// Each row on a table of its own: the commands and what comes back.
TEST(SlotTable, AnswersTheCommandsForASlot)
{
    struct Row {
        const char* what;
        Strings commands;
        Strings answers;
        bool commandsSupported = false;
    } rows[] = {
        {"create on a free number", {"seq 1 slot 3 create test 80 81"}, {"seq 1 slot 3 success"}},
        {"create the highest number", {"seq 1 slot 1023 create test 80 81", "slot 1023 destroy"},
         {"seq 1 slot 1023 success", "slot 1023 success"}},
        {"parameters no factory takes leave the number free",
         {"seq 1 slot 3 create trunk 9 16", "seq 2 slot 3 destroy"},
         {"seq 1 slot 3 error insufficientResources", "seq 2 slot 3 error slotNotExists"}},
        {"destroy at once, once",
         {"slot 3 create test 80 81", "seq 2 slot 3 destroy", "seq 3 slot 3 destroy"},
         {"slot 3 success", "seq 2 slot 3 success", "seq 3 slot 3 error slotNotExists"}},
        {"destroy without seq", {"slot 3 create test 80 81", "slot 3 destroy"}, {"slot 3 success", "slot 3 success"}},
        {"a slot kind that keeps the defaults",
         {"slot 3 create test 80 81", "seq 1 slot 3 activate", "seq 2 slot 3 deactivate", "seq 3 slot 3 userData",
          "seq 4 slot 3 ioctl"},
         {"slot 3 success", "seq 1 slot 3 error unsupported", "seq 2 slot 3 error unsupported",
          "seq 3 slot 3 error unsupported", "seq 4 slot 3 error unsupported"}},
        {"a slot kind that acts on them",
         {"slot 3 create test 80 81", "seq 1 slot 3 activate", "seq 2 slot 3 deactivate", "seq 3 slot 3 userData",
          "seq 4 slot 3 ioctl"},
         {"slot 3 success", "seq 1 slot 3 success", "seq 2 slot 3 success", "seq 3 slot 3 success",
          "seq 4 slot 3 success"},
         true},
        {"commands for a free number",
         {"seq 1 slot 3 activate", "seq 2 slot 3 deactivate", "seq 3 slot 3 userData", "seq 4 slot 3 ioctl",
          "seq 5 slot 3 disconnect", "seq 6 slot 3 destroy"},
         {"seq 1 slot 3 error slotNotExists", "seq 2 slot 3 error slotNotExists", "seq 3 slot 3 error slotNotExists",
          "seq 4 slot 3 error slotNotExists", "seq 5 slot 3 error slotNotExists", "seq 6 slot 3 error slotNotExists"}},
        {"connect to a free number", {"slot 3 create test 80 81", "seq 1 slot 3 connect 7"},
         {"slot 3 success", "seq 1 slot 3 error slotNotExists"}},
        {"connect from a free number", {"slot 7 create test 90 91", "seq 1 slot 3 connect 7"},
         {"slot 7 success", "seq 1 slot 3 error slotNotExists"}},
        {"disconnect a slot without a source", {"slot 7 create test 90 91", "seq 1 slot 7 disconnect"},
         {"slot 7 success", "seq 1 slot 7 success"}},
        {"query", {"seq 1 query"}, {"seq 1 success", "signal query"}},
        {"query for a slot is not the slot table's", {"seq 1 slot 3 query"}, {"seq 1 slot 3 error unexpectedMsgType"}},
        {"slot commands without a slot are not either",
         {"seq 1 create test 80 81", "seq 2 destroy", "seq 3 connect 7", "seq 4 activate"},
         {"seq 1 error unexpectedMsgType", "seq 2 error unexpectedMsgType", "seq 3 error unexpectedMsgType",
          "seq 4 error unexpectedMsgType"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SlotsFixture table;
        table.factory.behaviour.commands = row.commandsSupported;
        EXPECT_EQ(table.exchange(row.commands), row.answers);
        EXPECT_EQ(table.errors.text(), "");
    }
}

TEST_F(SlotsTest, AnswersACreateBeforeTheNewSlotsHookRuns)
{
    factory.behaviour.announce = true;
    EXPECT_EQ(exchange({"seq 1 slot 3 create test 80 81"}),
              (Strings{"seq 1 slot 3 success", "slot 3 signal transmitter active 80", "slot 3 signal receiver active 81"}));
    EXPECT_EQ(takeJournal(), (Strings{"Test INewSlot", "03 IAfterCreate", "signal transmitter", "signal receiver"}));
    EXPECT_EQ(factory.slots(), std::vector<Slot*>{slot(3)});
    EXPECT_EQ(slot(3)->GetSlotFactory(), &factory);
}

TEST_F(SlotsTest, OffersACreateToTheNewestFactoryFirst)
{
    RefusingFactory newer(journal);
    EXPECT_EQ(exchange({"seq 1 slot 3 create test 80 81", "seq 2 slot 4 create trunk 9 1"}),
              (Strings{"seq 1 slot 3 success", "seq 2 slot 4 error insufficientResources"}));
    EXPECT_EQ(takeJournal(), (Strings{"Refusing INewSlot", "Test INewSlot", "03 IAfterCreate", "Refusing INewSlot",
                                      "Test INewSlot"}));
}

// The old slot goes with its links, and one success answers the create.
TEST_F(SlotsTest, CreateReplacesTheSlotAtItsNumber)
{
    exchange({"slot 5 create test 50 51", "slot 3 create test 30 31", "slot 7 create test 70 71", "slot 5 connect 3",
              "slot 3 connect 7"});
    takeJournal();
    takeSwitchRequests();

    EXPECT_EQ(exchange({"seq 9 slot 3 create test 40 41"}), Strings{"seq 9 slot 3 success"});
    EXPECT_EQ(takeJournal(),
              (Strings{"03 GetConnectionPriority", "05 GetConnectionPriority", "05 IHwDisconnectTransmitter 03",
                       "03 IOnInputRelease", "05 IOnOutputRelease", "07 GetConnectionPriority",
                       "03 GetConnectionPriority", "03 IHwDisconnectTransmitter 07", "07 IOnInputRelease",
                       "03 IOnOutputRelease", "03 IBeforeDestroy", "Test INewSlot", "03 IAfterCreate"}));
    EXPECT_EQ(takeSwitchRequests(),
              (Strings{"HAL_MUX_WRITE output=31 value=213 -> 0", "HAL_MUX_WRITE output=71 value=213 -> 0"}));
    // The new slot, whatever address it was given.
    EXPECT_EQ(slot(3)->GetTransmitChannel(), 40);
    EXPECT_TRUE(slot(5)->GetReceivers().empty());
    EXPECT_EQ(slot(7)->GetSource(), nullptr);
    EXPECT_EQ(factory.slots(), (std::vector<Slot*>{slot(5), slot(7), slot(3)}));
    EXPECT_EQ(Slots::instance().live(), (std::vector<Slot*>{slot(5), slot(7), slot(3)}));

    // The old slot is gone even when no factory takes the new parameters.
    EXPECT_EQ(exchange({"seq 10 slot 3 create trunk 9 1"}), Strings{"seq 10 slot 3 error insufficientResources"});
    EXPECT_EQ(slot(3), nullptr);
}

TEST_F(SlotsTest, CreateWaitsForAPendingRelease)
{
    factory.behaviour.atOnce = false;
    command("slot 3 create test 80 81");
    TestSlot* old = slot(3);
    EXPECT_EQ(exchange({"seq 1 slot 3 create test 90 91", "seq 2 slot 3 create test 90 91", "seq 3 slot 3 destroy"}),
              (Strings{"seq 1 slot 3 error slotIdBusy", "seq 2 slot 3 error destroyInProgress",
                       "seq 3 slot 3 error destroyInProgress"}));
    // Every other command still reaches the releasing slot.
    EXPECT_EQ(command("seq 4 slot 3 deactivate"), Strings{"seq 4 slot 3 error unsupported"});
    EXPECT_EQ(slot(3), old);
    EXPECT_TRUE(old->is_releasing());

    // That release was for a replacement: it ends without an answer.
    old->on_release();
    EXPECT_EQ(received(), Strings{});
    EXPECT_EQ(slot(3), nullptr);
    EXPECT_EQ(command("seq 5 slot 3 create test 90 91"), Strings{"seq 5 slot 3 success"});
}

// The answer to a destroy whose release is pending comes when the release
// ends, with the destroy's own seq, or none when it had none.
TEST_F(SlotsTest, AnswersADestroyWhenThePendingReleaseEnds)
{
    factory.behaviour.atOnce = false;
    struct Case {
        const char* destroy;
        const char* answer;
    } cases[] = {
        {"seq 4 slot 3 destroy", "seq 4 slot 3 success"},
        {"slot 3 destroy", "slot 3 success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destroy);
        command("slot 3 create test 80 81");
        EXPECT_EQ(command(c.destroy), Strings{});
        // Another command with a seq comes between.
        EXPECT_EQ(command("seq 5 ping"), Strings{"seq 5 error unexpectedMsgType"});
        slot(3)->on_release();
        EXPECT_EQ(received(), Strings{c.answer});
        EXPECT_EQ(slot(3), nullptr);
        EXPECT_TRUE(factory.slots().empty());
    }
}

// A release that finishes later deletes the slot: nothing may link to it
// meanwhile, in either direction.
TEST_F(SlotsTest, RefusesToLinkAReleasingSlot)
{
    exchange({"slot 7 create test 70 71"});
    factory.behaviour.atOnce = false;
    exchange({"slot 3 create test 30 31", "seq 1 slot 3 destroy"});
    takeSwitchRequests();
    EXPECT_EQ(exchange({"seq 2 slot 3 connect 7", "seq 3 slot 7 connect 3"}),
              (Strings{"seq 2 slot 3 error destroyInProgress", "seq 3 slot 7 error destroyInProgress"}));
    EXPECT_EQ(takeSwitchRequests(), Strings{});
    slot(3)->on_release();
    EXPECT_EQ(received(), Strings{"seq 1 slot 3 success"});
    EXPECT_EQ(slot(7)->GetSource(), nullptr);
    EXPECT_TRUE(slot(7)->GetReceivers().empty());
}

// The controller's receiver number comes off the wire: one beyond the table
// is refused before anything else is looked at.
TEST_F(SlotsTest, RefusesAReceiverNumberBeyondTheTable)
{
    LGCP::Message connect = message("seq 1 slot 3 connect 1023");
    std::string octets = testsupport::encode(connect);
    ASSERT_EQ(octets.substr(octets.size() - 2), std::string("\x03\xFF"));
    for (unsigned receiver : {1024u, 65535u}) {
        std::string patched = octets;
        patched[patched.size() - 2] = char(receiver >> 8);
        patched[patched.size() - 1] = char(receiver & 0xFF);
        std::string bytes = testsupport::tpkt(patched);
        ASSERT_EQ(::write(controller.lowlevel_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        EXPECT_EQ(received(), Strings{"seq 1 slot 3 error invalidSlot"}) << receiver;
    }
}

TEST_F(SlotsTest, DestroyCutsTheSlotFromItsSourceAndEveryReceiver)
{
    exchange({"slot 5 create test 50 51", "slot 3 create test 30 31", "slot 7 create test 70 71",
              "slot 8 create test 80 81", "slot 5 connect 3", "slot 3 connect 7", "slot 3 connect 8"});
    takeSwitchRequests();
    // The source's link first, then the receivers' in the order they are kept.
    Strings outputs{"HAL_MUX_WRITE output=31 value=213 -> 0"};
    for (Slot* receiver : slot(3)->GetReceivers())
        outputs.push_back("HAL_MUX_WRITE output=" + std::to_string(receiver->GetReceiveChannel()) + " value=213 -> 0");
    EXPECT_EQ(command("seq 1 slot 3 destroy"), Strings{"seq 1 slot 3 success"});
    EXPECT_EQ(takeSwitchRequests(), outputs);
    EXPECT_TRUE(slot(5)->GetReceivers().empty());
    EXPECT_EQ(slot(7)->GetSource(), nullptr);
    EXPECT_EQ(slot(8)->GetSource(), nullptr);
    EXPECT_EQ(errors.text(), "");
}

// Every field of the report starts from its empty value; of two factories
// that set one, the later in the list wins.
TEST_F(SlotsTest, ReportsTheResourcesOfEveryFactory)
{
    RefusingFactory newer(journal);
    ASSERT_EQ(exchange({"seq 1 query"}), (Strings{"seq 1 success", "signal query"}));
    const LGCP::Message& report = messages.back();
    EXPECT_FALSE(report.slot_isPresent());
    EXPECT_FALSE(report.seq_isPresent());
    const LGCP::Resources& resources = report.get_pdu().get_signal().get_query();
    EXPECT_EQ(resources.get_rtp_g711().getValue(), 10);
    EXPECT_EQ(resources.get_modem().getValue(), 2);
    EXPECT_EQ(resources.get_mcc_data().getValue(), 3);
    EXPECT_TRUE(bool(resources.get_mux()));
    for (const ASN1::INTEGER* zero :
         {&resources.get_rtp_g729(), &resources.get_rtp_g723(), &resources.get_rtp_g711mcc(), &resources.get_mcc_bri(),
          &resources.get_mcc_trans(), &resources.get_t38_instances(), &resources.get_digital_modems(),
          &resources.get_lin16(), &resources.get_boardMajor(), &resources.get_boardMinor(), &resources.get_universal()})
        EXPECT_EQ(zero->getValue(), 0);
    EXPECT_FALSE(resources.drvVersion_isPresent());
    EXPECT_TRUE(resources.get_echoBus().empty());
    EXPECT_TRUE(resources.get_mixer().empty());
}

TEST_F(SlotsTest, SendsTheResourcesOnSighup)
{
    Startup::updateResources = 1;
    Startup::CheckUpdateResources();
    EXPECT_EQ(received(), Strings{"signal query"});
    EXPECT_NE(log.text().find("update hardware resources\n"), std::string::npos) << log.text();
}

// Another service's trunk status reaches every factory before the
// controller; its other signals do not.
TEST_F(SlotsTest, PassesTrunkStatusToTheFactories)
{
    RefusingFactory newer(journal);
    LGCP::Signal status;
    ACP::TrunkStatus& trunk = status.select_trunkStatus();
    trunk.set_trunk(2);
    trunk.set_state(ACP::TrunkState::lossCarrier);
    watcher.SendSignal(status);
    LGCP::Signal abort;
    abort.select_abort(1);
    watcher.SendSignal(abort);
    EXPECT_EQ(takeJournal(), Strings{"Test SelfSignal trunkStatus"});
    EXPECT_EQ(received(), (Strings{"signal trunkStatus", "signal abort"}));
}

// Losing the controller destroys every slot, in creation order, waits a
// second, and deletes what is still pending without an answer.
TEST_F(SlotsTest, LosingTheControllerDestroysEverySlot)
{
    exchange({"slot 1 create test 10 11"});
    factory.behaviour.atOnce = false;
    exchange({"slot 2 create test 20 21", "slot 3 create test 30 31", "slot 1 connect 2", "seq 5 slot 3 destroy"});
    takeJournal();
    // Slot 3's release is pending: it is still its factory's.
    ASSERT_EQ(factory.slots().size(), 3u);

    loseController();
    EXPECT_EQ(takeJournal(), (Strings{"02 GetConnectionPriority", "01 GetConnectionPriority",
                                      "01 IHwDisconnectTransmitter 02", "02 IOnInputRelease", "01 IOnOutputRelease",
                                      "01 IBeforeDestroy", "02 IBeforeDestroy", "Test IForceDelete 02",
                                      "Test IForceDelete 03"}));
    EXPECT_EQ(pauses(), std::vector<unsigned>{Slots::releasePause});
    EXPECT_TRUE(Slots::instance().live().empty());
    for (unsigned number : {1u, 2u, 3u})
        EXPECT_EQ(slot(number), nullptr) << number;
    // The slots deleted with their release pending have left their factory.
    EXPECT_TRUE(factory.slots().empty());
    EXPECT_EQ(errors.text().find("internal error"), std::string::npos) << errors.text();
}

// A pending release that ends while the process waits deletes its slot
// there and then; the slot is not deleted a second time after the wait.
TEST_F(SlotsTest, AReleaseEndingDuringTheWaitDeletesItsSlotOnce)
{
    factory.behaviour.atOnce = false;
    exchange({"slot 2 create test 20 21", "slot 3 create test 30 31"});
    static Slot* ending;
    ending = slot(3);
    Slots::instance().SetPause([](unsigned) { ending->on_release(); });
    loseController();
    Slots::instance().SetPause(&notePause);
    EXPECT_TRUE(Slots::instance().live().empty());
    EXPECT_EQ(slot(2), nullptr);
    EXPECT_EQ(slot(3), nullptr);
    EXPECT_TRUE(factory.slots().empty());
}

// A slot kind that ends its release from inside its own hook, twice over,
// and notes when it is deleted.
class SelfEndingSlot : public TestSlot {
public:
    using TestSlot::TestSlot;
    ~SelfEndingSlot() override { note("deleted"); }
    bool IBeforeDestroy() override
    {
        note("IBeforeDestroy");
        on_release();
        on_release();
        note("hook returns");
        return false;
    }
};

class SelfEndingFactory : public TestFactory {
public:
    using TestFactory::TestFactory;

protected:
    Slot* make(int transmit, int receive) override { return new SelfEndingSlot(transmit, receive, behaviour, journal_); }
};

// The slot is never deleted under its own stack: it leaves the table at once
// and goes on a later run of the loop's deferred calls; the destroy is
// answered once.
TEST_F(SlotsTest, ASlotEndingItsReleaseInItsOwnHookIsDeletedLater)
{
    SelfEndingFactory selfEnding(journal);
    for (const char* destroy : {"seq 1 slot 3 destroy", "seq 2 slot 3 create test 90 91"}) {
        SCOPED_TRACE(destroy);
        exchange({"slot 3 create test 30 31"});
        takeJournal();
        std::string bytes = testsupport::tpkt(testsupport::encode(message(destroy)));
        ASSERT_EQ(::write(controller.lowlevel_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        multiplexer.pass(0);
        Strings journalled = takeJournal();
        ASSERT_GE(journalled.size(), 2u);
        EXPECT_EQ(journalled[0], "03 IBeforeDestroy");
        EXPECT_EQ(journalled[1], "03 hook returns") << "not deleted under its own hook";
        Strings answers = received();
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_NE(answers.front().find("success"), std::string::npos);
        journalled = takeJournal();
        EXPECT_NE(std::find(journalled.begin(), journalled.end(), "03 deleted"), journalled.end());
        // The old slot has left its factory; a replacement is the only one there.
        EXPECT_EQ(selfEnding.slots(), slot(3) ? std::vector<Slot*>{slot(3)} : std::vector<Slot*>{});
    }
    // The factory goes with the test: its last slot goes first.
    command("slot 3 destroy");
}

// A destroy never starts twice: the slot kind's release hook runs once.
TEST_F(SlotsTest, DestroyRefusesASlotWhoseReleaseHasStarted)
{
    factory.behaviour.atOnce = false;
    exchange({"slot 3 create test 30 31", "seq 1 slot 3 destroy"});
    takeJournal();
    EXPECT_FALSE(Slots::instance().Destroy(slot(3)));
    EXPECT_EQ(takeJournal(), Strings{});
    EXPECT_NE(errors.text().find("slots: destroy of 03:test refused"), std::string::npos) << errors.text();
    slot(3)->on_release();
    EXPECT_EQ(received(), Strings{"seq 1 slot 3 success"});
}

// The wait is for pending releases only: a peer that connects and leaves in a
// loop must not stall the loop a second each time.
TEST_F(SlotsTest, LosingTheControllerWaitsOnlyForPendingReleases)
{
    exchange({"slot 1 create test 10 11"});
    loseController();
    EXPECT_TRUE(pauses().empty());
    EXPECT_EQ(slot(1), nullptr);
}

// What a waiting slot leaves for the test to set off: the other end of its
// pipe and its children, which go with the test however it ends.
struct Waits {
    Fd writeEnd;
    std::vector<pid_t> children;

    Waits() = default;
    Waits(const Waits&) = delete;
    Waits& operator=(const Waits&) = delete;
    ~Waits()
    {
        for (pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
};

// A child that waits for its end. It holds none of the test's descriptors
// (the controller's socket among them) once this returns, and dies with the
// test.
pid_t spawnIdleChild()
{
    int closed[2];
    EXPECT_EQ(pipe(closed), 0);
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        closefrom(0);
        pause();
        _exit(0);
    }
    // The end of file comes once the child has closed its copy too.
    ::close(closed[1]);
    char octet;
    ssize_t count;
    while ((count = ::read(closed[0], &octet, 1)) < 0 && errno == EINTR) {
    }
    EXPECT_EQ(count, 0);
    ::close(closed[0]);
    return child;
}

// A slot kind whose release waits on a timer, a descriptor and a child.
class WaitingSlot : public TestSlot {
public:
    WaitingSlot(int transmit, int receive, Behaviour behaviour, Strings& journal, Waits& waits)
        : TestSlot(transmit, receive, behaviour, journal), waits_(waits)
    {
    }

    bool IBeforeDestroy() override
    {
        note("IBeforeDestroy");
        timer_.set(500, &WaitingSlot::OnTimer, this);
        waits_.children.push_back(spawnIdleChild());
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            Fd readEnd(ends[0]);
            waits_.writeEnd = Fd(ends[1]);
            event_.Bind("WaitingSlot::OnReadable", &WaitingSlot::OnReadable, this);
            event_.Schedule(readEnd, POLLIN);
        }
        wait_.Bind(this, &WaitingSlot::OnExit);
        wait_.Attach(waits_.children.back());
        return false;
    }

private:
    void OnTimer()
    {
        note("timer");
        on_release();
    }
    void OnReadable(int, short revents)
    {
        if (revents & POLLIN)
            note("readable");
    }
    void OnExit(int) { note("exit"); }

    Waits& waits_;
    Timer timer_;
    Event event_;
    ChildWait wait_;
};

class WaitingFactory : public TestFactory {
public:
    WaitingFactory(Strings& journal, Waits& waits) : TestFactory(journal), waits_(waits) {}

protected:
    Slot* make(int transmit, int receive) override
    {
        return new WaitingSlot(transmit, receive, behaviour, journal_, waits_);
    }

private:
    Waits& waits_;
};

// The slot's timer, descriptor and child wait go with it: nothing calls into
// a slot that the lost-controller handling deleted with its release pending.
// Child waiting, for one test however it ends.
struct ChildWaiting {
    ChildWaiting() { ChildWait::Activate(); }
    ~ChildWaiting() { ChildWait::Deactivate(); }
};

TEST(SlotTable, NothingCallsASlotDeletedWithItsReleasePending)
{
    Mux::ManualClock clock;
    ChildWaiting childWaiting;
    Waits waits;
    {
        SlotsFixture table;
        WaitingFactory waiting(table.journal, waits);

        // While the slot lives, its timer ends the release and answers the destroy.
        table.command("slot 3 create test 30 31");
        EXPECT_EQ(table.command("seq 1 slot 3 destroy"), Strings{});
        clock.advance(500);
        EXPECT_EQ(table.received(), Strings{"seq 1 slot 3 success"});
        EXPECT_EQ(table.takeJournal(), (Strings{"Test INewSlot", "03 IAfterCreate", "03 IBeforeDestroy", "03 timer"}));

        table.command("slot 4 create test 40 41");
        table.loseController();
        ASSERT_EQ(table.slot(4), nullptr);
        EXPECT_TRUE(waiting.slots().empty());
        EXPECT_EQ(table.takeJournal(),
                  (Strings{"Test INewSlot", "04 IAfterCreate", "04 IBeforeDestroy", "Test IForceDelete 04"}));

        // Everything the slot waited for happens now. Its end of the socket
        // went with it, so the octet finds no reader.
        errno = 0;
        EXPECT_EQ(::send(waits.writeEnd.lowlevel_fd(), "x", 1, MSG_NOSIGNAL), -1);
        EXPECT_EQ(errno, EPIPE);
        pid_t child = waits.children.back();
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        clock.advance(1000);
        for (int i = 0; i < 500 && ::kill(child, 0) == 0; ++i) {
            multiplexer.pass(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_NE(::kill(child, 0), 0) << "the child was reaped";
        for (int i = 0; i < 3; ++i)
            multiplexer.pass(0);
        EXPECT_EQ(table.takeJournal(), Strings{});
    }
}

} // namespace
