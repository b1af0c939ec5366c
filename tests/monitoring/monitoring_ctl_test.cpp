// The monitoring service driven as the controller drives it, on the
// simulated board and a path root of the test's own: the display command and
// the LEDs, the board checks on their timers, and the values the SNMP agent
// stand-ins receive.

#include "board/hal_driver.h"
#include "board/sim/board.h"
#include "monitoring/monitoring_ctl.h"
#include "snmp_agent_standin.h"
#include "snmp_agent_support.h"
#include "tests/board/service_support.h"
#include "tests/monitoring/holder_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using servicetest::Strings;
using testsupport::SnmpAgentStandIn;

LGCP::Command display(const LGCP::DisplayParams& params)
{
    LGCP::Command command;
    command.select_display(params);
    return command;
}

LGCP::Command framer(int e1, bool line, bool up)
{
    LGCP::DisplayParams params;
    LGCP::FramerInfo& info = params.select_framer();
    info.set_e1(e1);
    if (line)
        info.set_info().select_line(up);
    else
        info.set_info().select_link(up);
    return display(params);
}

// The power signals among the gateway's messages, as "power <name>".
Strings powerSignals(const Strings& texts)
{
    Strings out;
    for (const std::string& text : texts)
        if (text == "signal power")
            out.push_back(text);
    return out;
}

// The snmp-set values an agent received, as "table.column[index]=value"; a
// trap receiver list as "sinks host ...".
Strings values(SnmpAgentStandIn& agent)
{
    Strings out;
    for (const std::string& frame : agent.takeFrames()) {
        MON::Message message;
        if (!testsupport::decodeMon(frame, message) || !message.get_pdu().command_isSelected()) {
            out.push_back("undecodable");
            continue;
        }
        const MON::Command& command = message.get_pdu().get_command();
        if (const MON::SnmpTrapsinks* sinks = command.find_snmp_trapsink_set()) {
            std::string text = "sinks";
            for (const MON::SnmpTrapsink& sink : sinks->get_trapsinks())
                text += " " + std::string(sink.get_host());
            out.push_back(text);
        } else if (const MON::SnmpSetCommands* set = command.find_snmp_set()) {
            for (const MON::SnmpSetCommand& c : set->get_commands()) {
                const MON::SnmpSetCommandId& id = c.get_id();
                if (!id.name_isSelected()) {
                    out.push_back("oid " + std::string(id.get_oid()) + "=" + std::string(c.get_value()));
                    continue;
                }
                out.push_back(std::string(id.get_name().get_section()) + "." + std::string(id.get_name().get_name())
                              + "[" + std::to_string(id.get_name().get_index().getValue())
                              + "]=" + std::string(c.get_value()));
            }
        }
    }
    return out;
}

