// The real kelvord binary, started on a free loopback port with a root
// directory of its own; the test is its controller.

#include "framework/fd.h"
#include "messages/hsp.h"
#include "messages/term.h"
#include "tests/daemon/kelvord_support.h"
#include "tests/core/controller_support.h"
#include "tests/framework/test_support.h"
#include "tests/monitoring/snmp_agent_standin.h"
#include "tests/monitoring/snmp_agent_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef KELVORD_BINARY
#error "KELVORD_BINARY names the daemon under test"
#endif

namespace {

using namespace kelvordtest;

// The build's tag at `at` in `text`: "T", six digits, "-", four digits.
bool tagAt(const std::string& text, size_t at)
{
    const std::string shape = "T000000-0000";
    if (text.size() < at + shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        char c = text[at + i];
        if (shape[i] == '0' ? (c < '0' || c > '9') : c != shape[i])
            return false;
    }
    return true;
}

TEST(Kelvord, AnswersAControllerOverTcpAndStopsInOrderOnSigterm)
{
    Kelvord gateway;
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    std::string pid = readFile(gateway.path("var/run/server.pid"));
    EXPECT_EQ(pid, std::to_string(gateway.pid));
    std::string out = gateway.out();
    EXPECT_EQ(out.rfind("Starting server [", 0), 0u) << out;
    EXPECT_TRUE(tagAt(out, 17)) << out;
    EXPECT_EQ(out.substr(29), "], port=" + std::to_string(gateway.port) + "\n");

    Controller controller(gateway.port);
    ASSERT_TRUE(controller.connected);
    EXPECT_EQ(controller.exchange({"ping", "seq 5 ping", "seq 6 slot 2 ping"}, 3),
              (Strings{"success", "seq 5 success", "seq 6 slot 2 success"}));
    // No answer to the undecodable frame: the next answer is the next message's.
    EXPECT_EQ(controller.exchange({"bytes 80 FF", "seq 7 success", "seq 8 slot 1024 ping", "seq 9 slot 3 query"}, 3),
              (Strings{"seq 7 error unexpectedMsgType", "seq 8 error invalidSlot",
                       "seq 9 slot 3 error unexpectedMsgType"}));
    EXPECT_NE(gateway.err().find("receive fail: decode error!\n msg: 80 FF \n"), std::string::npos) << gateway.err();

    ASSERT_EQ(::kill(gateway.pid, SIGTERM), 0);
    EXPECT_EQ(gateway.exitStatus(), 0);
    EXPECT_TRUE(controller.closed());
    EXPECT_FALSE(std::filesystem::exists(gateway.path("var/run/server.pid")));
}

TEST(Kelvord, StopsOnSigintToo)
{
    Kelvord gateway;
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    ASSERT_EQ(::kill(gateway.pid, SIGINT), 0);
    EXPECT_EQ(gateway.exitStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(gateway.path("var/run/server.pid")));
}

TEST(Kelvord, RefusesASecondControllerWhileTheFirstIsAlive)
{
    Kelvord gateway;
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    Controller first(gateway.port);
    EXPECT_EQ(first.exchange({"seq 1 ping"}, 1), Strings{"seq 1 success"});

    Controller second(gateway.port);
    EXPECT_TRUE(second.closed());
    EXPECT_EQ(first.exchange({"seq 2 ping"}, 1), Strings{"seq 2 success"});
    // The line is read from the gateway's error pipe, which a loaded machine may deliver late.
    EXPECT_TRUE(eventually([&] { return gateway.err().find("refuse connection from 127.0.0.1:") != std::string::npos; }))
        << gateway.err();

    // Once the first has gone, the next one is taken (a loaded machine may
    // take its time over each try).
    first.socket.close();
    EXPECT_TRUE(eventually(
        [&] {
            Controller next(gateway.port);
            next.send({"seq 3 ping"});
            return next.receive(1, 1000) == Strings{"seq 3 success"};
        },
        10000))
        << gateway.err();
}

TEST(Kelvord, TakesOnlyTheControllerAddressesTheConfigurationAllows)
{
    Kelvord gateway("allow = 127.0.0.2\n");
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    Controller stranger(gateway.port, "127.0.0.1");
    EXPECT_TRUE(stranger.closed());
    Controller allowed(gateway.port, "127.0.0.2");
    EXPECT_EQ(allowed.exchange({"seq 1 ping"}, 1), Strings{"seq 1 success"});
}

// Access settings that are there but do not hold stop the start rather than
// letting every controller in on every address.
TEST(Kelvord, RefusesToStartOnAccessSettingsThatAreNotValid)
{
    const char* settings[] = {
        "allow = 127.0.0.300\n",
        "allow = 127.0.0.1:4000\n",
        "bind = 127.0.0.2\n",
        "[controller]\nbind = 127.0.0.2\n",
        "bind = localhost\n",
    };
    for (const char* setting : settings) {
        SCOPED_TRACE(setting);
        Kelvord gateway(setting);
        gateway.start();
        EXPECT_EQ(gateway.exitStatus(), 1);
        EXPECT_NE(gateway.err().find("\" are not valid: not starting.\n"), std::string::npos) << gateway.err();
        EXPECT_FALSE(std::filesystem::exists(gateway.path("var/run/server.pid")));
        EXPECT_FALSE(std::filesystem::exists(gateway.path("var/run/board-sim")));
        EXPECT_FALSE(Controller(gateway.port).connected);
    }
}

// One gateway per root: the second finds the pid file locked, and leaves the
// first alone (its pid file, its board, its controller).
TEST(Kelvord, ASecondGatewayOnTheSameRootRefusesToStart)
{
    Kelvord gateway;
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    Controller controller(gateway.port);
    EXPECT_EQ(controller.exchange({"seq 1 ping"}, 1), Strings{"seq 1 success"});

    const std::string board = gateway.path("var/run/board-sim");
    const auto boardSocket = std::filesystem::status(board);
    pid_t first = gateway.pid;
    gateway.pid = -1;
    gateway.start();
    EXPECT_EQ(gateway.exitStatus(), 1);
    EXPECT_NE(gateway.err().find("/var/run/server.pid\" is locked): not starting.\n"), std::string::npos)
        << gateway.err();
    EXPECT_EQ(gateway.out(), "");

    gateway.pid = first;
    EXPECT_EQ(readFile(gateway.path("var/run/server.pid")), std::to_string(first));
    EXPECT_EQ(std::filesystem::status(board).type(), boardSocket.type());
    EXPECT_EQ(controller.exchange({"seq 2 ping"}, 1), Strings{"seq 2 success"});
}

TEST(Kelvord, WritesTheStatusReportOnSigusr2AndLogsSighup)
{
    Kelvord gateway;
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    std::string report = gateway.path("var/log/server-status");
    // An answer shows the loop running with every descriptor registered.
    Controller controller(gateway.port);
    EXPECT_EQ(controller.exchange({"ping"}, 1), Strings{"success"});

    ASSERT_EQ(::kill(gateway.pid, SIGUSR2), 0);
    ASSERT_TRUE(eventually([&] { return readFile(report).find("+\n\n") != std::string::npos; })) << readFile(report);
    std::string text = readFile(report);
    EXPECT_EQ(text.rfind("server status information.\nversion : ", 0), 0u) << text;
    EXPECT_TRUE(tagAt(text, 37)) << text;
    EXPECT_EQ(text.substr(49, 51), "\ndpc transition measurement (min/max/cur/counter): ") << text;
    EXPECT_NE(text.find("AcceptorNet::OnSocketEvent"), std::string::npos) << text;

    ASSERT_EQ(::kill(gateway.pid, SIGHUP), 0);
    EXPECT_TRUE(eventually([&] { return gateway.err().find("update hardware resources\n") != std::string::npos; }))
        << gateway.err();
    // The controller is sent the fresh resources.
    auto queries = [&] { return std::count(controller.signals.begin(), controller.signals.end(), "signal query"); };
    EXPECT_TRUE(eventually([&] {
        controller.receive(1, 10);
        return queries() == 1;
    })) << ::testing::PrintToString(controller.signals);
    // Still serving, with the slot table among the services.
    EXPECT_EQ(controller.exchange({"seq 2 ping", "seq 3 query", "seq 4 slot 9 destroy"}, 3),
              (Strings{"seq 2 success", "seq 3 success", "seq 4 slot 9 error slotNotExists"}));
    EXPECT_EQ(queries(), 2);
}

TEST(Kelvord, RunsAsADaemonWithItsPidFile)
{
    Kelvord gateway;
    pid_t daemon = gateway.startDaemon();
    ASSERT_GT(daemon, 0);

    Controller controller(gateway.port);
    EXPECT_EQ(controller.exchange({"seq 1 ping"}, 1), Strings{"seq 1 success"});
    EXPECT_TRUE(gateway.stopDaemon(daemon));
}

TEST(Kelvord, HandlesItsCommandLine)
{
    const std::string usage = "Usage:\n kelvord -Dh\n";
    struct Row {
        Strings args;
        int status;
        std::string out;
    } rows[] = {
        {{"--help"}, 0, usage},
        {{"-h", "--bogus"}, 0, usage},
        {{"--version"}, 2, "server version: T"},
        {{"--version", "--port", "5000", "--disable-clock"}, 2, "server version: T"},
        {{"--bogus"}, 2, usage},
        {{"-x"}, 2, usage},
        {{"--port"}, 2, usage},
        {{"--port", "http"}, 2, usage},
        {{"--port", "65536"}, 2, usage},
        {{"stray"}, 2, usage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0]);
        Kelvord gateway;
        Strings args{KELVORD_BINARY};
        args.insert(args.end(), row.args.begin(), row.args.end());
        gateway.spawn(args);
        EXPECT_EQ(gateway.exitStatus(), row.status);
        EXPECT_EQ(gateway.out().rfind(row.out, 0), 0u) << gateway.out();
        // Nothing was started.
        EXPECT_FALSE(std::filesystem::exists(gateway.path("var/run/server.pid")));
        EXPECT_FALSE(std::filesystem::exists(gateway.path("var/run/board-sim")));
    }
}

