// The link to one SNMP agent process, against the stand-in agent on loopback:
// configuration, the MON frames on the wire, the keep-alive and the drop of a
// silent agent on the manual clock, and what the link makes of what it gets.

#include "framework/manual_clock.h"
#include "monitoring/snmp_agent.h"
#include "snmp_agent_standin.h"
#include "snmp_agent_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace testsupport;

// Turns a list of octet values into a string, one char per value, for comparison with the raw
// stream.
std::string bytes(std::initializer_list<int> octets)
{
    std::string out;
    for (int o : octets)
        out += char(o);
    return out;
}

class AgentLink : public ::testing::Test {
protected:
    // A link configured with `host` and `name`.
    std::unique_ptr<SnmpAgentInstance> configure(const std::string& host, const std::string& name)
    {
        IniFile::File file;
        ConfigText::parse(file, agentBlock(host, name));
        auto link = std::make_unique<SnmpAgentInstance>();
        // Bind comes before Activate so that a connect made once the link is active already
        // reaches the counter.
        link->Bind(&connects);
        link->Activate(*file["snmpagent"].begin());
        return link;
    }
    // A link to the stand-in, connected.
    std::unique_ptr<SnmpAgentInstance> connected(const std::string& name = "zurkgw.qv")
    {
        auto link = configure(agent.host(), name);
        agent.settle();
        EXPECT_TRUE(link->IsConnected());
        EXPECT_TRUE(agent.connected());
        // Drops the connected line so later log checks see only what the test itself causes.
        logs.takeLog();
        return link;
    }
    void advance(unsigned ms)
    {
        // Each clock step is followed by settling, so the timers due at the new time, and the
        // frames they send, are handled before the caller checks.
        clock.advance(ms);
        agent.settle(3);
    }

    Mux::ManualClock clock;
    CapturedLogs logs;
    SnmpAgentStandIn agent;
    ConnectCounter connects;
};

