/*
 * Checks the options a controller passes to pppd against two fixed tables: the allowed ones, each
 * with a value count and a value form, and the refused ones, each with a value count. find and
 * refusedValues look a name up by a linear scan of their table, while plain, addressPair and speed
 * each test a single value text. No function keeps state or depends on call order, and the tables
 * are never changed, so a pointer from find stays valid for the life of the program.
 */
#include "mediaslots/pppd_options.h"

#include <algorithm>
#include <cstdlib>

namespace PppdOptions {
namespace {

using V = Value;

// Each entry gives the name, its count of values (0 or 1) and the form that one value must have;
// the form only matters for the one-value entries.
const std::vector<Option> table = {
    // The line and the link.
    {"asyncmap", 1, V::Name}, {"escape", 1, V::Name}, {"default-asyncmap", 0, V::Name},
    {"receive-all", 0, V::Name}, {"crtscts", 0, V::Name}, {"nocrtscts", 0, V::Name}, {"cdtrcts", 0, V::Name},
    {"nocdtrcts", 0, V::Name}, {"xonxoff", 0, V::Name}, {"local", 0, V::Name}, {"modem", 0, V::Name},
    {"nodetach", 0, V::Name}, {"passive", 0, V::Name}, {"silent", 0, V::Name}, {"persist", 0, V::Name},
    {"nopersist", 0, V::Name}, {"mtu", 1, V::Number}, {"mru", 1, V::Number}, {"default-mru", 0, V::Name},
    {"noaccomp", 0, V::Name}, {"nopcomp", 0, V::Name}, {"nomagic", 0, V::Name}, {"unit", 1, V::Number},
    {"multilink", 0, V::Name}, {"mp", 0, V::Name}, {"nomultilink", 0, V::Name}, {"nomp", 0, V::Name},
    {"mrru", 1, V::Number}, {"mpshortseq", 0, V::Name}, {"nompshortseq", 0, V::Name}, {"noendpoint", 0, V::Name},
    // Timing.
    {"idle", 1, V::Number}, {"maxconnect", 1, V::Number}, {"holdoff", 1, V::Number}, {"maxfail", 1, V::Number},
    {"connect-delay", 1, V::Number}, {"lcp-echo-interval", 1, V::Number}, {"lcp-echo-failure", 1, V::Number},
    {"lcp-echo-adaptive", 0, V::Name}, {"lcp-restart", 1, V::Number}, {"lcp-max-configure", 1, V::Number},
    {"lcp-max-failure", 1, V::Number}, {"lcp-max-terminate", 1, V::Number},
    // Authentication.
    {"auth", 0, V::Name}, {"noauth", 0, V::Name}, {"require-pap", 0, V::Name}, {"require-chap", 0, V::Name},
    {"require-mschap", 0, V::Name}, {"require-mschap-v2", 0, V::Name}, {"require-eap", 0, V::Name},
    {"refuse-pap", 0, V::Name}, {"refuse-chap", 0, V::Name}, {"refuse-mschap", 0, V::Name},
    {"refuse-mschap-v2", 0, V::Name}, {"refuse-eap", 0, V::Name}, {"name", 1, V::Name}, {"user", 1, V::Name},
    {"remotename", 1, V::Name}, {"domain", 1, V::Name}, {"hide-password", 0, V::Name},
    {"allow-ip", 1, V::Address}, {"allow-number", 1, V::Name}, {"pap-restart", 1, V::Number},
    {"pap-max-authreq", 1, V::Number}, {"pap-timeout", 1, V::Number}, {"chap-restart", 1, V::Number},
    {"chap-max-challenge", 1, V::Number}, {"chap-interval", 1, V::Number}, {"eap-restart", 1, V::Number},
    {"eap-max-sreq", 1, V::Number}, {"eap-timeout", 1, V::Number}, {"eap-max-rreq", 1, V::Number},
    {"eap-interval", 1, V::Number},
    // Compression and encryption.
    {"noccp", 0, V::Name}, {"bsdcomp", 1, V::Number}, {"nobsdcomp", 0, V::Name}, {"deflate", 1, V::Number},
    {"nodeflate", 0, V::Name}, {"predictor1", 0, V::Name}, {"nopredictor1", 0, V::Name}, {"novj", 0, V::Name},
    {"novjccomp", 0, V::Name}, {"vj-max-slots", 1, V::Number}, {"require-mppe", 0, V::Name},
    {"require-mppe-40", 0, V::Name}, {"require-mppe-128", 0, V::Name}, {"nomppe", 0, V::Name},
    {"nomppe-40", 0, V::Name}, {"nomppe-128", 0, V::Name}, {"mppe-stateful", 0, V::Name},
    {"nomppe-stateful", 0, V::Name},
    // Addresses.
    {"noipdefault", 0, V::Name}, {"ipcp-accept-local", 0, V::Name}, {"ipcp-accept-remote", 0, V::Name},
    {"ipcp-restart", 1, V::Number}, {"ipcp-max-configure", 1, V::Number}, {"ipcp-max-failure", 1, V::Number},
    {"ipcp-max-terminate", 1, V::Number}, {"netmask", 1, V::Address}, {"ms-dns", 1, V::Address},
    {"ms-wins", 1, V::Address}, {"proxyarp", 0, V::Name}, {"noproxyarp", 0, V::Name},
    {"nodefaultroute", 0, V::Name}, {"noip", 0, V::Name}, {"noipv6", 0, V::Name}, {"noremoteip", 0, V::Name},
    {"ipparam", 1, V::Name}, {"remotenumber", 1, V::Name},
    // Debugging.
    {"debug", 0, V::Name}, {"kdebug", 1, V::Number}, {"nolog", 0, V::Name},
};

// An option pppd takes that the allowed table leaves out, with the count of values that
// refusedValues reports for it.
struct Refused {
    const char* name;
    int values;
};

// What pppd does with them: run a program (connect ... socket, the scripts,
// notty's and record's shunt), read a file (call, file, ca ... crl-dir),
// write one (logfile, record, linkname, lock, usepeerdns, login's wtmp),
// load code (plugin), leave the gateway's sight (updetach), reach other
// processes (logfd, set, unset, privgroup) or the kernel's settings (ktune),
// or redirect the board's own traffic (defaultroute).
const Refused refusedTable[] = {
    {"connect", 1},         {"disconnect", 1},       {"init", 1},           {"pty", 1},
    {"welcome", 1},         {"plugin", 1},           {"socket", 1},         {"call", 1},
    {"file", 1},            {"ip-up-script", 1},     {"ip-down-script", 1}, {"ip-pre-up-script", 1},
    {"ipv6-up-script", 1},  {"ipv6-down-script", 1}, {"auth-up-script", 1}, {"auth-down-script", 1},
    {"logfile", 1},         {"logfd", 1},            {"record", 1},         {"linkname", 1},
    {"lock", 0},            {"usepeerdns", 0},       {"ca", 1},             {"cert", 1},
    {"key", 1},             {"crl", 1},              {"crl-dir", 1},        {"notty", 0},
    {"updetach", 0},        {"set", 1},              {"unset", 1},          {"privgroup", 1},
    {"ktune", 0},           {"login", 0},            {"defaultroute", 0},   {"replacedefaultroute", 0},
};

// True when the range holds 1 to `most` characters, all ASCII decimal digits. An empty range is
// false. Example: "1500" with most 10 passes, while "15a" and an eleven-digit text fail.
bool digits(const char* begin, const char* end, size_t most)
{
    size_t count = size_t(end - begin);
    return count > 0 && count <= most && std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; });
}