// The board's services are bound: the E1 trunks report at the connect, and
// so does the monitoring service the power status (twice, as its check at
// the connect finds a new one), the bus test answers, and --disable-clock has
// reached the bus clock service.
TEST(Kelvord, ServesTheBoardWithTheBusClockDisabled)
{
    Kelvord gateway;
    gateway.start({"--disable-clock"});
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    Controller controller(gateway.port);
    LGCP::Message message;
    message.set_seq(1);
    LGCP::ClockCfg& cfg = message.set_pdu().select_command().select_clockCfg();
    cfg.set_clkSel0(LGCP::ClkSel0::internal);
    controller.send(message);
    EXPECT_EQ(controller.receive(1), Strings{"seq 1 error unsupported"});
    Strings atConnect(4, "signal trunkStatus");
    atConnect.insert(atConnect.end(), 2, "signal power");
    EXPECT_EQ(controller.signals, atConnect);

    LGCP::BpcTestParams& test = message.set_pdu().select_command().select_testBpc();
    test.set_mode().select_disconnect();
    test.set_timeslot_length(3);
    message.set_seq(2);
    controller.send(message);
    EXPECT_EQ(controller.receive(1), Strings{"seq 2 success"});
    EXPECT_NE(gateway.err().find("clock control disabled.\n"), std::string::npos) << gateway.err();
    EXPECT_EQ(gateway.err().find("clkctl"), std::string::npos) << gateway.err();
}