bool contains(const Strings& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class MonitoringCtlTest : public monitoringtest::HolderTest {
protected:
    MonitoringCtlTest()
    {
        ctl = std::make_unique<MonitoringCtl>();
        fixture.server.Bind(ctl.get());
        hal().clearRequests();
    }
    ~MonitoringCtlTest() override
    {
        // The server tells its services of the end: the service must be there.
        fixture.server.Deactivate();
    }

    static Board::Sim::Hal& hal() { return Board::Sim::board().hal(); }
    size_t ledWrites() const { return hal().requests(HAL_LED_WRITE).size(); }

    // Configures the service with an agent link to each stand-in and lets
    // them connect.
    void agents(std::initializer_list<SnmpAgentStandIn*> standIns)
    {
        std::string text;
        for (SnmpAgentStandIn* agent : standIns)
            text += testsupport::agentBlock(agent->host(), "zelq");
        ConfigText::parse(config, text);
        ctl->Configure(config);
        settle(standIns);
    }
    void settle(std::initializer_list<SnmpAgentStandIn*> standIns)
    {
        for (int i = 0; i < 8; ++i) {
            multiplexer.pass(10);
            for (SnmpAgentStandIn* agent : standIns)
                agent->pump();
        }
    }

    servicetest::ServiceFixture fixture{};
    std::unique_ptr<MonitoringCtl> ctl;
    IniFile::File config;
};

// The LED octet after each framer display: the line LED lights with the
// line, the link LED while the link is down.
TEST_F(MonitoringCtlTest, DrivesTheFramerLeds)
{
    fixture.connect();
    fixture.received();
    struct Step {
        int e1;
        bool line, up;
        uint8_t led;
    } steps[] = {
        {2, true, true, 0x30},   // the line comes up: its link shown down
        {2, false, true, 0x20},  // the link comes up
        {2, true, true, 0x20},   // a line already up keeps its link LED
        {0, false, false, 0x21}, // another framer's link goes down
        {2, true, false, 0x01},  // the line goes: both its LEDs off
        {0, true, false, 0x00},
    };
    int seq = 1;
    for (const Step& step : steps) {
        EXPECT_EQ(fixture.command(framer(step.e1, step.line, step.up), seq),
                  Strings{"seq " + std::to_string(seq) + " success"});
        EXPECT_EQ(hal().led(), step.led) << "step " << seq;
        EXPECT_EQ(ctl->getLedState(), step.led);
        ++seq;
    }
    // The first use opened the device and switched every LED off.
    auto writes = hal().requests(HAL_LED_WRITE);
    ASSERT_EQ(writes.size(), 1u + std::size(steps));
    EXPECT_EQ(writes.front().as<uint8_t>(), 0);
}

TEST_F(MonitoringCtlTest, AnswersEveryDisplayAndClaimsNothingElse)
{
    // Without the device the LEDs are never written, yet displays succeed.
    hal().setAbsent(true);
    fixture.connect();
    fixture.received();
    EXPECT_EQ(fixture.command(framer(1, true, true), 1), Strings{"seq 1 success"});
    LGCP::DisplayParams channel;
    channel.select_board().select_boardChannelStatus().set_position(1);
    EXPECT_EQ(fixture.command(display(channel), 2), Strings{"seq 2 success"});
    EXPECT_EQ(ledWrites(), 0u);

    LGCP::Command other;
    other.select_query();
    EXPECT_EQ(fixture.command(other, 3), Strings{"seq 3 error unexpectedMsgType"});

    // The next use opens the device that came back.
    hal().setAbsent(false);
    EXPECT_EQ(fixture.command(framer(1, true, true), 4), Strings{"seq 4 success"});
    EXPECT_EQ(hal().led(), 0x0C);
    EXPECT_EQ(ledWrites(), 2u);
}

// Codes 0 and 3 are both supplies; 4 and above unknown, which is what the
// service starts with, so nothing happens until a known code comes.
TEST_F(MonitoringCtlTest, MapsThePowerCodes)
{
    hal().setPower(4);
    fixture.connect();
    EXPECT_EQ(powerSignals(fixture.received()), Strings{"signal power"});
    EXPECT_EQ(ctl->getHolder().getPowerStatus(), LGCP::POWERStatus::unknown);

    struct Case {
        uint8_t code;
        LGCP::POWERStatus::NamedNumber status;
        size_t signals;
    } cases[] = {
        {4, LGCP::POWERStatus::unknown, 0}, {255, LGCP::POWERStatus::unknown, 0},
        {0, LGCP::POWERStatus::both, 1},    {3, LGCP::POWERStatus::both, 0},
        {1, LGCP::POWERStatus::standby, 1}, {2, LGCP::POWERStatus::main, 1},
        {7, LGCP::POWERStatus::unknown, 1},
    };
    for (const Case& c : cases) {
        hal().setPower(c.code);
        Strings sent = fixture.after(MonitoringCtl::powerPeriod);
        EXPECT_EQ(ctl->getHolder().getPowerStatus(), c.status) << int(c.code);
        EXPECT_EQ(powerSignals(sent).size(), c.signals) << int(c.code);
    }
    EXPECT_EQ(read("/var/monitoring/powerstatus"), "0");
}

// The first power reading that differs is signalled by the check and once
// more by the connect; the first DIP reading counts, 0 too.
TEST_F(MonitoringCtlTest, SignalsThePowerTwiceOnAChangingConnectAndReadsTheDip)
{
    hal().setPower(2);
    hal().setDip(0);
    fixture.connect();
    EXPECT_EQ(powerSignals(fixture.received()).size(), 2u);
    EXPECT_FALSE(exists("/var/monitoring/dip"));
    monitoringtest::ScopedTrace trace;
    testsupport::Capture log(std::clog);
    fixture.after(MonitoringCtl::powerPeriod);
    EXPECT_EQ(ctl->getHolder().getDipValue(), 0);
    EXPECT_EQ(read("/var/monitoring/dip"), "0");
    hal().setDip(0xA5);
    hal().setPower(0);
    fixture.after(MonitoringCtl::powerPeriod);
    EXPECT_EQ(read("/var/monitoring/dip"), "165");
    EXPECT_EQ(log.text(), "New dip - 0\nNew power status - both\nNew dip - 165\n");

    // A failed request keeps the stored value.
    hal().failRequest(HAL_DIP_READ, EIO);
    hal().setDip(1);
    fixture.after(MonitoringCtl::powerPeriod);
    EXPECT_EQ(ctl->getHolder().getDipValue(), 165);
}

TEST_F(MonitoringCtlTest, ReadsTheVersionFilesWithTheirLineEnds)
{
    root.write("var/version", "build 42\nsecond line\n");
    root.write("var/u-boot-version", "u-boot 1.1");
    root.write("var/fpga-version", "");
    root.write("var/board-version", std::string(300, 'b') + "\n");
    fixture.after(MonitoringCtl::bkgFirst);
    const MonitoringDataHolder& holder = ctl->getHolder();
    EXPECT_EQ(holder.getBuildVersion(), "build 42\n");
    EXPECT_EQ(holder.getBootVersion(), "u-boot 1.1");
    EXPECT_EQ(holder.getFPGAVersion(), "");
    EXPECT_EQ(holder.getBoardVersion(), std::string(254, 'b'));
    // The next run is a minute later.
    root.write("var/version", "build 43");
    fixture.after(MonitoringCtl::bkgPeriod - 1);
    EXPECT_EQ(holder.getBuildVersion(), "build 42\n");
    fixture.after(1);
    EXPECT_EQ(holder.getBuildVersion(), "build 43");
}

TEST(MonitoringConfigName, ReadsVersionAndStamp)
{
    struct Case {
        const char* name;
        bool archive;
        uint32_t version;
        uint64_t stamp;
    } cases[] = {
        {"config.0000012a-0000000000000001.tar.bz2", true, 0x12a, 1},
        {"config.ffffffff-fedcba9876543210", true, 0xffffffff, 0xfedcba9876543210ull},
        {"config.bak", true, 0xba, 7},         // no stamp: it stays
        {"config.", true, 5, 7},               // neither
        {"config.2save.tar.bz2", false, 5, 7}, // the save in progress
        {"config.2save.tar.bz2.1", false, 5, 7},
        {"other.0000012a", false, 5, 7},
    };
    for (const Case& c : cases) {
        uint32_t version = 5;
        uint64_t stamp = 7;
        EXPECT_EQ(MonitoringCtl::parseConfigName(c.name, version, stamp), c.archive) << c.name;
        EXPECT_EQ(version, c.version) << c.name;
        EXPECT_EQ(stamp, c.stamp) << c.name;
    }
}

// Directories are skipped, and the daemon's working directory stays.
TEST_F(MonitoringCtlTest, FindsTheConfigurationArchive)
{
    std::filesystem::create_directories(at("/usr/local/etc/config.d"));
    std::filesystem::create_directories(at("/usr/local/etc/config.0000ffff-0000000000000009"));
    root.write("usr/local/etc/config.2save.tar.bz2", "");
    root.write("usr/local/etc/config.0000012a-0000000000000001.tar.bz2", "");
    root.write("usr/local/etc/kelvord.conf", "");
    std::string cwd = std::filesystem::current_path();
    fixture.after(MonitoringCtl::bkgFirst);
    EXPECT_EQ(ctl->getHolder().getConfigVersion(), 0x12au);
    EXPECT_EQ(ctl->getHolder().getConfigStamp(), 1u);
    EXPECT_EQ(read("/var/monitoring/config_version"), "0000012a-0000000000000001");
    EXPECT_EQ(std::filesystem::current_path().string(), cwd);
}

TEST_F(MonitoringCtlTest, ReadsTheFramerFilesAndTracesTheirFailures)
{
    // Framers are found when the holder is built: a service of their own.
    fixture.server.Deactivate();
    ctl.reset();
    root.write("proc/driver/hdlc/peb22554/0", "Current state           : Carrier\n"
                                              "Loss of Signal          : no\n");
    root.write("proc/driver/hdlc/peb22554/1", "x");
    ctl = std::make_unique<MonitoringCtl>();
    ASSERT_EQ(ctl->getHolder().GetFramers().size(), 2u);
    root.write("proc/driver/hdlc/peb22554/1", "");
    monitoringtest::ScopedTrace trace;
    testsupport::Capture log(std::clog);
    ctl->doFramerCheck();
    EXPECT_EQ(ctl->getHolder().GetFramers()[0].stateText(), "Carrier");
    EXPECT_FALSE(ctl->getHolder().GetFramers()[0].lossOfSignal());
    EXPECT_NE(log.text().find("Error read file: \"/proc/driver/hdlc/peb22554/1\" errno=\""), std::string::npos)
        << log.text();
    std::filesystem::remove(at("/proc/driver/hdlc/peb22554/1"));
    ctl->doFramerCheck();
    EXPECT_NE(log.text().find("Error open file: \"/proc/driver/hdlc/peb22554/1\" errno=\"No such file or directory\""),
              std::string::npos);
}

// Without a controller link the local controller's process decides; with a
// link the last own status is kept.
TEST_F(MonitoringCtlTest, JudgesTheController)
{
    fixture.after(MonitoringCtl::controllerPeriod);
    EXPECT_EQ(ctl->getHolder().getSelfControllerStatus(), HSP::ControllerStatus::notrun);

    // The stand-in program's own process entry, under the test's root.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(MONITORING_CONTROLLER_STANDIN, "controller", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string stat;
    for (int i = 0; i < 200 && stat.find("(controller)") == std::string::npos; ++i) {
        usleep(5000);
        stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_NE(stat.find("(controller)"), std::string::npos) << stat;
    root.write("proc/" + std::to_string(pid) + "/stat", stat);
    fixture.after(MonitoringCtl::controllerPeriod);
    EXPECT_EQ(ctl->getHolder().getSelfControllerStatus(), HSP::ControllerStatus::notconnection);

    // A connected controller keeps what was recorded last.
    fixture.connect();
    fixture.received();
    EXPECT_EQ(ctl->getHolder().getSelfControllerStatus(), HSP::ControllerStatus::notconnection);
    std::filesystem::remove_all(at("/proc/" + std::to_string(pid)));
    fixture.after(MonitoringCtl::controllerPeriod);
    EXPECT_EQ(ctl->getHolder().getSelfControllerStatus(), HSP::ControllerStatus::notconnection);
    fixture.disconnect();
    EXPECT_EQ(ctl->getHolder().getSelfControllerStatus(), HSP::ControllerStatus::notrun);
}

TEST(MonitoringDriverVersion, TakesTheTokensOfTheFirstLine)
{
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {"voice 2.1.4 build 17\n", "2.1.4 [build 17]"},
        {"voice 2.1.4 beta\n", "2.1.4 [beta]"},
        {"voice 2.1.4\n", "none"},
        {"voice 2.1.4 beta \n", "2.1.4 [beta ]"},
        {"voice   2.1.4  build 17 more\n", "2.1.4 [build 17]"},
        {"", "none"},
        {"\tvoice 2.1.4\tx beta", "2.1.4\tx [beta]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonitoringCtl::driverVersionText(c.line), c.text) << c.line;
}

// Every agent that connects brings a full push to every agent: trap
// receivers first, then the values.
TEST_F(MonitoringCtlTest, PushesEveryValueToEveryAgentOnConnect)
{
    root.write("proc/voice/version", "voice 2.1.4 build 17\n");
    root.write("var/version", "build 42");
    fixture.connect();
    fixture.received();
    LGCP::DisplayParams receivers;
    receivers.select_snmpTrapReceivers().push_back(ASN1::IA5String("10.0.0.9"));
    fixture.command(display(receivers), 1);
    LGCP::DisplayParams phone;
    LGCP::EmPhoneStatusParams& record = phone.select_emPhone().select_phoneStatus();
    record.set_id(0);
    record.set_panelSV(std::vector<char>{'p', '1'});
    record.set_status(LGCP::EmPhoneStatus::ready);
    record.set_powerStatus(LGCP::POWERStatus::main);
    fixture.command(display(phone), 2);
    for (auto [owner, id] : {std::pair{LGCP::TermCounterOwner::extBoard, 5},
                             {LGCP::TermCounterOwner::router, -1}}) {
        LGCP::DisplayParams counter;
        LGCP::TermCounter& cnt = counter.select_termCounter();
        cnt.set_owner(owner);
        if (id >= 0)
            cnt.set_ownerId(id);
        cnt.set_cnt(-1);
        fixture.command(display(counter), 3);
    }

    SnmpAgentStandIn first, second;
    agents({&first});
    Strings got = values(first);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "sinks 10.0.0.9");
    for (const char* value : {"gatewayCommon.driverBuild[0]=2.1.4 [build 17]", "gatewayCommon.gatewayDip[0]=4294967295",
                              "gatewayCommon.powerStatus[0]=3", "emPhoneTable.emPhonePanelSoftVer[1]=p1",
                              "emPhoneTable.emPhoneStatus[1]=2", "emPhoneTable.emPhonePowerStatus[1]=2",
                              "extBoardTermCntTable.extBoardTermCnt[5]=4294967295",
                              "gatewayTermCounters.routerTermCnt[0]=4294967295"})
        EXPECT_TRUE(contains(got, value)) << value << "\n" << ::testing::PrintToString(got);
    size_t boardCounters = 0, panels = 0;
    for (const std::string& text : got) {
        boardCounters += text.rfind("extBoardTermCntTable.", 0) == 0;
        panels += text.rfind("emPhoneTable.emPhonePanelSoftVer", 0) == 0;
    }
    EXPECT_EQ(boardCounters, 1u);
    EXPECT_EQ(panels, 1u);

    // A second agent: both receive the whole push again.
    IniFile::File more;
    ConfigText::parse(more, testsupport::agentBlock(second.host(), "zelq"));
    ctl->getAgents().CreateInstances(more["snmpagent"]);
    ctl->getAgents().Bind(ctl.get());
    settle({&first, &second});
    Strings again = values(first), other = values(second);
    EXPECT_TRUE(contains(again, "gatewayCommon.driverBuild[0]=2.1.4 [build 17]"));
    EXPECT_TRUE(contains(other, "gatewayCommon.driverBuild[0]=2.1.4 [build 17]"));
    EXPECT_FALSE(ctl->isPushPending());
}

} // namespace