TEST_F(AgentLink, Configuration)
{
    // The type depends only on the name. A name written as a number is read with C prefixes, so
    // 0x6 gives 6 and 010 gives 8. A host without a colon, or with a negative port, gives no link
    // and no error text, while an empty or non-numeric port still links.
    struct Case {
        std::string host, name;
        bool linked;
        int type;
        std::string err; // a part of what the error stream shows; empty: nothing
    } cases[] = {
        {"127.0.0.1:7", "zurkgw.qv", true, 4, ""},
        {"127.0.0.1:7", "zurkgw", true, 1, ""},
        {"127.0.0.1:7", "zelq", true, 2, ""},
        {"127.0.0.1:7", "0x6", true, 6, ""},
        {"127.0.0.1:7", "010", true, 8, ""},
        {"127.0.0.1:7", "agent1", false, 0, "snmpagent: "},
        {"127.0.0.1:7", "", false, 0, "snmpagent: "},
        {"127.0.0.1", "zelq", false, 2, ""},
        {"127.0.0.1:", "zelq", true, 2, ""},
        {"127.0.0.1:x", "zelq", true, 2, ""},
        {"127.0.0.1:-5", "zelq", false, 2, ""},
        {"127.0.0.1:65543", "zelq", true, 2, ""},
        {"agent.example:161", "zelq", false, 2, "not an IPv4 address"},
        {"10.0.0:161", "zelq", false, 2, "not an IPv4 address"},
    };
    for (const Case& c : cases) {
        auto link = configure(c.host, c.name);
        SCOPED_TRACE(c.host + " " + c.name);
        // A link exists exactly when GetService returns non-null.
        EXPECT_EQ(link->GetService() != nullptr, c.linked);
        EXPECT_EQ(link->GetAddressType(), c.type);
        std::string err = logs.takeErr();
        if (c.err.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
        if (c.linked) {
            EXPECT_EQ(link->GetName(), c.name);
            // The log name joins the block name, the dotted address and the port the link actually
            // holds, which can differ from the configured text.
            EXPECT_EQ(link->GetLogName(),
                      "snmpagent." + c.name + " 127.0.0.1:" + std::to_string(link->GetAddress().port()));
        }
    }
    // An empty port reads as 0, and 65543 keeps only its low 16 bits: 65543 - 65536 = 7.
    EXPECT_EQ(configure("127.0.0.1:", "zelq")->GetAddress().port(), 0);
    EXPECT_EQ(configure("127.0.0.1:65543", "zelq")->GetAddress().port(), 7);
    EXPECT_EQ(agent.connections, 0);

    // A block without the host key: the reader says so, and no link.
    IniFile::File file;
    ConfigText::parse(file, "[snmpagent]\nname = zelq\n");
    SnmpAgentInstance link;
    link.Activate(*file["snmpagent"].begin());
    EXPECT_EQ(link.GetService(), nullptr);
    EXPECT_NE(logs.takeErr().find("snmpagent: "), std::string::npos);
}

TEST_F(AgentLink, ConnectsAndTellsTheListener)
{
    auto link = configure(agent.host(), "zelq");
    agent.settle();
    ASSERT_TRUE(link->IsConnected());
    EXPECT_EQ(connects.count, 1);
    EXPECT_EQ(connects.last, "zelq");
    EXPECT_EQ(logs.takeLog(), "snmpagent.zelq " + agent.host() + ": connected.\n");
}

// The frames the gateway sends, octet for octet.
TEST_F(AgentLink, FramesOnTheWire)
{
    auto link = connected();
    // The ping goes first, so the stream opens with the ping frame and its 0x18 payload.
    link->OnPingTimer(nullptr);

    MON::Command set;
    MON::SnmpSetCommand command;
    command.set_uniq(1);
    MON::IniName& name = command.set_id().select_name();
    name.set_section("gatewayCommon");
    name.set_name("softwareBuild");
    name.set_index(0);
    command.set_value("v");
    set.select_snmp_set().set_commands().push_back(command);
    link->Command(set);

    MON::Command sinks;
    auto& list = sinks.select_snmp_trapsink_set().set_trapsinks();
    // Trap sinks travel as the text given, so a hostname is sent the same way as a dotted address.
    for (const char* host : {"10.1.1.1", "trap.example"}) {
        MON::SnmpTrapsink sink;
        sink.set_host(host);
        list.push_back(sink);
    }
    link->Command(sinks);
    agent.settle();

    std::string expected = bytes({3, 0, 0, 5, 0x18})
                           + SnmpAgentStandIn::frame(bytes({0, 1, 0, 1, 1, 0x40, 13}) + "gatewayCommon" + char(13)
                                                     + "softwareBuild" + bytes({1, 0, 1}) + "v")
                           + SnmpAgentStandIn::frame(bytes({8, 2, 0, 8}) + "10.1.1.1" + bytes({0, 12}) + "trap.example");
    // The whole byte stream is compared, not just the decoded frames, so any change in framing or
    // PER layout shows up here.
    EXPECT_EQ(agent.stream, expected);
    EXPECT_EQ(agent.frames.size(), 3u);
    EXPECT_FALSE(agent.badFraming);
}

// A silent agent: a ping every 5000 ms while nothing else is sent; the send
// that finds more than 30000 ms since the connect drops the link, and the
// connector brings it back with a new connect report.
TEST_F(AgentLink, SilentAgentIsDroppedAtTheFirstSendAfter30000ms)
{
    auto link = connected();
    const unsigned connectedAt = Mux::milliseconds();
    link->OnPingTimer(nullptr); // the first send starts the keep-alive
    agent.settle();
    EXPECT_EQ(agent.takeFrames(), std::vector<std::string>{"\x18"});

    // Six pings at 5000 ms bring the age since the connect to exactly 30000 ms, which must not
    // drop the link. The silence in the first 4999 ms of each step shows the period is 5000 ms.
    for (int ping = 1; ping <= 6; ++ping) {
        advance(4999);
        EXPECT_TRUE(agent.takeFrames().empty()) << "ping " << ping << " early";
        advance(1);
        EXPECT_EQ(agent.takeFrames(), std::vector<std::string>{"\x18"}) << "ping " << ping;
        EXPECT_TRUE(link->IsConnected()) << "at " << Mux::milliseconds() - connectedAt << " ms, exactly 30000 keeps it";
    }
    EXPECT_EQ(logs.takeLog(), "");
    // The seventh ping falls at 35000 ms, more than 30000 ms after the stamp set at the connect,
    // so this send drops the link once its frame is written.
    advance(5000);
    EXPECT_EQ(agent.takeFrames(), std::vector<std::string>{"\x18"}) << "the frame of the send still leaves";
    std::string log = logs.takeLog();
    std::string stamp = std::to_string(connectedAt);
    EXPECT_NE(log.find("snmpagent.zurkgw.qv " + agent.host() + ": ping timeout !!! now="
                       + std::to_string(connectedAt + 35000) + " stamp=" + stamp + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(": connection lost, reset snmpagent instance\n"), std::string::npos) << log;
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(agent.closes, 1);

    // No pings while down; the connector dials again and the listener hears it.
    advance(5000);
    EXPECT_TRUE(agent.takeFrames().empty());
    advance(10000);
    // Within 15000 ms of the drop, the connector has dialled again, giving a second connection and
    // a second report to the listener.
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(connects.count, 2);
    EXPECT_EQ(agent.connections, 2);
}

// An snmp-set signal, as an agent might report a value set through SNMP.
std::string signal()
{
    MON::Message message;
    MON::SnmpSetSignal& set = message.set_pdu().select_signal().select_snmp_set();
    set.set_oid("1.3.6.1.4.1.1");
    set.set_name().set_section("gatewayCommon");
    set.set_value("1");
    return encodeMon(message);
}

TEST_F(AgentLink, EveryReceivedFramePostponesTheDrop)
{
    auto link = connected();
    link->OnPingTimer(nullptr);
    agent.settle();
    struct Step {
        std::string frame;
        std::string err;
    } steps[] = {
        {SnmpAgentStandIn::frame(SnmpAgentStandIn::pingResponse()), ""},
        {SnmpAgentStandIn::frame(SnmpAgentStandIn::junk()), ": receive : decode error!\n"},
        {SnmpAgentStandIn::frame(""), ": receive : decode error!\n"},
        {SnmpAgentStandIn::frame("\x18"), ": receive unknown message type\n"},
        {SnmpAgentStandIn::frame(signal()), ""},
    };
    for (const Step& step : steps) {
        advance(25000);
        agent.send(step.frame);
        agent.settle(3);
        EXPECT_EQ(logs.takeErr(), step.err.empty() ? "" : "snmpagent.zurkgw.qv " + agent.host() + step.err);
    }
    advance(25000);
    EXPECT_TRUE(link->IsConnected()) << logs.takeLog();
    EXPECT_EQ(agent.closes, 0);
}

TEST_F(AgentLink, AnsweringAgentStaysAndGarbageIsOnlyLogged)
{
    agent.mode = SnmpAgentStandIn::answering;
    auto link = connected();
    link->OnPingTimer(nullptr);
    for (int i = 0; i < 20; ++i)
        advance(5000);
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(agent.takeFrames().size(), 21u);
    EXPECT_EQ(logs.takeErr(), "");

    agent.mode = SnmpAgentStandIn::garbage;
    // Garbage replies still count as received: each of the 10 is logged once as a decode error,
    // and the link stays.
    for (int i = 0; i < 10; ++i)
        advance(5000);
    EXPECT_TRUE(link->IsConnected());
    std::string line = "snmpagent.zurkgw.qv " + agent.host() + ": receive : decode error!\n";
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += line;
    EXPECT_EQ(logs.takeErr(), expected);
}

TEST_F(AgentLink, CommandsWhileNotConnectedAreDropped)
{
    MON::Command ping;
    ping.select_ping();
    SnmpAgentInstance idle;
    // A link that was never activated has nowhere to send, so the command is dropped.
    idle.Command(ping);

    // Dialling a port nobody serves.
    SnmpAgentStandIn gone;
    std::string host = gone.host();
    // Closing the listener after taking its address leaves a port that refuses the connect.
    gone.listener.close();
    auto link = configure(host, "zelq");
    agent.settle();
    EXPECT_FALSE(link->IsConnected());
    logs.takeLog();
    logs.takeErr();
    link->Command(ping);
    advance(5000);
    // A command sent while down must not start the keep-alive, so no timeout is logged.
    EXPECT_EQ(logs.takeLog().find("ping timeout"), std::string::npos);
}

} // namespace
