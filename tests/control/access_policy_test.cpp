/*
 * Tests how Control::ReadAccessPolicy turns an INI file's controller section into an access
 * policy, and how AccessPolicy::Allows judges peers. Each row of the table is parsed from text
 * into an IniFile::File, read into a policy that already holds an entry, and then compared on its
 * return value, bind address, restricted flag, allowed list and log text. The second test builds
 * policies by hand and checks that matching looks at the address and not at the port.
 */
#include "control/access_policy.h"

#include "framework/config/inifile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One expected outcome. `name` labels the failure trace, `file` is the INI text, `good` is the
// expected return value, `bind` is the expected bind text, and `allowed` holds the expected
// addresses in the order they were read.
struct Reading {
    const char* name;
    const char* file;
    bool good;
    const char* bind;
    bool restricted;
    std::vector<std::string> allowed;
    const char* log; // a text the log holds, or "" for an empty log
};

// The rows split allow values on commas, spaces and tabs, and allow entries collect across lines
// and repeated blocks. A repeated bind key fails whether it appears in one block or two. Even the
// failing "bind in two blocks" row expects the second address to be kept as the bind.
const Reading readings[] = {
    {"no section: every address, any peer", "[traces]\nx = 1\n", true, "0.0.0.0", false, {}, ""},
    {"bind only", "[controller]\nbind = 192.168.10.2\n", true, "192.168.10.2", false, {}, ""},
    {"allow list", "[controller]\nallow = 192.168.10.1, 192.168.10.9\n", true, "0.0.0.0", true,
     {"192.168.10.1", "192.168.10.9"}, ""},
    // Every failure refuses every peer: the caller is to stop.
    {"an allow list with an entry that does not parse", "[controller]\nallow = 192.168.10.1, 192.168.10.9\tfoo\n",
     false, "0.0.0.0", true, {}, "key \"allow\" has invalid address \"foo\", line 2"},
    {"allow on several lines", "[controller]\nallow = 10.0.0.1\nallow = 10.0.0.2 10.0.0.3\n", true, "0.0.0.0", true,
     {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, ""},
    {"allow in two blocks", "[controller]\nallow = 10.0.0.1\n[controller]\nallow = 10.0.0.2\n", true, "0.0.0.0", true,
     {"10.0.0.1", "10.0.0.2"}, ""},
    {"an allow list without one good address refuses everybody", "[controller]\nallow = controller.example\n", false,
     "0.0.0.0", true, {}, "no valid address to allow: every controller will be refused."},
    {"empty allow refuses everybody", "[controller]\nallow =\n", false, "0.0.0.0", true, {},
     "every controller will be refused."},
    {"bind with a port", "[controller]\nbind = 127.0.0.1:20001\n", false, "0.0.0.0", true, {},
     "key \"bind\" has invalid address \"127.0.0.1:20001\", line 2: an IPv4 address without a port is wanted."},
    {"bind given twice", "[controller]\nbind = 10.0.0.1\nbind = 10.0.0.2\n", false, "0.0.0.0", true, {},
     "is duplicated!"},
    {"bind in two blocks", "[controller]\nbind = 10.0.0.1\n[controller]\nbind = 10.0.0.2\n", false, "10.0.0.2", true,
     {}, "key \"bind\" given again, line 4: one address to listen on is wanted."},
    {"an allowed address with a port", "[controller]\nallow = 10.0.0.1:5000 10.0.0.2\n", false, "0.0.0.0", true, {},
     "invalid address \"10.0.0.1:5000\""},
};

TEST(ControllerAccessSettings, AreReadFromTheControllerSection)
{
    for (const Reading& row : readings) {
        SCOPED_TRACE(row.name);
        IniFile::File file;
        std::istringstream text(row.file);
        text >> file;
        Control::AccessPolicy policy;
        // This seeded entry appears in no row's expected list, so every row also checks that
        // reading replaces the allowed list instead of adding to it.
        policy.allowed.push_back(INet4::Addr("1.2.3.4"));
        std::ostringstream log;
        EXPECT_EQ(Control::ReadAccessPolicy(file, policy, log), row.good);
        EXPECT_STREQ(policy.bind.GetStrAddr(), row.bind);
        EXPECT_EQ(policy.restricted, row.restricted);
        std::vector<std::string> allowed;
        for (const INet4::Addr& address : policy.allowed)
            allowed.push_back(address.GetStrAddr());
        EXPECT_EQ(allowed, row.allowed);
        // An empty expected text means the log must stay completely empty, not merely lack some
        // line.
        if (*row.log)
            EXPECT_NE(log.str().find(row.log), std::string::npos) << log.str();
        else
            EXPECT_EQ(log.str(), "");
    }
}

TEST(ControllerAccessSettings, AllowByAddressWhateverThePort)
{
    Control::AccessPolicy policy;
    // A default policy is unrestricted and admits any address.
    EXPECT_TRUE(policy.Allows(INet4::Addr("203.0.113.7:4000")));
    policy.restricted = true;
    // Restricted with an empty list refuses everyone, the same state a failed read leaves behind.
    EXPECT_FALSE(policy.Allows(INet4::Addr("10.0.0.1:4000")));
    policy.allowed = {INet4::Addr("10.0.0.1")};
    // The entry was built without a port, yet it matches the peer at port 4000. So matching
    // compares addresses only.
    EXPECT_TRUE(policy.Allows(INet4::Addr("10.0.0.1:4000")));
    EXPECT_FALSE(policy.Allows(INet4::Addr("10.0.0.2:4000")));
}

} // namespace
