/*
 * Tests AuthClient, the reader and writer of ModemAuth records, over a local socket pair. Link
 * plays the client's owner: it keeps the server end, writes octets into it with put, and drives
 * the client by handing it poll events, while OnAuth collects each complete record and
 * OnAuthSocketDisconnect deletes the client and counts the disconnect. The record builders are
 * checked first for size and field layout; the reader then for records split across writes,
 * out-of-range length fields, peer close and poll errors; the writer for whole records, a failure
 * met inside the reader, and a full socket.
 */
#include "mediaslots/auth_link.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

using ModemAuth::Record;

// One client on one end of a socket pair; the test writes the server's side.
struct Link : AuthClient::Owner {
    // The client's end is non-blocking and moved into the client, which owns it from then on;
    // Activate comes before any event is delivered.
    Link()
    {
        int ends[2];
        EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
        server = ends[0];
        Fd connection(ends[1]);
        connection.NonBlock();
        client = new AuthClient(std::move(connection), INet4::Addr("127.0.0.1:40000"), *this, lines, 0);
        client->Activate();
    }
    ~Link() override
    {
        // Deleting a null pointer does nothing, so this is harmless after a disconnect has already
        // deleted the client.
        delete client;
        ::close(server);
    }
    void OnAuth(AuthClient& from, const Record& record) override
    {
        EXPECT_EQ(&from, client);
        received.push_back(record.octets());
        // Replying from inside the read callback is how the deferred-deletion test makes Send fail
        // while the client is still reading.
        if (sendBack)
            sendResults.push_back(from.Send(ModemAuth::acceptRecord(record.session())));
    }
    void OnAuthSocketDisconnect(AuthClient* ended) override
    {
        EXPECT_EQ(ended, client);
        // The owner, not the client, deletes the client on disconnect; the pointer is cleared so
        // the destructor does not delete it twice.
        delete ended;
        client = nullptr;
        ++disconnects;
    }
    void put(const std::vector<unsigned char>& octets)
    {
        ASSERT_EQ(ssize_t(octets.size()), ::write(server, octets.data(), octets.size()));
    }
    // The descriptor argument is -1; the tests give only the poll flags.
    void event(short revents = POLLIN) { client->OnSocketEvent(-1, revents); }

    LogRateLimit lines;
    int server = -1;
    AuthClient* client = nullptr;
    std::vector<std::vector<unsigned char>> received;
    bool sendBack = false;
    std::vector<bool> sendResults;
    int disconnects = 0;
};

std::vector<unsigned char> joined(std::initializer_list<Record> records)
{
    std::vector<unsigned char> octets;
    for (const Record& record : records)
        octets.insert(octets.end(), record.octets().begin(), record.octets().end());
    return octets;
}

TEST(AuthLinkRecords, LayoutInHostOrderWithSignedWords)
{
    // 12 header bytes, a zero word at offset 12, then the five values: 12 + 4 + 20 = 36 octets,
    // with -1 stored as 0xffffffff at offset 32.
    Record ip = ModemAuth::ipRecord(7, {0x0100000a, 0x00ffffff, 0x0200000a, 0x08080808, -1});
    ASSERT_EQ(36u, ip.size());
    EXPECT_EQ(36u, ip.length());
    EXPECT_EQ(3u, ip.type());
    EXPECT_EQ(7, ip.session());
    EXPECT_EQ(0u, ip.word(12));
    EXPECT_EQ(0x0100000au, ip.word(16));
    EXPECT_EQ(0xffffffffu, ip.word(32));
    Record accept = ModemAuth::acceptRecord(-1);
    EXPECT_EQ(16u, accept.size());
    EXPECT_EQ(-1, accept.session());
    EXPECT_EQ(1u, accept.word(12));
    EXPECT_EQ(0u, accept.word(16)) << "past the end reads as 0";
}

TEST(AuthLinkRecords, RequestTextsEndAtNulOrField)
{
    std::string name64(64, 'n');
    // A 72-character name fills its 64-byte field with no NUL; 12 + 64 + 64 = 140 octets.
    Record request = ModemAuth::requestRecord(3, name64 + "overflow", "secret");
    ASSERT_EQ(140u, request.size());
    EXPECT_EQ(name64, request.text(12, 64));
    EXPECT_EQ("secret", request.text(76, 64));
}

