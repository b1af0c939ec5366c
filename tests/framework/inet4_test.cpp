/*
 * Checks INet4::Addr, an IPv4 address with a port. The tests cover which texts Assign accepts,
 * what a failed parse leaves in the object, how addresses print and compare, and that the object
 * serves directly as the address argument of bind, getsockname, connect and accept. A parse
 * failure is reported on std::cerr with the text in quotes, and the tests capture that stream.
 */
#include "framework/inet4.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

namespace {

// One parse case: the expected result, the address and port left in the object, and the port
// written through Assign's out-parameter.
struct ParseCase {
    const char* text;
    bool ok;
    const char* address; // after the call
    unsigned short port; // after the call
    int reported;        // through the out-parameter
};

// Each case starts from 192.0.2.9 port 7, so that what a call keeps shows.
TEST(INet4Addr, ReadsOnlyADottedQuadAndAPortIn1To65535)
{
    // A text without a port keeps the port already held and reports -1. Every rejected text also
    // reports -1 and leaves address and port as they were, but marks the object invalid. Only
    // decimal dotted quads with no leading zero, sign or blank pass, with a port from 1 to 65535.
    const ParseCase cases[] = {
        {"10.0.0.1:2000", true, "10.0.0.1", 2000, 2000},
        {"10.0.0.1", true, "10.0.0.1", 7, -1},
        {"0.0.0.0:20001", true, "0.0.0.0", 20001, 20001},
        {"255.255.255.255:65535", true, "255.255.255.255", 65535, 65535},
        {"10.0.0.1:0", false, "192.0.2.9", 7, -1},
        {"10.0.0.1:65536", false, "192.0.2.9", 7, -1},
        {"10.0.0.1:", false, "192.0.2.9", 7, -1},
        {"10.0.0.1:20x", false, "192.0.2.9", 7, -1},
        {"10.0.0.1:-5", false, "192.0.2.9", 7, -1},
        {"10.0.0.1:1:2", false, "192.0.2.9", 7, -1},
        {"bad:99", false, "192.0.2.9", 7, -1},
        {"10", false, "192.0.2.9", 7, -1},
        {"10.1:80", false, "192.0.2.9", 7, -1},
        {"0x0a.0.0.1", false, "192.0.2.9", 7, -1},
        {"010.0.0.1", false, "192.0.2.9", 7, -1},
        {"256.0.0.1", false, "192.0.2.9", 7, -1},
        {" 10.0.0.1", false, "192.0.2.9", 7, -1},
        {"", false, "192.0.2.9", 7, -1},
    };
    for (const ParseCase& c : cases) {
        INet4::Addr addr;
        ASSERT_TRUE(addr.Assign("192.0.2.9:7"));
        // Preset so that a call which never writes the out-parameter would show.
        int reported = 12345;
        testsupport::Capture errors(std::cerr);
        EXPECT_EQ(addr.Assign(c.text, &reported), c.ok) << c.text;
        EXPECT_EQ(addr.IsValid(), c.ok) << c.text;
        EXPECT_STREQ(addr.GetStrAddr(), c.address) << c.text;
        EXPECT_EQ(addr.port(), c.port) << c.text;
        EXPECT_EQ(reported, c.reported) << c.text;
        // A failure must name the offending text in quotes on std::cerr, and a success writes
        // nothing there.
        if (c.ok)
            EXPECT_EQ(errors.text(), "") << c.text;
        else
            EXPECT_NE(errors.text().find("\"" + std::string(c.text) + "\""), std::string::npos)
                << c.text << ": " << errors.text();
    }
}

TEST(INet4Addr, ATextThatDoesNotParseNeverLeavesAUsableAddress)
{
    testsupport::Capture errors(std::cerr);
    INet4::Addr fromText(std::string("controller-host:20001"));
    EXPECT_FALSE(fromText.IsValid());

    INet4::Addr assigned;
    EXPECT_TRUE(assigned.IsValid());
    // An unparseable text makes a valid address invalid; a good one makes it valid again, and the
    // port stays 0 from the default.
    assigned = std::string("10.0.0.300");
    EXPECT_FALSE(assigned.IsValid());
    assigned = std::string("10.0.0.3");
    EXPECT_TRUE(assigned.IsValid());
    EXPECT_EQ(assigned.GetString(), "10.0.0.3:0");

    assigned = std::string("x");
    // Reset returns the object to a valid state after a failed assignment.
    assigned.Reset();
    EXPECT_TRUE(assigned.IsValid());
}

TEST(INet4Addr, PrintsAndComparesAddressAndPort)
{
    INet4::Addr a(std::string("10.0.0.1:2000"));
    INet4::Addr b;
    b.Assign(htonl(0x0A000001));
    b.port(2000);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.IsEqual(b));
    b.port(2001);
    EXPECT_TRUE(a != b);

    EXPECT_EQ(a.GetString(), "10.0.0.1:2000");
    std::ostringstream os;
    // std::hex on the stream leaves the output in decimal.
    os << std::hex << a;
    EXPECT_EQ(os.str(), "10.0.0.1:2000");
    EXPECT_EQ(a.GetVector(), (std::vector<char>{10, 0, 0, 1}));
    EXPECT_EQ(INet4::Addr(std::string("192.168.200.255")).GetVector(),
              (std::vector<char>{char(192), char(168), char(200), char(255)}));

    sockaddr_in raw = a.address();
    raw.sin_family = AF_UNIX;
    // Only address and port are compared, so a different family still compares equal.
    EXPECT_TRUE(INet4::Addr(raw) == a) << "the family is not compared";
    // 16 is the size of sockaddr_in.
    EXPECT_EQ(a.size(), 16u);
}

TEST(INet4Addr, BindsConnectsAndAcceptsThroughTheKernel)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    INet4::Addr local(std::string("127.0.0.1"));
    // Binding with port 0 lets the kernel pick a free port, which getsockname then writes into
    // bound.
    ASSERT_EQ(bind(listener, local, local.size()), 0);
    ASSERT_EQ(listen(listener, 1), 0);

    INet4::Addr bound;
    socklen_t length = bound.size();
    ASSERT_EQ(getsockname(listener, bound, &length), 0);
    EXPECT_STREQ(bound.GetStrAddr(), "127.0.0.1");
    EXPECT_NE(bound.port(), 0);

    INet4::Addr target;
    ASSERT_TRUE(target.Assign("127.0.0.1:" + std::to_string(bound.port())));
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, target, target.size()), 0);

    INet4::Addr peer;
    length = peer.size();
    int accepted = accept(listener, peer, &length);
    ASSERT_GE(accepted, 0);
    INet4::Addr clientSide;
    length = clientSide.size();
    getsockname(client, clientSide, &length);
    // The peer address from accept equals the client socket's own local address.
    EXPECT_EQ(peer, clientSide);
    close(accepted);
    close(client);
    close(listener);
}

} // namespace
