// The owner of the agent links: the item table, the batches per agent kind
// flushed once per loop pass to every link, and the lists forwarded at once.

#include "framework/manual_clock.h"
#include "monitoring/snmp_agent_ctrl.h"
#include "snmp_agent_standin.h"
#include "snmp_agent_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testsupport;

// One snmp-set command as "uniq section.name[index]=value".
std::string text(const MON::SnmpSetCommand& command)
{
    const MON::SnmpSetCommandId& id = command.get_id();
    // An id chosen by name prints as section.name[index]; any other id prints as its oid string.
    std::string name = id.currentSelection() == MON::SnmpSetCommandId::name::id
                           ? std::string(id.get_name().get_section()) + "." + std::string(id.get_name().get_name())
                                 + "[" + std::to_string(id.get_name().get_index().getValue()) + "]"
                           : "oid " + std::string(id.get_oid());
    // The uniq prints as the signed value getValue returns, which is why wrapped numbers show as
    // negative.
    return std::to_string(command.get_uniq().getValue()) + " " + name + "=" + std::string(command.get_value());
}

// A received frame as text: "set: <command>; <command>", "sinks: host host", "ping".
std::string text(const std::string& payload)
{
    MON::Message message;
    // Frames that fail to decode and messages that are not commands both map to "undecodable".
    if (!decodeMon(payload, message) || message.get_pdu().currentSelection() != MON::PDU::command::id)
        return "undecodable";
    const MON::Command& command = message.get_pdu().get_command();
    std::string out;
    if (command.snmp_set_isSelected()) {
        out = "set:";
        for (const MON::SnmpSetCommand& c : command.get_snmp_set().get_commands())
            out += " " + text(c) + ";";
    } else if (command.snmp_trapsink_set_isSelected()) {
        out = "sinks:";
        for (const MON::SnmpTrapsink& sink : command.get_snmp_trapsink_set().get_trapsinks())
            out += " " + std::string(sink.get_host()) + (sink.hasOptionalField(0) ? "+port" : "");
    } else {
        out = "other";
    }
    return out;
}

class AgentCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConfigText::parse(file, agentBlock(first.host(), "zelq") + agentBlock(second.host(), "zurkgw.qv")
                             + agentBlock("127.0.0.1", "zelq"));
        ctrl.CreateInstances(file["snmpagent"]);
        ctrl.Bind(&connects);
        settle();
        ASSERT_TRUE(first.connected());
        ASSERT_TRUE(second.connected());
        // Logs from startup are dropped so that each test sees only its own.
        logs.takeLog();
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            multiplexer.pass(10);
            first.pump();
            second.pump();
        }
    }
    static std::vector<std::string> received(SnmpAgentStandIn& agent)
    {
        std::vector<std::string> out;
        for (const std::string& frame : agent.takeFrames())
            out.push_back(text(frame));
        return out;
    }

    Mux::ManualClock clock;
    CapturedLogs logs;
    SnmpAgentStandIn first, second;
    IniFile::File file;
    ConnectCounter connects;
    SnmpAgentCtrl ctrl;
};

TEST(SnmpItemTable, RowsAndBatches)
{
    SnmpAgentCtrl ctrl;
    const auto& items = ctrl.GetItems();
    ASSERT_EQ(items.size(), 34u);
    struct Row {
        int id, mask;
        const char *table, *column;
    } rows[] = {
        {0, 6, "gatewayCommon", "driverBuild"},       {5, 6, "gatewayCommon", "gatewayConfigVersion"},
        {6, 2, "extBoardTable", "extBoardStatus"},    {16, 2, "emPhoneTable", "emPhoneBaseStatus"},
        {19, 6, "gatewayTermCounters", "serverTermCnt"}, {20, 2, "extBoardTermCntTable", "extBoardTermCnt"},
        {26, 2, "e1Table", "e1PosSlipCount"},         {27, 4, "statusGeneral", "sgBuildVersion"},
        {30, 4, "statusGeneral", "sgBoardVersion"},   {33, 6, "ifTable", "ifOperStatus"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(items[row.id]->id, row.id);
        EXPECT_EQ(items[row.id]->mask, row.mask) << row.id;
        EXPECT_EQ(items[row.id]->table, row.table) << row.id;
        EXPECT_EQ(items[row.id]->column, row.column) << row.id;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->id, int(i));
        // Mask 2 puts an item into batch 2, mask 4 into batch 4, and mask 6 into both, as the two
        // send tests show.
        EXPECT_TRUE(items[i]->mask == 2 || items[i]->mask == 4 || items[i]->mask == 6);
    }
    // Batches exist only for kinds 2 and 4, and both start empty.
    EXPECT_EQ(ctrl.GetBatch(0), nullptr);
    EXPECT_EQ(ctrl.GetBatch(1), nullptr);
    ASSERT_NE(ctrl.GetBatch(2), nullptr);
    ASSERT_NE(ctrl.GetBatch(4), nullptr);
    EXPECT_TRUE(ctrl.GetBatch(4)->snmp_set_isSelected());
    EXPECT_TRUE(ctrl.GetBatch(2)->get_snmp_set().get_commands().empty());
}