TEST(Kelvord, ListensOnThePortOfTheShortOption)
{
    Kelvord gateway;
    gateway.spawn({KELVORD_BINARY, "-p", std::to_string(gateway.port)});
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    Controller controller(gateway.port);
    EXPECT_EQ(controller.exchange({"ping"}, 1), Strings{"success"});
}

// The controller's first real work: a trunk timeslot carried onto the shared
// bus through the switch, and what the board shows at every step.
TEST(Kelvord, ConnectsATrunkTimeslotToASharedBusChannelThroughTheSwitch)
{
    Kelvord gateway;
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    Controller controller(gateway.port);

    LGCP::Message trunk;
    LGCP::TrunkParams& timeslot = command(trunk, 1, 1).select_create().select_trunk();
    timeslot.set_trunk(0);
    timeslot.set_timeslot(5);
    controller.send(trunk);
    LGCP::Message map;
    LGCP::SharedChannel& receiver = command(map, 2, 2).select_create().select_map().set_receiver();
    receiver.set_bus(2);
    receiver.set_channel(0);
    controller.send(map);
    EXPECT_EQ(controller.receive(2), (Strings{"seq 1 slot 1 success", "seq 2 slot 2 success"}));

    // The outside drives an octet on the trunk timeslot (switch channel 5);
    // the bus timeslot 8448 carries it once the slots are connected.
    EXPECT_EQ(board(gateway, "drive 5 90"), "");
    EXPECT_EQ(board(gateway, "mux 8448"), "output 8448: disabled, carries 0xFF\n");
    LGCP::Message connect;
    command(connect, 3, 1).select_connect(2);
    controller.send(connect);
    EXPECT_EQ(controller.receive(1), Strings{"seq 3 slot 1 success"});
    EXPECT_EQ(board(gateway, "mux 8448"), "output 8448: connected to 5, carries 0x5A\n");

    EXPECT_EQ(controller.exchange({"seq 4 slot 2 disconnect"}, 1), Strings{"seq 4 slot 2 success"});
    EXPECT_EQ(board(gateway, "mux 8448"), "output 8448: constant 0xD5, carries 0xD5\n");
    EXPECT_EQ(controller.exchange({"seq 5 slot 2 destroy"}, 1), Strings{"seq 5 slot 2 success"});
    EXPECT_EQ(board(gateway, "mux 8448"), "output 8448: disabled, carries 0xFF\n");

    // An external number whose channel the switch cannot address: no slot.
    LGCP::Message ext;
    LGCP::ExtParams& numbers = command(ext, 6, 3).select_create().select_ext();
    numbers.set_transmitter(INT_MAX);
    numbers.set_receiver(0);
    controller.send(ext);
    EXPECT_EQ(controller.receive(1), Strings{"seq 6 slot 3 error insufficientResources"});
    EXPECT_NE(gateway.err().find("ext-slot: no switch channel for transmitter 2147483647, receiver 0\n"),
              std::string::npos)
        << gateway.err();

    EXPECT_EQ(controller.exchange({"seq 7 query"}, 1), Strings{"seq 7 success"});
    auto query = [&] { return std::find(controller.signals.begin(), controller.signals.end(), "signal query"); };
    ASSERT_TRUE(eventually([&] {
        controller.receive(1, 20);
        return query() != controller.signals.end();
    }));

    // The slots' stream signals in their order, among the trunk and power
    // statuses the gateway sends on its own.
    Strings slotSignals;
    for (const std::string& text : controller.signals)
        if (text.find("trunkStatus") == std::string::npos && text != "signal power")
            slotSignals.push_back(text);
    EXPECT_EQ(slotSignals, (Strings{"slot 1 signal transmitter", "slot 1 signal receiver", "slot 2 signal receiver",
                                    "signal query"}));

    // Nothing of these slot kinds counts as a resource; the RTP factory
    // reports the free G.711 channels the simulated voice engine answers.
    LGCP::Message report;
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    const std::string& frame = controller.signalFrames[size_t(query() - controller.signals.begin())];
    ASSERT_TRUE(ASN1::decode(frame.data(), frame.data() + frame.size(), &env, report, true));
    const LGCP::Resources& resources = report.get_pdu().get_signal().get_query();
    EXPECT_TRUE(resources.get_mux());
    EXPECT_EQ(resources.get_echoBus().size(), 0u);
    EXPECT_EQ(resources.get_rtp_g711().getValue(), 60);
    // The raw data channel factory reports the simulated controller's free
    // channels; no T.38 engine is installed under the root.
    EXPECT_EQ(resources.get_mcc_data().getValue(), 128);
    EXPECT_EQ(resources.get_mcc_trans().getValue(), 128);
    EXPECT_EQ(resources.get_t38_instances().getValue(), 0);
    // The simulated modem engine offers four DSP modems.
    EXPECT_EQ(resources.get_modem().getValue(), 4);
}