// The same octets arrive in different segmentations: each gives the same records.
TEST(AuthLinkReader, RecordsAcrossAndWithinSegments)
{
    // The stream is 140 + 64 + 12 = 216 octets; segments of 1, 3, 13, 140 and all 216 split
    // records at the start, mid-header, mid-body and on record bounds.
    std::vector<unsigned char> stream = joined({ModemAuth::requestRecord(2, "anna", "pw"),
                                                ModemAuth::makeRecord(ModemAuth::ATTR_ACCOUNTING, 2,
                                                                      std::vector<uint32_t>(13, 0x80000000u)),
                                                ModemAuth::makeRecord(7, 5, {})});
    for (size_t segment : {size_t(1), size_t(3), size_t(13), size_t(140), stream.size()}) {
        SCOPED_TRACE(segment);
        Link link;
        for (size_t at = 0; at < stream.size(); at += segment) {
            size_t length = std::min(segment, stream.size() - at);
            link.put(std::vector<unsigned char>(stream.begin() + at, stream.begin() + at + length));
            link.event();
        }
        ASSERT_EQ(3u, link.received.size());
        EXPECT_EQ(140u, link.received[0].size());
        EXPECT_EQ(64u, link.received[1].size());
        EXPECT_EQ(12u, link.received[2].size());
        // After all three records the session id is 5, that of the last record read.
        EXPECT_EQ(5, link.client->GetSessionId());
    }
}

TEST(AuthLinkReader, LengthOutsideTheHeaderAndBufferDropsTheConnection)
{
    struct Case {
        uint32_t length;
        bool kept;
    } cases[] = {{3, false}, {4, false}, {11, false}, {12, true}, {512, true}, {513, false}, {0xffffffff, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Link link;
        // A kept length gets exactly that many octets, so one record completes; a dropped one gets
        // 16, enough for the length to be read.
        std::vector<unsigned char> octets(c.kept ? c.length : 16);
        std::memcpy(octets.data(), &c.length, 4);
        link.put(octets);
        link.event();
        EXPECT_EQ(c.kept ? 0 : 1, link.disconnects);
        EXPECT_EQ(c.kept ? 1u : 0u, link.received.size());
    }
}

TEST(AuthLinkReader, PeerCloseMidRecordEndsTheClient)
{
    Link link;
    std::vector<unsigned char> request = ModemAuth::requestRecord(1, "u", "p").octets();
    link.put(std::vector<unsigned char>(request.begin(), request.begin() + 50));
    link.event();
    // 50 of 140 octets completes no record, so the session id is still -1.
    EXPECT_EQ(-1, link.client->GetSessionId());
    ::shutdown(link.server, SHUT_WR);
    link.event();
    EXPECT_EQ(1, link.disconnects);
    EXPECT_TRUE(link.received.empty());
}

TEST(AuthLinkReader, PollErrorOrHangUpEndsTheClient)
{
    for (short revents : {short(POLLERR), short(POLLHUP), short(POLLIN | POLLHUP)}) {
        Link link;
        // Even POLLIN together with POLLHUP, with nothing to read, ends the client.
        link.event(revents);
        EXPECT_EQ(1, link.disconnects);
    }
}

TEST(AuthLinkSend, WritesTheWholeRecord)
{
    Link link;
    EXPECT_TRUE(link.client->Send(ModemAuth::acceptRecord(9)));
    unsigned char octets[64];
    ASSERT_EQ(16, ::read(link.server, octets, sizeof octets));
    EXPECT_EQ(ModemAuth::acceptRecord(9).octets(), std::vector<unsigned char>(octets, octets + 16));
}

// A send from inside the handling of a received record that ends the
// connection: the client stays whole until the reading returns, then goes.
TEST(AuthLinkSend, FailureInsideTheReaderDefersTheDeletion)
{
    Link link;
    link.sendBack = true;
    link.put(ModemAuth::requestRecord(4, "u", "p").octets());
    ::shutdown(link.server, SHUT_RD);
    link.event();
    ASSERT_EQ(1u, link.sendResults.size());
    EXPECT_FALSE(link.sendResults[0]);
    EXPECT_EQ(1, link.disconnects);
    EXPECT_EQ(nullptr, link.client);
}

TEST(AuthLinkSend, FullSocketEndsTheConnection)
{
    Link link;
    int small = 1;
    ::setsockopt(link.server, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    bool sent = true;
    // Each 16-octet record goes into a receive buffer made as small as the system allows, and
    // nothing reads it, so the non-blocking send fills up and fails well within the loop.
    for (int i = 0; i < 100000 && sent; ++i)
        sent = link.client->Send(ModemAuth::ipRecord(1, {}));
    EXPECT_FALSE(sent);
    EXPECT_EQ(1, link.disconnects);
}

} // namespace
