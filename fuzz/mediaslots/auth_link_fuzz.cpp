// The dial-in authentication reader fed a random stream in random segments:
// the first octet of each step gives the segment length. Every record that
// comes out must hold 12..512 octets and match its own length field; once the
// connection has ended nothing more may come out.

#include "mediaslots/auth_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <streambuf>

namespace {

class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

struct Sink : AuthClient::Owner {
    void OnAuth(AuthClient&, const ModemAuth::Record& record) override
    {
        if (ended || record.size() < ModemAuth::headerSize || record.size() > ModemAuth::recordMax ||
            record.length() != record.size())
            std::abort();
    }
    void OnAuthSocketDisconnect(AuthClient* client) override
    {
        delete client;
        ended = true;
    }
    bool ended = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Discard discard;
    static std::streambuf* quiet = std::cerr.rdbuf(&discard);
    (void)quiet;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    Fd connection(ends[1]);
    connection.NonBlock();
    Sink sink;
    LogRateLimit lines;
    AuthClient* client = new AuthClient(std::move(connection), INet4::Addr("127.0.0.1:1"), sink, lines, 0);
    size_t at = 0;
    while (at < size && !sink.ended) {
        size_t segment = std::min<size_t>(size - at - 1, data[at] + 1u);
        if (segment && ::write(ends[0], data + at + 1, segment) < 0)
            break;
        at += 1 + segment;
        client->OnSocketEvent(-1, POLLIN);
    }
    if (!sink.ended) {
        ::shutdown(ends[0], SHUT_WR);
        client->OnSocketEvent(-1, POLLIN);
    }
    if (!sink.ended)
        delete client;
    ::close(ends[0]);
    return 0;
}