// The CAS signals among the signals received so far, as "path/timeslot/rx/tx".
Strings casSignals(const Controller& controller)
{
    Strings texts;
    for (const std::string& frame : controller.signalFrames) {
        LGCP::Message message;
        ASN1::CoderEnv env(ASN1::CoderEnv::PER);
        if (!ASN1::decode(frame.data(), frame.data() + frame.size(), &env, message, true) ||
            !message.get_pdu().get_signal().cas_isSelected())
            continue;
        const LGCP::CasSignalling& cas = message.get_pdu().get_signal().get_cas();
        texts.push_back(std::to_string(cas.get_channel().get_path().getValue()) + "/" +
                        std::to_string(cas.get_channel().get_timeslot().getValue()) + "/" +
                        std::to_string(cas.get_rx().getValue()) + "/" + std::to_string(cas.get_tx().getValue()));
    }
    return texts;
}

LGCP::Message casOpen(unsigned seq, int trunk, int timeslot, int bits)
{
    LGCP::Message message;
    message.set_seq(seq);
    LGCP::CasCommand& cas = message.set_pdu().select_command().select_ioctl().select_cas();
    cas.set_channel().set_path(trunk);
    cas.set_channel().set_timeslot(timeslot);
    cas.set_cmd().select_open(bits);
    return message;
}