bool dottedQuad(const std::string& text)
{
    const char* at = text.c_str();
    const char* end = at + text.size();
    for (int part = 0; part < 4; ++part) {
        const char* stop = part < 3 ? std::find(at, end, '.') : end;
        if (stop == end && part < 3)
            return false;
        // The digit check runs first, so atoi only ever sees 1 to 3 digits, at most 999, and
        // cannot overflow.
        if (!digits(at, stop, 3) || std::atoi(std::string(at, stop).c_str()) > 255)
            return false;
        // After the fourth part this steps one past end, but the loop stops there and the pointer
        // is not read again.
        at = stop + 1;
    }
    return true;
}

} // namespace

const std::vector<Option>& allowed()
{
    return table;
}

// Linear scan by exact, case-sensitive name; the result points into the static table.
const Option* find(const std::string& name)
{
    for (const Option& option : table)
        if (name == option.name)
            return &option;
    return nullptr;
}

// Only refusedTable is searched, so an allowed option and a name known to neither table both give
// -1.
int refusedValues(const std::string& name)
{
    for (const Refused& option : refusedTable)
        if (name == option.name)
            return option.values;
    return -1;
}

// Builds a fresh copy of the names, in table order, on every call.
std::vector<std::string> refused()
{
    std::vector<std::string> names;
    for (const Refused& option : refusedTable)
        names.push_back(option.name);
    return names;
}

// Number means 1 to 10 digits, so "0" passes and a sign or blank fails. Name means 1 to 255
// printable ASCII characters with no blank, no '/' and no leading '-': "user1" passes, while "-x",
// "a/b" and "a b" fail.
bool plain(const std::string& text, Value form)
{
    switch (form) {
    case Value::Number:
        return digits(text.data(), text.data() + text.size(), 10);
    case Value::Address:
        return dottedQuad(text);
    case Value::Name:
        return !text.empty() && text.size() <= 255 && text[0] != '-' &&
               std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f && c != '/'; });
    }
    // Reached only for a form outside the three enumerators.
    return false;
}

bool addressPair(const std::string& text)
{
    size_t colon = text.find(':');
    // A lone ":" would leave both sides empty and name no address, so it is refused.
    if (colon == std::string::npos || text.size() == 1)
        return false;
    std::string local = text.substr(0, colon), remote = text.substr(colon + 1);
    return (local.empty() || dottedQuad(local)) && (remote.empty() || dottedQuad(remote));
}

bool speed(const std::string& text)
{
    // A speed is any Number value of up to 10 digits; it is not checked against the rates pppd
    // knows.
    return plain(text, Value::Number);
}

} // namespace PppdOptions
