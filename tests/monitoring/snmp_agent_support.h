/*
 * Helpers shared by the SNMP agent link tests: the text of a link's config block, PER encoding and
 * decoding of MON messages, a listener that counts connect reports, and a guard that redirects
 * std::clog and std::cerr into string streams while it lives. A test creates CapturedLogs before
 * anything logs, then reads the output with takeLog or takeErr, each of which empties its stream.
 */
#ifndef KELVORD_TESTS_MONITORING_SNMP_AGENT_SUPPORT_H
#define KELVORD_TESTS_MONITORING_SNMP_AGENT_SUPPORT_H

#include "asn1/coder_env.h"
#include "messages/mon.h"
#include "monitoring/snmp_agent.h"
#include "tests/framework/config/config_text.h"

#include <iostream>
#include <sstream>
#include <string>

namespace testsupport {

inline std::string agentBlock(const std::string& host, const std::string& name)
{
    return "[snmpagent]\nhost = " + host + "\nname = " + name + "\n";
}

inline bool decodeMon(const std::string& payload, MON::Message& message)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    return ASN1::decode(payload.data(), payload.data() + payload.size(), &env, message, true);
}

inline std::string encodeMon(const MON::Message& message)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    std::string octets;
    ASN1::encode(message, &env, std::back_inserter(octets));
    return octets;
}

// Counts the connects reported by the links.
struct ConnectCounter : ISnmpAgentNotify {
    void OnSnmpAgentConnect(std::string const& name) override
    {
        ++count;
        last = name;
    }
    int count = 0;
    std::string last;
};

// Takes over the log and error streams for the life of the object.
class CapturedLogs {
public:
    // The initializers run in declaration order, so log and err already exist when their buffers
    // are swapped in. The old buffers are kept, and the destructor body puts them back before log
    // and err are destroyed.
    CapturedLogs() : clog_(std::clog.rdbuf(log.rdbuf())), cerr_(std::cerr.rdbuf(err.rdbuf())) {}
    ~CapturedLogs()
    {
        std::clog.rdbuf(clog_);
        std::cerr.rdbuf(cerr_);
    }
    static std::string take(std::ostringstream& stream)
    {
        std::string text = stream.str();
        // Clearing the stream means the next take sees only text written after this one.
        stream.str("");
        return text;
    }
    std::string takeLog() { return take(log); }
    std::string takeErr() { return take(err); }

    std::ostringstream log;
    std::ostringstream err;

private:
    std::streambuf* clog_;
    std::streambuf* cerr_;
};

} // namespace testsupport

#endif