// The uniq numbers run on past the largest int32 into the negative ones, as
// the 32 bits of a counter that wraps.
TEST(SnmpItemTable, UniqWrapsWithoutOverflow)
{
    // The subclass only exposes the protected counter so the test can set it.
    struct Probe : SnmpAgentCtrl {
        using SnmpAgentCtrl::nextUniq;
    } ctrl;
    ctrl.nextUniq = 0x7FFFFFFF;
    ctrl.Send(1, std::string("x"));
    ctrl.nextUniq = 0xFFFFFFFF;
    // Item 1 has mask 6, so it takes uniq 0x7FFFFFFF in batch 2 and then 0x80000000 in batch 4.
    // Item 27 has mask 4, so it takes 0xFFFFFFFF in batch 4. The counter then wraps to 0.
    ctrl.Send(27, std::string("y"));
    std::vector<std::string> uniq;
    for (int kind : {2, 4})
        for (const MON::SnmpSetCommand& c : ctrl.GetBatch(kind)->get_snmp_set().get_commands())
            uniq.push_back(text(c));
    EXPECT_EQ(uniq, (std::vector<std::string>{"2147483647 gatewayCommon.softwareBuild[0]=x",
                                              "-2147483648 gatewayCommon.softwareBuild[0]=x",
                                              "-1 statusGeneral.sgBuildVersion[0]=y"}));
    EXPECT_EQ(ctrl.nextUniq, 0u);
}

TEST_F(AgentCtrl, LinksInFileOrder)
{
    const auto& links = ctrl.GetInstances();
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0]->GetAddress().port(), first.port);
    EXPECT_EQ(links[1]->GetAddressType(), SnmpAgentInstance::zurkgwQv);
    EXPECT_EQ(links[2]->GetService(), nullptr);
    EXPECT_EQ(connects.count, 2);
}

// Every batch to every link, whatever the link's kind: an item of mask 6
// travels twice, with consecutive uniq numbers, type 2's batch first.
TEST_F(AgentCtrl, BatchesGoOutOncePerPassToEveryLink)
{
    // Uniqs go out as 1 (batch 2) and 2 (batch 4) for item 1, then 3 for item 27, then 4 and 5 for
    // the two extBoardTable items in batch 2.
    ctrl.Send(1, std::string("2.5"));
    ctrl.Send(27, std::string("b17"));
    ctrl.Send(6, 3, std::string("3"));
    // The length 9 keeps the embedded NUL and "tail" in the value. In the expected text the value
    // ends at the NUL.
    ctrl.Send(7, 3, std::string("v1.2\0tail", 9));
    EXPECT_TRUE(ctrl.IsFlushPending());
    // Send only queues; nothing reaches an agent before a loop pass flushes.
    EXPECT_TRUE(first.takeFrames().empty());
    settle();
    EXPECT_FALSE(ctrl.IsFlushPending());
    std::vector<std::string> expected = {
        "set: 1 gatewayCommon.softwareBuild[0]=2.5; 4 extBoardTable.extBoardStatus[3]=3;"
        " 5 extBoardTable.extBoardSoftVer[3]=v1.2;",
        "set: 2 gatewayCommon.softwareBuild[0]=2.5; 3 statusGeneral.sgBuildVersion[0]=b17;",
    };
    EXPECT_EQ(received(first), expected);
    EXPECT_EQ(received(second), expected);
    EXPECT_TRUE(ctrl.GetBatch(2)->get_snmp_set().get_commands().empty());

    // The next pass starts afresh and numbering goes on.
    ctrl.Send(33, 2, std::string("1"));
    settle();
    expected = {"set: 6 ifTable.ifOperStatus[2]=1;", "set: 7 ifTable.ifOperStatus[2]=1;"};
    EXPECT_EQ(received(first), expected);
}

TEST_F(AgentCtrl, UnknownItemsQueueNothing)
{
    // Ids 34 (one past the last item), -1 and 1000 use up no uniq either, so the later send still
    // gets 1.
    for (int id : {34, -1, 1000}) {
        ctrl.Send(id, std::string("x"));
        EXPECT_FALSE(ctrl.IsFlushPending()) << id;
    }
    settle();
    EXPECT_TRUE(received(first).empty());
    ctrl.Send(27, std::string("x"));
    settle();
    EXPECT_EQ(received(first), std::vector<std::string>{"set: 1 statusGeneral.sgBuildVersion[0]=x;"});
}

TEST_F(AgentCtrl, ValuesQueuedWhileDownAreGone)
{
    first.drop();
    second.drop();
    settle();
    ASSERT_FALSE(ctrl.GetInstances()[0]->IsConnected());
    ctrl.Send(2, std::string("3"));
    settle();
    // A value sent while no link is connected is gone after the pass, not kept for later.
    EXPECT_FALSE(ctrl.IsFlushPending());
    EXPECT_TRUE(ctrl.GetBatch(2)->get_snmp_set().get_commands().empty());
    // The clock jump lets both links reconnect, which raises the count from 2 to 4. Still nothing
    // from before arrives.
    clock.advance(10000);
    settle();
    EXPECT_EQ(connects.count, 4);
    EXPECT_TRUE(received(first).empty());
}

TEST_F(AgentCtrl, ListsAreForwardedAtOnce)
{
    ctrl.SendTrapsink({});
    MON::SnmpSetCommands none;
    // Empty lists produce no frame at all.
    ctrl.Send(none);
    settle();
    EXPECT_TRUE(received(first).empty());

    ctrl.SendTrapsink({"10.0.0.1", "10.0.0.2:1162"});
    MON::SnmpSetCommands list;
    MON::SnmpSetCommand command;
    command.set_uniq(-7);
    command.set_id().select_oid("1.3.6.1.4.1.99.1");
    command.set_value("on");
    list.set_commands().push_back(command);
    ctrl.Send(list);
    // The lists are sent straight away rather than queued, so the trapsinks go out before the set
    // and the given uniq -7 is kept as is.
    EXPECT_FALSE(ctrl.IsFlushPending()) << "nothing waits for the flush";
    settle();
    std::vector<std::string> expected = {"sinks: 10.0.0.1 10.0.0.2:1162", "set: -7 oid 1.3.6.1.4.1.99.1=on;"};
    EXPECT_EQ(received(first), expected);
    EXPECT_EQ(received(second), expected);
}

} // namespace
