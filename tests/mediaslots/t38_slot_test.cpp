#include "mediaslots/t38_slot.h"

#include "framework/child_start.h"
#include "framework/child_wait.h"
#include "framework/manual_clock.h"
#include "messages/term.h"
#include "tests/framework/loop_support.h"
#include "tests/mediaslots/media_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace mediatest;

struct Create {
    std::string dhost = "10.0.0.2";
    int dport = 5000;
    int sport = 6000;
    std::vector<std::string> args;
};

LGCP::Command createT38(const Create& create)
{
    LGCP::Command command;
    LGCP::T38Soft& t38 = command.select_create().select_t38soft();
    t38.set_dhost().set_iaddr(create.dhost);
    t38.set_dhost().set_port(unsigned(create.dport));
    t38.set_shost().set_iaddr("192.0.2.7");
    t38.set_shost().set_port(unsigned(create.sport));
    t38.set_rx_packet_size(160);
    t38.set_rx_threshold(2);
    t38.set_tx_threshold(3);
    for (const std::string& arg : create.args)
        t38.set_args().push_back(ASN1::IA5String(arg));
    return command;
}

// The engine's stand-in under a path root of the test's own, and the child
// waits of the loop.
class T38SlotTest : public MediaSlotsTest {
protected:
    T38SlotTest()
    {
        std::filesystem::create_directories(sbin());
        install();
        ChildWait::Activate();
    }
    ~T38SlotTest() override
    {
        // The engine of a slot the test left ends with its destroy here.
        server.Deactivate();
        EXPECT_TRUE(testsupport::reapChildren());
        ChildWait::Deactivate();
    }

    std::string sbin() const { return root.path() + "/usr/local/sbin"; }
    void install() { std::filesystem::copy_file(T38_STANDIN, sbin() + "/t38"); }
    void uninstall() { std::filesystem::remove(sbin() + "/t38"); }

