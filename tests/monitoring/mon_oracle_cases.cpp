// The frames the agent links really write, for mon_oracle_test.py: the
// monitoring service's full push at an agent's connect, then the gateway's
// SnmpAgentCtrl on its own, run against stand-in agents on loopback, and
// every payload the stand-in took apart is printed with the value it was
// meant to carry, written as an erlang term of the MON module (independently
// of our coder), one line each:
//
//   frame <TAB> name <TAB> payload in hex <TAB> erlang term
//   stream <TAB> every octet the stand-in received, in hex
//
// The exit status is 1 when the stand-in saw a frame count other than meant.

#include "framework/diag/version.h"
#include "framework/manual_clock.h"
#include "monitoring/monitoring_ctl.h"
#include "monitoring/netif_status.h"
#include "monitoring/snmp_agent_ctrl.h"
#include "platform/paths.h"
#include "snmp_agent_standin.h"
#include "snmp_agent_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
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

// No network interfaces: the full push then holds only what the case sets.
class NoInterfaces : public NetIfSampler {
public:
    bool interfaces(int, std::vector<Interface>&) override { return true; }
    bool open() override { return true; }
    bool flags(int, std::string&, unsigned&) override { return false; }
    void close() override {}
};

// The monitoring service's full push at an agent's connect: the trap
// receivers at once, then one batch of the values (those of the agent kind
// "zelq"), as the service holds them before any board reading.
bool fullPush(std::string& stream)
{
    char pattern[] = "/tmp/kelvord-mon-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    std::string root = pattern;
    Platform::setRoot(root);
    std::filesystem::create_directories(root + "/var");
    std::filesystem::create_directories(root + "/proc/voice");
    std::ofstream(root + "/proc/voice/version") << "voice 2.1.4 build 17\n";
    NoInterfaces sampler;
    NetIfSampler* before = NetIfSampler::install(&sampler);
    bool done = false;
    {
        Mux::ManualClock clock;
        testsupport::CapturedLogs logs;
        SnmpAgentStandIn agent;
        IniFile::File file;
        ConfigText::parse(file, testsupport::agentBlock(agent.host(), "zelq"));
        MonitoringCtl ctl;
        ASN1::SEQUENCE_OF<ASN1::IA5String> receivers;
        receivers.push_back(ASN1::IA5String("10.0.0.9"));
        ctl.getHolder().setSnmpTrapReceivers(receivers);
        LGCP::EmPhoneInfo phone;
        LGCP::EmPhoneStatusParams& record = phone.select_phoneStatus();
        record.set_id(0);
        record.set_panelSV(std::vector<char>{'p', '1'});
        record.set_status(LGCP::EmPhoneStatus::ready);
        record.set_mode(LGCP::EmPhoneMode::sleep);
        ctl.getHolder().setEmPhoneInfo(phone);
        ctl.Configure(file);
        agent.settle(8);
        std::vector<std::string> frames = agent.takeFrames();
        // The values in the order of the push, then the batches they make.
        struct Value {
            int id, index;
            std::string text;
        };
        const Value values[] = {
            {0, 0, "2.1.4 [build 17]"}, {1, 0, Version::current.tag()}, {2, 0, "0"}, {3, 0, "0"},
            {4, 0, "4294967295"},       {5, 0, "4294967295"},          {27, 0, ""}, {28, 0, ""},
            {29, 0, ""},                {30, 0, ""},                   {9, 1, "p1"}, {10, 1, ""},
            {11, 1, ""},                {12, 1, "2"},                  {13, 1, "0"}, {14, 1, "2"},
            {15, 1, "0"},               {16, 1, "0"},
        };
        std::vector<SetTerm> zelq, qv;
        long uniq = 1;
        for (const Value& v : values) {
            const auto& item = *ctl.getAgents().GetItems()[v.id];
            for (int kind : {2, 4})
                if (item.mask & kind)
                    (kind == 2 ? zelq : qv).push_back({uniq++, item.table, item.column, v.index, v.text, ""});
        }
        const std::vector<std::string> terms = {
            command("snmp-trapsink-set", "{'SnmpTrapsinks',[{'SnmpTrapsink',\"10.0.0.9\",asn1_NOVALUE}]}"),
            setTerm(zelq),
            setTerm(qv),
        };
        if (frames.size() == terms.size()) {
            for (size_t i = 0; i < frames.size(); ++i)
                std::cout << "frame\tfull-push#" << i << "\t" << hex(frames[i]) << "\t" << terms[i] << "\n";
            done = !agent.badFraming;
            stream = agent.stream;
        } else {
            std::cerr << "full-push: " << frames.size() << " frames, meant " << terms.size() << std::endl;
        }
    }
    NetIfSampler::install(before);
    Platform::setRoot("");
    std::filesystem::remove_all(root);
    return done;
}

} // namespace

int main()
{
    // The stream of the push's agent comes first: it carries the first frames.
    std::string pushStream;
    if (!fullPush(pushStream))
        return 1;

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

    std::cout << "stream\t" << hex(pushStream + run.agent.stream) << "\n";
    return run.failed || run.agent.badFraming ? 1 : 0;
}