// The board power-cycled under a running gateway: each front finds its driver
// gone at its next use, opens it anew and gives it what the old one held.
TEST(Kelvord, GoesOnAfterTheBoardPowerCycles)
{
    Kelvord gateway;
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    Controller controller(gateway.port);

    controller.send(casOpen(1, 1, 5, 0x1));
    LGCP::Message trunk;
    LGCP::TrunkParams& timeslot = command(trunk, 2, 1).select_create().select_trunk();
    timeslot.set_trunk(0);
    timeslot.set_timeslot(5);
    controller.send(trunk);
    LGCP::Message map;
    LGCP::SharedChannel& receiver = command(map, 3, 2).select_create().select_map().set_receiver();
    receiver.set_bus(2);
    receiver.set_channel(0);
    controller.send(map);
    LGCP::Message connect;
    command(connect, 4, 1).select_connect(2);
    controller.send(connect);
    EXPECT_EQ(controller.receive(4),
              (Strings{"seq 1 success", "seq 2 slot 1 success", "seq 3 slot 2 success", "seq 4 slot 1 success"}));
    EXPECT_EQ(board(gateway, "drive 5 90"), "");
    EXPECT_EQ(board(gateway, "mux 8448"), "output 8448: connected to 5, carries 0x5A\n");

    EXPECT_EQ(board(gateway, "powercycle"), "");
    EXPECT_EQ(board(gateway, "drive 5 90"), "");
    EXPECT_EQ(board(gateway, "mux 8448"), "output 8448: disabled, carries 0xFF\n");

    // CAS opens again on the trunk where it ran, rather than answering
    // started and then channel failure.
    controller.signalFrames.clear();
    controller.send(casOpen(5, 1, 7, 0x2));
    EXPECT_EQ(controller.receive(1), Strings{"seq 5 success"});
    EXPECT_EQ(casSignals(controller), (Strings{"1/0/0/0", "1/7/0/2"}));

    // The switch: the connection made before is back, and the next one works.
    EXPECT_EQ(controller.exchange({"seq 6 slot 2 disconnect"}, 1), Strings{"seq 6 slot 2 success"});
    EXPECT_EQ(board(gateway, "mux 8448"), "output 8448: constant 0xD5, carries 0xD5\n");
    EXPECT_NE(gateway.err().find("hwMux: device opened again\n"), std::string::npos) << gateway.err();
}

