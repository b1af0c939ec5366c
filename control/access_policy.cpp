/*
 * Turns the [controller] section into an AccessPolicy and answers whether a peer may connect.
 * ReadAccessPolicy walks every controller block. It reads "bind" through the generic reader and
 * each "allow" line by hand: readAllowed splits a line into words and readAddress checks each
 * word. Every problem is logged and folds into one result flag. When that flag is false, the
 * policy ends restricted with an empty list, so Allows refuses everyone.
 */
#include "control/access_policy.h"

#include "framework/config/inifile.h"
#include "framework/config/reader.h"

#include <ostream>
#include <string>

namespace Control {
namespace {

const char prefix[] = "controller: ";

// One address without a port; false, with a line, for anything else.
bool readAddress(const std::string& text, const char* key, int line, INet4::Addr& out, std::ostream& log)
{
    INet4::Addr address;
    if (text.find(':') == std::string::npos && address.Assign(text)) {
        out = address;
        return true;
    }
    log << prefix << "key \"" << key << "\" has invalid address \"" << text << "\", line " << line
        << ": an IPv4 address without a port is wanted." << std::endl;
    return false;
}

// Every comma- or blank-separated address of one "allow" line.
bool readAllowed(const IniFile::SubKey& value, AccessPolicy& policy, std::ostream& log)
{
    static const char separators[] = ", \t";
    const std::string& text = value.GetStr();
    bool good = true;
    std::string::size_type start = text.find_first_not_of(separators);
    while (start != std::string::npos) {
        std::string::size_type end = text.find_first_of(separators, start);
        std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        INet4::Addr address;
        // A bad word is logged and makes the line false, but the loop goes on, so later words are
        // still checked and the valid ones still collected.
        if (readAddress(word, "allow", value.GetLineNo(), address, log))
            policy.allowed.push_back(address);
        else
            good = false;
        start = end == std::string::npos ? end : text.find_first_not_of(separators, end);
    }
    return good;
}

} // namespace

bool AccessPolicy::Allows(const INet4::Addr& peer) const
{
    if (!restricted)
        return true;
    // Only s_addr is compared, so the port the peer connects from plays no part.
    for (const INet4::Addr& address : allowed)
        if (address.address().sin_addr.s_addr == peer.address().sin_addr.s_addr)
            return true;
    return false;
}

bool ReadAccessPolicy(IniFile::File& file, AccessPolicy& policy, std::ostream& log)
{
    // Reset first, so nothing the caller passed in survives; a file without the section returns
    // this default with true.
    policy = AccessPolicy();
    bool good = true;
    bool bindSeen = false;
    // bindSeen spans all blocks, so a "bind" in a second block counts as a repeat.
    for (IniFile::SubSection& block : file["controller"]) {
        std::string bind;
        IniFile::Reader reader(prefix, log);
        bool& bindGiven = reader.mOptional.add(&bind, "bind");
        reader.parse(block);
        // Two "bind" lines in one block make the result false even though the reader keeps only
        // one of them.
        if (block["bind"].GetCount() > 1)
            good = false;
        if (bindGiven && bindSeen) {
            log << prefix << "key \"bind\" given again, line " << block["bind"].GetFirstSubKey().GetLineNo()
                << ": one address to listen on is wanted." << std::endl;
            good = false;
        }
        bindSeen = bindSeen || bindGiven;
        if (bindGiven && !readAddress(bind, "bind", block["bind"].GetFirstSubKey().GetLineNo(), policy.bind, log))
            good = false;

        // Read line by line rather than through the reader, which drops a
        // repeated key: a dropped "allow" would let every peer in.
        for (const IniFile::SubKey& value : block["allow"]) {
            // Any "allow" line restricts the policy, even one with no valid word; the empty-list
            // check below then reports it.
            policy.restricted = true;
            if (!readAllowed(value, policy, log))
                good = false;
        }
    }
    if (policy.restricted && policy.allowed.empty()) {
        log << prefix << "no valid address to allow: every controller will be refused." << std::endl;
        good = false;
    }
    if (!good) {
        // Closed rather than open, should anybody use it all the same.
        policy.restricted = true;
        policy.allowed.clear();
    }
    return good;
}

} // namespace Control
