// The programs the real kelvord runs (the T.38 engine and the PPP daemon, as
// stand-ins under its root): none of them outlives its slot or the gateway,
// whatever signals it ignores and however fast the controller destroys it.

#include "messages/term.h"
#include "tests/daemon/kelvord_support.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef T38_STANDIN
#error "T38_STANDIN names the T.38 engine's stand-in"
#endif
#ifndef PPPD_STANDIN
#error "PPPD_STANDIN names the PPP daemon's stand-in"
#endif

namespace {

using namespace kelvordtest;

LGCP::Message createT38(unsigned seq, unsigned slot, const Strings& args = {})
{
    LGCP::Message message;
    LGCP::T38Soft& t38 = t38Create(message, seq, slot);
    for (const std::string& arg : args)
        t38.set_args().push_back(ASN1::IA5String(arg));
    return message;
}

LGCP::Message destroy(unsigned seq, unsigned slot)
{
    LGCP::Message message;
    command(message, seq, slot).select_destroy();
    return message;
}

// The gateway with both stand-ins copied under its root, so that their
// processes are told apart from those of tests running beside it.
class ChildPrograms : public ::testing::Test {
protected:
    ChildPrograms()
    {
        std::filesystem::create_directories(gateway.path("usr/local/sbin"));
        std::filesystem::copy_file(T38_STANDIN, t38());
        std::filesystem::copy_file(PPPD_STANDIN, pppd());
    }
    ~ChildPrograms() override
    {
        ::unsetenv("PPPD_STANDIN_MODE");
        for (const std::string& program : {t38(), pppd()})
            for (int pid : testsupport::running(program))
                ::kill(pid, SIGKILL);
    }
    std::string t38() const { return gateway.path("usr/local/sbin/t38"); }
    std::string pppd() const { return gateway.path("usr/local/sbin/pppd"); }

    Kelvord gateway;
};

// Creates and destroys in one write: each destroy's SIGTERM comes while the
// engine is being started, and every engine ends all the same.
TEST_F(ChildPrograms, EveryT38EngineOfCreatesAndDestroysInOneWriteEnds)
{
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    Controller controller(gateway.port);
    std::string bytes;
    for (unsigned slot = 1; slot <= 200; ++slot) {
        bytes += testsupport::tpkt(testsupport::encode(createT38(2 * slot - 1, slot)));
        bytes += testsupport::tpkt(testsupport::encode(destroy(2 * slot, slot)));
    }
    ASSERT_EQ(::send(controller.socket.lowlevel_fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    Strings answers = controller.receive(400, 60000);
    ASSERT_EQ(answers.size(), 400u);
    // Engines hold their channels until they end: a create may find every
    // channel of the board taken meanwhile.
    size_t started = 0;
    for (unsigned slot = 1; slot <= 200; ++slot)
        if (std::find(answers.begin(), answers.end(),
                      "seq " + std::to_string(2 * slot - 1) + " slot " + std::to_string(slot) + " success") !=
            answers.end())
            ++started;
    EXPECT_GE(started, 100u);
    EXPECT_TRUE(eventually([&] { return testsupport::running(t38()).empty(); }, 30000))
        << testsupport::running(t38()).size() << " of " << started << " engines run on";
}

struct Ending {
    const char* name;
    int signal;  // to the gateway; 0: the controller destroys the slots
};

// Programs deaf to SIGTERM and SIGHUP end with their slots, with the
// gateway's orderly stop and with a gateway killed outright.
TEST_F(ChildPrograms, DeafProgramsEndWithTheirSlotsAndTheGateway)
{
    const Ending endings[] = {{"destroy", 0}, {"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};
    ::setenv("PPPD_STANDIN_MODE", "deaf", 1);
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        // Left by the gateway before, which may not have ended in order.
        std::filesystem::remove(gateway.path("var/run/board-sim"));
        gateway.start();
        ASSERT_TRUE(gateway.ready()) << gateway.err();
        {
            Controller controller(gateway.port);
            controller.send(createT38(1, 1, {"deaf"}));
            LGCP::Message modem;
            TERM::ModemParams& params = command(modem, 2, 2).select_create().select_modem();
            params.set_cid("100");
            params.set_cdid("200");
            controller.send(modem);
            LGCP::Message trunk;
            LGCP::TrunkParams& timeslot = command(trunk, 3, 3).select_create().select_trunk();
            timeslot.set_trunk(0);
            timeslot.set_timeslot(5);
            controller.send(trunk);
            LGCP::Message connect;
            command(connect, 4, 2).select_connect(3);
            controller.send(connect);
            EXPECT_EQ(controller.receive(4, 10000), (Strings{"seq 1 slot 1 success", "seq 2 slot 2 success",
                                                             "seq 3 slot 3 success", "seq 4 slot 2 success"}));
            ASSERT_TRUE(eventually([&] { return testsupport::running(t38()).size() == 1 && testsupport::running(pppd()).size() == 1; }, 30000))
                << gateway.err();
            // Started and deaf: the stand-in has set its signals up.
            ASSERT_TRUE(eventually([&] {
                for (const auto& entry : std::filesystem::directory_iterator(gateway.path("usr/local/sbin")))
                    if (entry.path().extension() == ".record" && readFile(entry.path()).find("deaf\n") != std::string::npos)
                        return true;
                return false;
            }, 30000));

            if (ending.signal == 0) {
                controller.send(destroy(5, 1));
                controller.send(destroy(6, 2));
                // The modem slot waits for its pppd: 5000 ms, then SIGKILL.
                EXPECT_EQ(controller.receive(2, 30000), (Strings{"seq 5 slot 1 success", "seq 6 slot 2 success"}));
            } else {
                ::kill(gateway.pid, ending.signal);
                int status = gateway.exitStatus(30000);
                EXPECT_EQ(status, ending.signal == SIGTERM ? 0 : -1);
            }
        }
        EXPECT_TRUE(eventually([&] { return testsupport::running(t38()).empty() && testsupport::running(pppd()).empty(); }, 30000))
            << testsupport::running(t38()).size() << " engine(s), " << testsupport::running(pppd()).size() << " pppd(s) run on";
        if (gateway.pid > 0) {
            ::kill(gateway.pid, SIGKILL);
            gateway.exitStatus(30000);
        }
        for (const auto& entry : std::filesystem::directory_iterator(gateway.path("usr/local/sbin")))
            if (entry.path().extension() == ".record")
                std::filesystem::remove(entry.path());
    }
}

} // namespace
