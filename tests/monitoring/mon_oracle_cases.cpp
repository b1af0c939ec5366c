// The frames the agent links really write, for mon_oracle_test.py: the
// gateway's SnmpAgentCtrl runs against the stand-in agent on loopback, and
// every payload the stand-in took apart is printed with the value it was
// meant to carry, written as an erlang term of the MON module (independently
// of our coder), one line each:
//
//   frame <TAB> name <TAB> payload in hex <TAB> erlang term
//   stream <TAB> every octet the stand-in received, in hex
//
// The exit status is 1 when the stand-in saw a frame count other than meant.

#include "framework/manual_clock.h"
#include "monitoring/snmp_agent_ctrl.h"
#include "snmp_agent_standin.h"
#include "snmp_agent_support.h"

#include <cstdio>
#include <iostream>
#include <list>
#include <string>
#include <vector>

namespace {

using testsupport::SnmpAgentStandIn;

std::string hex(const std::string& octets)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : octets) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string command(const std::string& alternative, const std::string& value)
{
    return "{'Message',{command,{'" + alternative + "'," + value + "}}}";
}

struct SetTerm {
    long uniq;
    std::string section, name;
    long index;
    std::string value;
    std::string oid; // the oid alternative when not empty
};

std::string setTerm(const std::vector<SetTerm>& commands)
{
    std::string list;
    for (const SetTerm& c : commands) {
        std::string id = c.oid.empty() ? "{name,{'IniName'," + quoted(c.section) + "," + quoted(c.name) + ","
                                             + std::to_string(c.index) + "}}"
                                       : "{oid," + quoted(c.oid) + "}";
        list += (list.empty() ? "" : ",") + std::string("{'SnmpSetCommand',") + std::to_string(c.uniq) + "," + id
                + "," + quoted(c.value) + "}";
    }
    return command("snmp-set", "{'SnmpSetCommands',[" + list + "]}");
}

class Run {
public:
    Run()
    {
        ConfigText::parse(file, testsupport::agentBlock(agent.host(), "zelq"));
        ctrl.CreateInstances(file["snmpagent"]);
        settle();
    }
    void settle() { agent.settle(6); }

    // The frames of one step, each printed with the term meant.
    void expect(const std::string& name, const std::vector<std::string>& terms)
    {
        settle();
        std::vector<std::string> frames = agent.takeFrames();
        if (frames.size() != terms.size()) {
            std::cerr << name << ": " << frames.size() << " frames, meant " << terms.size() << std::endl;
            failed = true;
        }
        for (size_t i = 0; i < frames.size() && i < terms.size(); ++i)
            std::cout << "frame\t" << name << "#" << i << "\t" << hex(frames[i]) << "\t" << terms[i] << "\n";
    }

    // Queues an item value and what the batches will hold of it.
    void queue(int id, int index, const std::string& value)
    {
        const auto& item = *ctrl.GetItems()[id];
        ctrl.Send(id, index, value);
        for (int kind : {2, 4})
            if (item.mask & kind)
                (kind == 2 ? zelq : qv).push_back({uniq++, item.table, item.column, index, value, ""});
    }
    void flushed(const std::string& name)
    {
        std::vector<std::string> terms;
        for (auto* batch : {&zelq, &qv})
            if (!batch->empty())
                terms.push_back(setTerm(*batch));
        expect(name, terms);
        zelq.clear();
        qv.clear();
    }

    Mux::ManualClock clock;
    testsupport::CapturedLogs logs;
    SnmpAgentStandIn agent;
    IniFile::File file;
    SnmpAgentCtrl ctrl;
    long uniq = 1;
    std::vector<SetTerm> zelq, qv;
    bool failed = false;
};

} // namespace

int main()
{
    Run run;
    if (!run.agent.connected()) {
        std::cerr << "the link did not connect" << std::endl;
        return 1;
    }
    SnmpAgentInstance& link = *run.ctrl.GetInstances()[0];

    link.OnPingTimer(nullptr);
    run.expect("ping", {command("ping", "'NULL'")});

    MON::SnmpSetCommands example;
    {
        MON::SnmpSetCommand c;
        c.set_uniq(1);
        MON::IniName& name = c.set_id().select_name();
        name.set_section("gatewayCommon");
        name.set_name("softwareBuild");
        name.set_index(0);
        c.set_value("v");
        example.set_commands().push_back(c);
    }
    run.ctrl.Send(example);
    run.expect("example", {setTerm({{1, "gatewayCommon", "softwareBuild", 0, "v", ""}})});

    run.ctrl.SendTrapsink({"10.0.0.1", "traps.example:1162"});
    run.expect("trapsinks", {command("snmp-trapsink-set", "{'SnmpTrapsinks',[{'SnmpTrapsink',\"10.0.0.1\",asn1_NOVALUE},"
                                                          "{'SnmpTrapsink',\"traps.example:1162\",asn1_NOVALUE}]}")});

    MON::SnmpSetCommands controller;
    std::vector<SetTerm> controllerTerms = {
        {-7, "", "", 0, "on", "1.3.6.1.4.1.99.1"},
        {2147483647, "gatewayCommon", "gatewayDip", -1, "", ""},
        {-2147483647 - 1, "t", "c", 2147483647, std::string(200, 'w'), ""},
    };
    for (const SetTerm& t : controllerTerms) {
        MON::SnmpSetCommand c;
        c.set_uniq(int(t.uniq));
        if (t.oid.empty()) {
            MON::IniName& name = c.set_id().select_name();
            name.set_section(t.section);
            name.set_name(t.name);
            name.set_index(int(t.index));
        } else {
            c.set_id().select_oid(t.oid);
        }
        c.set_value(t.value);
        controller.set_commands().push_back(c);
    }
    run.ctrl.Send(controller);
    run.expect("controller", {setTerm(controllerTerms)});

    run.queue(1, 0, "2.5");
    run.queue(6, 3, "3");
    run.queue(20, 300, "123456");
    run.queue(27, 0, "build 17");
    run.queue(33, 65536, "");
    run.queue(31, 128, "eth0");
    run.flushed("batches");

    for (int i = 0; i < 130; ++i)
        run.queue(21, i, std::to_string(i % 2));
    run.flushed("big-batch");

    run.queue(28, 0, std::string(300, 'f'));
    run.flushed("long-value");

    std::cout << "stream\t" << hex(run.agent.stream) << "\n";
    return run.failed || run.agent.badFraming ? 1 : 0;
}