    // The stand-in's record of the run with that pid, once it holds `line`
    // (waited for, within half a minute: a loaded machine may be slow to
    // start the program).
    Strings record(int pid, const std::string& line)
    {
        Strings lines;
        for (int i = 0; i < 3000; ++i) {
            lines.clear();
            std::ifstream in(sbin() + "/t38." + std::to_string(pid) + ".record");
            for (std::string text; std::getline(in, text);)
                lines.push_back(text);
            if (std::find(lines.begin(), lines.end(), line) != lines.end())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    }

    // What comes back until a signal arrives (within half a minute).
    Strings awaitSignal()
    {
        for (int i = 0; i < 3000; ++i) {
            multiplexer.pass(10);
            Strings got = poll();
            if (!got.empty())
                return got;
        }
        return {};
    }

    T38SoftSlot* slot(unsigned number) { return static_cast<T38SoftSlot*>(Slots::instance().Find(number)); }

    testsupport::TempDir root;
    testsupport::ScopedRoot scoped{root.path()};
    T38SoftFactory factory;
};

// The engine gets the transparent channel as its only descriptor besides
// the standard streams, the remote entry and the controller's arguments; a
// destroy ends it with SIGTERM and reports nothing of its end.
TEST_F(T38SlotTest, StartsTheEngineOnTheChannelAndStopsItAtTheDestroy)
{
    Create create;
    create.args = {"--level", "3"};
    EXPECT_EQ(send(1, 1, createT38(create)), (Strings{"seq 1 slot 1 success", "slot 1 signal transmitter active 12288",
                                                      "slot 1 signal receiver active 12288"}));
    EXPECT_EQ(takeMccRequests(),
              (Strings{"MCC_ALLOCATE type=2 packet_size=160 reserved=0 rx_threshold=2 tx_threshold=3 -> 0",
                       "MCC_TIMESLOT -> 12288"}));
    int pid = slot(1)->processId();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(record(pid, "stdin socket"),
              (Strings{"argv[0]=/usr/local/sbin/t38", "argv[1]=--child", "argv[2]=--remote",
                       "argv[3]=10.0.0.2/5000/6000", "argv[4]=--level", "argv[5]=3", "fds 0 1 2", "stdin socket"}));
    EXPECT_EQ(log.text().substr(log.text().find("t38soft: ")), "t38soft: args for run t38 daemon:\n"
                          "t38soft: arg[0]=/usr/local/sbin/t38\n"
                          "t38soft: arg[1]=--child\n"
                          "t38soft: arg[2]=--remote\n"
                          "t38soft: arg[3]=10.0.0.2/5000/6000\n"
                          "t38soft: arg[4]=\"--level\"\n"
                          "t38soft: arg[5]=\"3\"\n"
                          "t38soft: t38 daemon["
                              + std::to_string(pid) + "] successfully started\n");

    // Descriptor 0 is the channel itself, held by the engine alone.
    EXPECT_EQ(mcc.channels(), std::vector<uint32_t>{12288});
    ASSERT_TRUE(mcc.receive(12288, {1, 2, 3, 4, 5}));
    EXPECT_EQ(record(pid, "read 5").back(), "read 5");

    EXPECT_EQ(send(1, 2, slottest::message("slot 1 destroy")), Strings{"seq 2 slot 1 success"});
    EXPECT_EQ(record(pid, "SIGTERM").back(), "SIGTERM");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(poll(), Strings{});
    EXPECT_EQ(log.text().find("terminated"), std::string::npos);
}

// At most 27 of the controller's arguments: the vector holds 32 entries with
// its closing null.
TEST_F(T38SlotTest, CutsTheControllersArgumentsToTwentySeven)
{
    Create create;
    for (int i = 0; i < 30; ++i)
        create.args.push_back("a" + std::to_string(i));
    send(1, 1, createT38(create));
    Strings expected = {"argv[0]=/usr/local/sbin/t38", "argv[1]=--child", "argv[2]=--remote",
                        "argv[3]=10.0.0.2/5000/6000"};
    for (int i = 0; i < 27; ++i)
        expected.push_back("argv[" + std::to_string(4 + i) + "]=a" + std::to_string(i));
    expected.push_back("fds 0 1 2");
    expected.push_back("stdin socket");
    EXPECT_EQ(record(slot(1)->processId(), "stdin socket"), expected);
    EXPECT_NE(log.text().find("t38soft: arg[30]=\"a26\"\n"), std::string::npos);
    EXPECT_EQ(log.text().find("arg[31]"), std::string::npos);
}

// The engine's end is an abort with the raw wait status; the destroy that
// follows has no process to stop.
TEST_F(T38SlotTest, ReportsTheEnginesEndAsAbort)
{
    struct Row {
        const char* arg;  // nullptr: no engine installed
        int status;
        const char* line;
    } rows[] = {
        {"exit=0", 0, "01:t38 soft: t38 daemon terminated with code=0\n"},
        {"exit=3", 768, "01:t38 soft: t38 daemon terminated with code=3\n"},
        {"signal=9", 9, "01:t38 soft: t38 daemon terminated by signal=9\n"},
        {nullptr, 60672, "01:t38 soft: t38 daemon terminated with code=237\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        if (!row.arg)
            uninstall();
        Create create;
        if (row.arg)
            create.args = {row.arg};
        // An engine that ends at once may end while the create's answers are
        // still being collected: its abort then comes with them.
        Strings got = send(1, 1, createT38(create));
        ASSERT_GE(got.size(), 3u);
        Strings end(got.begin() + 3, got.end());
        if (end.empty())
            end = awaitSignal();
        EXPECT_EQ(end, Strings{"slot 1 signal abort " + std::to_string(row.status)});
        EXPECT_NE(log.text().find(row.line), std::string::npos) << log.text();
        EXPECT_EQ(slot(1)->processId(), -1);
        EXPECT_EQ(send(1, 2, slottest::message("slot 1 destroy")), Strings{"seq 2 slot 1 success"});
    }
}

// A remote entry that does not fit its 64 octets refuses the create before
// the channel is touched; allocation failures decline with their lines.
TEST_F(T38SlotTest, DeclinesWhatItCannotStart)
{
    Create create;
    create.dhost = std::string(64 - 10, '1');
    EXPECT_EQ(send(1, 1, createT38(create)), Strings{"seq 1 slot 1 error insufficientResources"});
    EXPECT_NE(errors.text().find("t38soft: remote address does not fit the engine's command line: "),
              std::string::npos);
    EXPECT_EQ(takeMccRequests(), Strings{});
    // 63 octets fit.
    create.dhost = std::string(63 - 10, '1');
    EXPECT_EQ(send(1, 2, createT38(create)).size(), 3u);
    int pid = slot(1)->processId();
    EXPECT_EQ(record(pid, "stdin socket")[3], "argv[3]=" + create.dhost + "/5000/6000");
    send(1, 3, slottest::message("slot 1 destroy"));
    // The engine holds the channel until it has ended.
    record(pid, "SIGTERM");
    for (int i = 0; i < 500 && mcc.openFiles() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(mcc.openFiles(), 0u);

    struct Row {
        int request;  // 0: the open fails
        const char* line;
    } rows[] = {
        {0, "t38soft: T38SoftFactory::INewSlot - FAIL to open </dev/mcc/ctl> [2]\n"},
        {int(MCC_ALLOCATE), "t38soft: T38SoftFactory::INewSlot - FAIL to ioctl MCC_ALLOCATE [28]\n"},
        {int(MCC_TIMESLOT), "t38soft: T38SoftFactory::INewSlot - FAIL to ioctl MCC_TIMESLOT [28]\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        if (row.request)
            mcc.failRequest(Board::RequestNumber(unsigned(row.request)), ENOSPC);
        else
            mcc.setAbsent(true);
        EXPECT_EQ(send(1, 4, createT38(Create{})), Strings{"seq 4 slot 1 error insufficientResources"});
        EXPECT_NE(errors.text().find(row.line), std::string::npos) << errors.text();
        mcc.clearFaults();
        mcc.setAbsent(false);
        EXPECT_EQ(mcc.openFiles(), 0u);
    }
}

// The engine tells the instances; the query waits for its answer.
TEST_F(T38SlotTest, ReportsTheInstancesTheEngineTells)
{
    struct Row {
        const char* output;  // nullptr: no engine installed
        const char* delay;
        int instances;
        bool detected;
    } rows[] = {
        {"12\n", nullptr, 12, true},
        {"5 instances\nmore\n", nullptr, 5, true},
        {"none\n", nullptr, 0, true},
        {"", nullptr, 0, false},
        {"3\n", "200", 3, true},
        {nullptr, nullptr, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output ? row.output : "no engine");
        std::filesystem::remove(sbin() + "/t38.delay");
        if (row.output)
            root.write("usr/local/sbin/t38.instances", row.output);
        else
            uninstall();
        if (row.delay)
            root.write("usr/local/sbin/t38.delay", row.delay);
        testsupport::Capture rowLog{std::clog};
        // A loaded machine may be slow to start the stand-in.
        factory.setQueryWait(30000);
        auto start = std::chrono::steady_clock::now();
        LGCP::Resources resources;
        factory.Query(resources);
        if (row.delay) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
        }
        EXPECT_EQ(resources.get_t38_instances().getValue(), row.instances);
        EXPECT_EQ(rowLog.text(), row.detected ? "" : "t38: can't detect T38 resources\n");
    }

    // Through the controller's query, whose report waits for the engine.
    install();
    root.write("usr/local/sbin/t38.instances", "4\n");
    EXPECT_EQ(texts(command("seq 9 query")), (Strings{"seq 9 success", "signal query t38 4 mcc 3 0 0"}));
}

// An engine that never answers holds the loop for the query's bound only: it
// is killed and reaped, and the answer is as when it is missing.
TEST_F(T38SlotTest, AnEngineThatNeverAnswersIsKilledAfterTheQuerysBound)
{
    root.write("usr/local/sbin/t38.instances", "12\n");
    root.write("usr/local/sbin/t38.delay", "60000");
    testsupport::Capture queryLog{std::clog};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(texts(command("seq 9 query")), (Strings{"seq 9 success", "signal query t38 0 mcc 3 0 0"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(queryLog.text(), "t38: no answer within 500 ms, killed\nt38: can't detect T38 resources\n");
    EXPECT_EQ(testsupport::running(sbin() + "/t38"), std::vector<int>{});
}

// An engine deaf to the destroy's SIGTERM gets SIGKILL when its grace period
// is over, although its slot went at once.
TEST_F(T38SlotTest, AnEngineDeafToTheDestroyIsKilledAfterItsGracePeriod)
{
    Mux::ManualClock clock;
    Create create;
    create.args = {"deaf"};
    send(1, 1, createT38(create));
    int pid = slot(1)->processId();
    ASSERT_EQ(record(pid, "deaf").back(), "deaf");
    EXPECT_EQ(send(1, 2, slottest::message("slot 1 destroy")), Strings{"seq 2 slot 1 success"});
    EXPECT_EQ(slot(1), nullptr);
    clock.advance(T38SoftSlot::stopGrace - 1);
    poll();
    EXPECT_EQ(testsupport::running(sbin() + "/t38"), std::vector<int>{pid});
    clock.advance(1);
    for (int i = 0; i < 3000 && Child::stopping() != 0; ++i)
        multiplexer.pass(10);
    EXPECT_EQ(testsupport::running(sbin() + "/t38"), std::vector<int>{});
    EXPECT_EQ(Child::stopping(), 0u);
    EXPECT_EQ(poll(), Strings{}) << "the slot is gone: nothing is reported";
}

} // namespace
