// The RTCP packets as octets, and as tshark's rtcp dissector reads the
// datagrams a loopback listener received: an oracle that owes nothing to the
// encoder.

#include "mediaslots/rtcp.h"

#include "tests/framework/capture_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string encoded(const RTPC::Msg& message, unsigned size = 1024)
{
    std::vector<char> buffer(size + 1, char(0x55));
    unsigned length = message.encode(buffer.data(), size);
    return std::string(buffer.data(), length);
}

std::string hex(const std::string& octets)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (char c : octets) {
        text += digits[(unsigned char)c >> 4];
        text += digits[(unsigned char)c & 15];
    }
    return text;
}

RTPC::SDES threeItems(uint32_t ssrc, const std::string& cname = "gw1@kelvord")
{
    RTPC::SDES sdes(ssrc);
    sdes.add(RTPC::SDES::Item::CNAME, cname);
    sdes.add(RTPC::SDES::Item::EMAIL, "noc@example.net");
    sdes.add(RTPC::SDES::Item::PHONE, "+1 555 0100");
    return sdes;
}

TEST(Rtcp, EncodesTheSourceDescriptionAndTheBye)
{
    struct Case {
        const char* what;
        std::string packet;
        std::string expected;
    } cases[] = {
        // 4 + 4 + (2+3) + (2+0) + (2+1) + end 1 = 19 -> 20, length field 4.
        {"three items", encoded([] {
             RTPC::SDES sdes(0x12345678);
             sdes.add(RTPC::SDES::Item::CNAME, "abc");
             sdes.add(RTPC::SDES::Item::EMAIL, "");
             sdes.add(RTPC::SDES::Item::PHONE, "5");
             return sdes;
         }()),
         "81ca0004" "12345678" "0103616263" "0300" "040135" "00" "00"},
        // Items that end on a word boundary still get their end octet and a
        // word of zeros.
        {"end on a boundary", encoded([] {
             RTPC::SDES sdes(1);
             sdes.add(RTPC::SDES::Item::CNAME, "ab");
             return sdes;
         }()),
         "81ca0003" "00000001" "01026162" "00000000"},
        {"no items", encoded(RTPC::SDES(0xCAFEBABE)), "81ca0001" "cafebabe"},
        {"empty reason", encoded(RTPC::BYE(7, "")), "81cb0001" "00000007"},
        {"session end", encoded(RTPC::BYE(0x12345678, "session end")),
         "81cb0004" "12345678" "0b" "73657373696f6e20656e64"},
        {"reason padded", encoded(RTPC::BYE(2, "bye")), "81cb0002" "00000002" "03627965"},
        {"buffer of 7", encoded(RTPC::BYE(2, "bye"), 7), ""},
        {"buffer of 8: the SSRC alone", encoded(threeItems(9), 8), "81ca0001" "00000009"},
        // 12 octets of room leave 4 after the SSRC: no item fits, the chunk
        // is the SSRC alone.
        {"no room for an item", encoded(threeItems(9), 12), "81ca0001" "00000009"},
        // The reason is cut to what the buffer holds in whole words.
        {"reason cut", encoded(RTPC::BYE(2, "session end"), 15), "81cb0002" "00000002" "03736573"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(c.packet), c.expected) << c.what;
}

TEST(Rtcp, CutsTextsTo255OctetsAndLeavesOutItemsThatDoNotFit)
{
    RTPC::SDES sdes(1);
    sdes.add(RTPC::SDES::Item::CNAME, std::string(300, 'x'));
    std::string packet = encoded(sdes);
    ASSERT_EQ(packet.size(), 4u + 4 + 2 + 255 + 1 + 2);
    EXPECT_EQ((unsigned char)packet[9], 255);
    EXPECT_EQ(packet.substr(10, 255), std::string(255, 'x'));
    EXPECT_EQ(packet.substr(265), std::string(3, '\0'));

    // The second item needs 8 octets; 4 are left after the first.
    RTPC::SDES two(1);
    two.add(RTPC::SDES::Item::CNAME, "abcdef");
    two.add(RTPC::SDES::Item::EMAIL, "xyz");
    EXPECT_EQ(hex(encoded(two, 20)), "81ca0004" "00000001" "0106616263646566" "00000000");

    RTPC::BYE bye(1, std::string(300, 'r'));
    std::string byePacket = encoded(bye);
    ASSERT_EQ(byePacket.size(), 4u + 4 + 256);
    EXPECT_EQ((unsigned char)byePacket[8], 255);
}

// ---- tshark

// The datagrams as an IPv4 capture (link type RAW): header checksums 0, which
// the dissector does not check by default.
std::string capture(const std::vector<std::string>& datagrams, unsigned port)
{
    std::string file = testsupport::pcapHeader(101);
    unsigned second = 0;
    for (const std::string& payload : datagrams) {
        std::string udp;
        testsupport::put16(udp, 40000);
        testsupport::put16(udp, port);
        testsupport::put16(udp, unsigned(8 + payload.size()));
        testsupport::put16(udp, 0);
        udp += payload;
        std::string ip;
        testsupport::put16(ip, 0x4500);
        testsupport::put16(ip, unsigned(20 + udp.size()));
        testsupport::put32(ip, 0);
        testsupport::put16(ip, 0x4011);
        testsupport::put16(ip, 0);
        testsupport::put32(ip, 0x7F000001);
        testsupport::put32(ip, 0x7F000001);
        file += testsupport::pcapRecord(second++, ip + udp);
    }
    return file;
}

TEST(RtcpTshark, TheDissectorReadsWhatALoopbackListenerReceived)
{
    // Each packet goes in a datagram of its own, as the slot sends it.
    int listener = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<std::string> sent = {encoded(threeItems(0x12345678)), encoded(RTPC::SDES(0x0BADF00D)),
                                     encoded(RTPC::BYE(0x12345678, "session end")), encoded(RTPC::BYE(5, "ab")),
                                     encoded(threeItems(77, std::string(300, 'c')))};
    for (const std::string& packet : sent)
        ::sendto(sender, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::vector<std::string> received;
    char buffer[2048];
    for (size_t i = 0; i < sent.size(); ++i) {
        ssize_t n = ::recv(listener, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        received.emplace_back(buffer, size_t(n));
    }
    ::close(sender);
    ::close(listener);
    EXPECT_EQ(received, sent);

    testsupport::TempDir dir;
    std::string path = dir.path() + "/rtcp.pcap";
    std::ofstream(path, std::ios::binary) << capture(received, 5005);
    std::string out = testsupport::runCommand(
        "tshark -r " + path +
        " -d udp.port==5005,rtcp -T fields -E 'separator=;' -E occurrence=a -E aggregator=, -e rtcp.version"
        " -e rtcp.padding -e rtcp.sc -e rtcp.pt -e rtcp.length -e rtcp.ssrc.identifier -e rtcp.sdes.type"
        " -e rtcp.sdes.length -e rtcp.sdes.text -e rtcp.length_check 2>/dev/null");
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    const std::string cut(255, 'c');
    std::vector<std::string> expected = {
        // version, padding, count, type, length, SSRC, item types (0 the
        // end), lengths, texts, the dissector's length check.
        "2;0;1;202;12;0x12345678;1,3,4,0;11,15,11;gw1@kelvord,noc@example.net,+1 555 0100;1",
        // Without items the chunk has no end octet, which the dissector
        // leaves unchecked.
        "2;0;1;202;1;0x0badf00d;;;;",
        "2;0;1;203;4;0x12345678;;11;session end;1",
        "2;0;1;203;2;0x00000005;;2;ab;1",
        "2;0;1;202;73;0x0000004d;1,3,4,0;255,15,11;" + cut + ",noc@example.net,+1 555 0100;1",
    };
    EXPECT_EQ(lines, expected) << out;
}

} // namespace