// A stand-in system logger that never reads, its queue filled before the
// gateway starts.
class DeafLogger {
public:
    explicit DeafLogger(const std::string& path)
    {
        socket = Fd(::socket(AF_UNIX, SOCK_DGRAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
        EXPECT_EQ(bind(socket.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        Fd sender(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0));
        EXPECT_EQ(connect(sender.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        while (::send(sender.lowlevel_fd(), "x", 1, 0) == 1)
            ++filled;
    }
    // Everything queued so far, emptied.
    std::string drain()
    {
        std::string text;
        char buffer[65536];
        ssize_t count;
        while ((count = recv(socket.lowlevel_fd(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            text.append(buffer, size_t(count));
        return text;
    }

    Fd socket;
    unsigned filled = 0;
};

unsigned watchdogPings(const Kelvord& gateway)
{
    std::string text = board(gateway, "watchdog");
    size_t at = text.find("pings=");
    return at == std::string::npos ? 0 : unsigned(std::stoul(text.substr(at + 6)));
}

// A logger that never reads and a peer that floods the controller port with
// garbage: the gateway starts as a daemon, answers, and its watchdog goes on.
TEST(Kelvord, ServesThroughADeafLoggerAndAFloodOfGarbage)
{
    Kelvord gateway;
    DeafLogger logger(gateway.path("dev/log"));
    ASSERT_GT(logger.filled, 0u);
    pid_t daemon = gateway.startDaemon();
    ASSERT_GT(daemon, 0);

    Controller controller(gateway.port);
    EXPECT_EQ(controller.exchange({"seq 1 ping"}, 1), Strings{"seq 1 success"});
    const std::string garbage(1 << 20, char(0xFF));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(::send(controller.socket.lowlevel_fd(), garbage.data(), garbage.size(), MSG_NOSIGNAL),
                  ssize_t(garbage.size()));
    // Frames that do not decode, and peers refused while the flood runs.
    controller.send({"bytes FF FF", "bytes 80", "bytes FF FF FF"});
    for (int i = 0; i < 20; ++i)
        Controller refused(gateway.port);
    EXPECT_EQ(controller.exchange({"seq 2 ping"}, 1, 5000), Strings{"seq 2 success"});

    const unsigned pings = watchdogPings(gateway);
    EXPECT_GT(pings, 0u);
    EXPECT_TRUE(eventually([&] { return watchdogPings(gateway) > pings; }, 3000)) << board(gateway, "watchdog");
    EXPECT_EQ(controller.exchange({"seq 3 ping"}, 1), Strings{"seq 3 success"});

    // Once the logger reads again, one record says what it missed.
    logger.drain();
    ASSERT_EQ(::kill(daemon, SIGHUP), 0);
    std::string records;
    EXPECT_TRUE(eventually([&] {
        records += logger.drain();
        return records.find("log records dropped: the system logger did not take them") != std::string::npos;
    })) << records;
    EXPECT_TRUE(gateway.stopDaemon(daemon));
}

// The values an SNMP agent stand-in was pushed by a gateway, as
// "column=value", in the order they came.
struct AgentPushes {
    explicit AgentPushes(testsupport::SnmpAgentStandIn& standIn) : agent(standIn) {}

    void take()
    {
        agent.pump();
        for (const std::string& frame : agent.takeFrames()) {
            MON::Message message;
            if (!testsupport::decodeMon(frame, message) || !message.get_pdu().command_isSelected())
                continue;
            if (const MON::SnmpSetCommands* set = message.get_pdu().get_command().find_snmp_set())
                for (const MON::SnmpSetCommand& c : set->get_commands())
                    if (const MON::IniName* name = c.get_id().find_name())
                        pushed.push_back(std::string(name->get_name()) + "=" + std::string(c.get_value()));
        }
    }

    // Whether `value` comes, within `ms`, after the first `from` values.
    bool seen(const std::string& value, size_t from = 0, int ms = 3000)
    {
        return eventually(
            [&] {
                take();
                return std::find(pushed.begin() + long(std::min(from, pushed.size())), pushed.end(), value) !=
                       pushed.end();
            },
            ms);
    }

    testsupport::SnmpAgentStandIn& agent;
    Strings pushed;
};

// The monitoring service in the running daemon: its agent link connects at
// start-up and takes the full push; the controller's connect brings the
// power status as a signal, a status file and a value pushed to the agent; a
// display is answered and written as its status file.
TEST(Kelvord, MonitorsTheBoardForTheControllerAndTheAgent)
{
    testsupport::SnmpAgentStandIn agent;
    Kelvord gateway("[snmpagent]\nhost = " + agent.host() + "\nname = zelq\n");
    gateway.root.write("proc/voice/version", "voice 2.1.4 build 17\n");
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();

    AgentPushes pushes(agent);
    auto seen = [&](const std::string& value) { return pushes.seen(value); };
    EXPECT_TRUE(seen("driverBuild=2.1.4 [build 17]"));

    Controller controller(gateway.port);
    LGCP::Message message;
    message.set_seq(1);
    LGCP::BoardStatusParams& board =
        message.set_pdu().select_command().select_display().select_board().select_boardStatus();
    board.set_position(2);
    board.set_version(std::vector<char>{'1', '.', '2'});
    board.set_status(LGCP::ExtBoardStatus::ready);
    board.set_type(LGCP::ExtBoardType::fxs);
    controller.send(message);
    EXPECT_EQ(controller.receive(1), Strings{"seq 1 success"});
    EXPECT_TRUE(std::count(controller.signals.begin(), controller.signals.end(), "signal power") >= 1);
    EXPECT_EQ(readFile(gateway.path("var/monitoring/powerstatus")), "3");
    EXPECT_EQ(readFile(gateway.path("var/monitoring/board2")), "3\n1.2\n2\n");
    EXPECT_TRUE(seen("powerStatus=3"));
    EXPECT_TRUE(seen("extBoardStatus=3"));
}

// The SSRC that a gateway process draws for its first RTP session whose
// create gives none: for a plain RTP slot, or for a radio RTP slot.
std::string firstDrawnSsrc(bool radio)
{
    Kelvord gateway;
    gateway.start();
    if (!gateway.ready())
        return "no gateway: " + gateway.err();
    Controller controller(gateway.port);
    LGCP::Message message;
    TERM::RtpParams& rtp = rtpCreate(message, 1, 5).set_codecRTP();
    if (radio)
        rtp.set_radio().set_status().select_zurk().set_flags().set_prio(3);
    controller.send(message);
    const Strings answer = controller.receive(1);
    if (answer != Strings{"seq 1 slot 5 success"})
        return "create answered: " + (answer.empty() ? std::string("nothing") : answer[0]);
    const std::string log = board(gateway, "log rtp 50");
    const size_t begun = log.find("RTP_BEGIN_SESSION");
    const size_t at = log.find("ssrc=", begun);
    if (begun == std::string::npos || at == std::string::npos)
        return "no session begun: " + log;
    return log.substr(at, log.find_first_of(" \n", at) - at);
}

// Two processes started alike start from different SSRCs: the source is
// seeded anew in every process.
TEST(Kelvord, TwoGatewaysDrawDifferentSsrcs)
{
    for (bool radio : {false, true}) {
        SCOPED_TRACE(radio ? "radio RTP slot" : "RTP slot");
        const std::string first = firstDrawnSsrc(radio);
        const std::string second = firstDrawnSsrc(radio);
        ASSERT_EQ(first.rfind("ssrc=", 0), 0u) << first;
        ASSERT_EQ(second.rfind("ssrc=", 0), 0u) << second;
        EXPECT_NE(first, second);
    }
}

// The gateway's own controller status: a controller that shows it as ok in
// a display and then goes away leaves it, in the status file and at the
// agent, as not running (no local controller process) within the period of
// the controller check.
TEST(Kelvord, TheOwnControllerStatusFollowsADisconnect)
{
    testsupport::SnmpAgentStandIn agent;
    Kelvord gateway("[snmpagent]\nhost = " + agent.host() + "\nname = zelq\n");
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();

    AgentPushes pushes(agent);
    // A controller came and went before: the check run on its connect named
    // the gateway's own address (the link "self" leads to the directory of
    // its dotted quad), the one on its disconnect found no controller.
    const std::string selfLink = gateway.path("var/monitoring/controller/self");
    std::string statusFile;
    {
        Controller earlier(gateway.port);
        ASSERT_TRUE(earlier.connected);
        ASSERT_TRUE(eventually([&] { return std::filesystem::is_symlink(selfLink); }));
        statusFile = "var/monitoring/controller/" + std::filesystem::read_symlink(selfLink).filename().string() +
                     "/status";
    }
    ASSERT_TRUE(eventually([&] { return readFile(gateway.path(statusFile)) == "5"; }));
    const std::string own = std::filesystem::read_symlink(selfLink).filename().string();

    auto controller = std::make_unique<Controller>(gateway.port);
    ASSERT_TRUE(controller->connected);

    LGCP::Message message;
    message.set_seq(1);
    LGCP::ControllerInfo& info = message.set_pdu().select_command().select_display().select_controller();
    info.set_host().set_iaddr() = own;
    info.set_host().set_port(0);
    info.set_status(HSP::ControllerStatus::ok);
    controller->send(message);
    EXPECT_EQ(controller->receive(1), Strings{"seq 1 success"});
    EXPECT_EQ(readFile(gateway.path(statusFile)), "1");
    ASSERT_TRUE(pushes.seen("controllerStatus=1"));

    pushes.take();
    const size_t before = pushes.pushed.size();
    controller.reset();
    // The check runs every 5000 ms, and at once on a disconnect.
    EXPECT_TRUE(eventually([&] { return readFile(gateway.path(statusFile)) == "5"; }, 7000))
        << readFile(gateway.path(statusFile));
    EXPECT_TRUE(pushes.seen("controllerStatus=5", before, 7000));
}

// A PRI user-side PSTN slot and a network-side D-channel slot on two E1
// timeslots whose line ends the board wires together: the link comes up
// through the controller channels, the switch and the line, and a Q.931
// message from the controller crosses it.
TEST(Kelvord, CarriesAQ931MessageBetweenTwoSignallingSlots)
{
    Kelvord gateway;
    gateway.start();
    ASSERT_TRUE(gateway.ready()) << gateway.err();
    EXPECT_EQ(board(gateway, "line 80"), "");
    EXPECT_EQ(board(gateway, "line 112"), "");
    EXPECT_EQ(board(gateway, "wire 80 112"), "");
    Controller controller(gateway.port);

    unsigned seq = 0;
    for (unsigned trunk : {2u, 3u}) {
        LGCP::Message message;
        LGCP::TrunkParams& timeslot = command(message, ++seq, trunk - 1).select_create().select_trunk();
        timeslot.set_trunk(trunk);
        timeslot.set_timeslot(16);
        controller.send(message);
    }
    auto isdn = [](LGCP::IsdnParams& params, int trunk, bool network) {
        params.set_type(LGCP::IsdnType::pri);
        params.set_trunk(trunk);
        params.set_log(0);
        if (network)
            params.set_side().select_network();
        else
            params.set_side().select_user();
    };
    LGCP::Message pstn;
    isdn(command(pstn, ++seq, 3).select_create().select_pstn().select_isdn(), 3, false);
    controller.send(pstn);
    LGCP::Message dchannel;
    isdn(command(dchannel, ++seq, 4).select_create().select_isdn(), 4, true);
    controller.send(dchannel);
    EXPECT_EQ(controller.receive(4), (Strings{"seq 1 slot 1 success", "seq 2 slot 2 success", "seq 3 slot 3 success",
                                              "seq 4 slot 4 success"}));

    // The D-channel slot both ways through the switch, activated; the PSTN
    // slot activates on its receive side.
    for (auto [from, to] : {std::pair<unsigned, unsigned>{2, 4}, {4, 2}, {1, 3}}) {
        LGCP::Message connect;
        command(connect, ++seq, from).select_connect(to);
        controller.send(connect);
    }
    LGCP::Message activate;
    command(activate, ++seq, 4).select_activate().select_empty();
    controller.send(activate);
    EXPECT_EQ(controller.receive(4).size(), 4u);
    auto saw = [&](const std::string& text) {
        return std::find(controller.signals.begin(), controller.signals.end(), text) != controller.signals.end();
    };
    ASSERT_TRUE(eventually([&] {
        controller.receive(1, 20);
        return saw("slot 3 signal activated") && saw("slot 4 signal activated");
    })) << testing::PrintToString(controller.signals)
        << gateway.err();

    LGCP::Message setup;
    command(setup, ++seq, 3).select_userData(std::vector<char>{0x08, 0x02, 0x00, 0x01, 0x05, char(0xA1)});
    controller.send(setup);
    EXPECT_EQ(controller.receive(1), Strings{"seq " + std::to_string(seq) + " slot 3 success"});
    ASSERT_TRUE(eventually([&] {
        controller.receive(1, 20);
        return saw("slot 4 signal userData");
    })) << testing::PrintToString(controller.signals);
    const std::string& frame = controller.signalFrames[size_t(
        std::find(controller.signals.begin(), controller.signals.end(), "slot 4 signal userData") -
        controller.signals.begin())];
    LGCP::Message up;
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    ASSERT_TRUE(ASN1::decode(frame.data(), frame.data() + frame.size(), &env, up, true));
    EXPECT_EQ(up.get_pdu().get_signal().get_userData(), (std::vector<char>{0x08, 0x02, 0x00, 0x01, 0x05, char(0xA1)}));
}

} // namespace

