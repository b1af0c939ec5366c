/*
 * Accepts TCP clients on a non-blocking listener, gives each a heap-allocated Connection with its
 * own Event, and serves them through OnDataEvent. OnDataEvent keeps the client in current_ while
 * Serve reads a 4-octet header, then the body it announces, for the receiver. Send frames a body
 * once and writes it to current_ alone during that call, else to every client. CloseConnection
 * resets current_ when it matches, so callers learn of a drop made deeper in the stack.
 */
#include "control/tpkt_tracer.h"

#include "framework/fd.h"
#include "framework/inet4.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <iostream>
#include <iterator>

// end() means no client is being served, so Send writes to every client.
TPKTTracer::TPKTTracer() : current_(connections_.end()) {}

TPKTTracer::~TPKTTracer()
{
    for (Connection* connection : connections_)
        delete connection;
}

bool TPKTTracer::Listen(unsigned short port)
{
    Fd socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!socket.is_valid())
        return false;
    INet4::Addr any;
    any.port(port);
    if (bind(socket.lowlevel_fd(), any, any.size()) != 0 || listen(socket.lowlevel_fd(), 1) != 0
        || !socket.NonBlock())
        return false;
    listen_.Bind("TPKTTracer::OnEvent", &TPKTTracer::OnEvent, this);
    listen_.Schedule(socket, POLLIN);
    return listen_.IsActive();
}

unsigned short TPKTTracer::ListeningPort() const
{
    INet4::Addr local;
    socklen_t size = local.size();
    if (!listen_.IsActive() || getsockname(listen_.lowlevel_fd(), local, &size) != 0)
        return 0;
    return local.port();
}

void TPKTTracer::OnEvent(int fd, short revents)
{
    if (!(revents & POLLIN))
        return;
    // Drains every pending connection in one wakeup; on the non-blocking socket the loop ends with
    // a failed accept.
    for (;;) {
        INet4::Addr peer;
        socklen_t size = peer.size();
        Fd client(accept(fd, peer, &size));
        if (!client.is_valid()) {
            const int error = errno;
            // These failures leave the client queued, so POLLIN would fire again at once; polling
            // stops until resume_ restores it after accept_pause ms.
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                listen_.SetEvents(0);
                resume_.set(accept_pause, &TPKTTracer::OnResume, this);
            }
            return;
        }
        if (lines_.pass())
            std::clog << "ACP connection open from " << peer << lines_.held() << std::endl;
        if (!client.NonBlock())
            continue;
        Connection* connection = new Connection;
        connection->event.Bind("TPKTTracer::OnDataEvent", &TPKTTracer::OnDataEvent, this);
        connection->event.Schedule(client, POLLIN);
        connections_.push_back(connection);
    }
}

void TPKTTracer::OnDataEvent(int fd, short revents)
{
    current_ = FindConnection(fd);
    if (current_ == connections_.end())
        return;
    // Errors and hangups are checked first, so unread data on such a socket is dropped with it.
    if (revents & (POLLERR | POLLHUP))
        CloseConnection(current_);
    else if (revents & POLLIN)
        Serve(current_);
    // Reset even after a drop, so a later Send outside a frame broadcasts.
    current_ = connections_.end();
}

bool TPKTTracer::Serve(Connections::iterator where)
{
    Connection& client = **where;
    const int fd = client.event.lowlevel_fd();
    for (;;) {
        // Asks only for what the current header or body still lacks, so one read never takes
        // octets of the next frame.
        ssize_t count = recv(fd, client.buffer + client.received, client.wanted - client.received, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (count <= 0) {
            CloseConnection(where);
            return false;
        }
        client.received += uint32_t(count);
        if (client.received < client.wanted)
            return true;

        if (!client.reading_header) {
            if (receiver_) {
                // The receiver may Send an answer; a failed one closes this very client and
                // deletes `client`, which the reset current_ reveals.
                receiver_->OnFrame(client.buffer, client.wanted);
                // A failed answer from inside the receiver has dropped the client.
                if (current_ == connections_.end())
                    return false;
            }
            client.reading_header = true;
            client.received = 0;
            client.wanted = 4;
            continue;
        }

        // Big-endian length including the header: 03 00 00 0A gives 10, a 6-octet body; 00 04
        // gives an empty body, which is skipped; 02 04 gives 516, a 512-octet body, the most
        // accepted. The length < 4 test comes first, so length - 4 cannot wrap.
        const unsigned length = unsigned(client.buffer[2]) << 8 | client.buffer[3];
        if (client.buffer[0] != 3 || client.buffer[1] != 0 || length < 4 || length - 4 > max_body) {
            CloseConnection(where);
            return false;
        }
        client.received = 0;
        client.wanted = length - 4;
        client.reading_header = client.wanted == 0;
        if (client.reading_header)
            client.wanted = 4;
    }
}

void TPKTTracer::Send(const void* data, unsigned length)
{
    // The limit keeps total within 16 bits: 65531 octets give 65535, header 03 00 FF FF.
    if (length > max_send) {
        std::cerr << "TPKTTracer: frame of " << length << " octets refused, a frame carries at most " << max_send
                  << std::endl;
        return;
    }
    const unsigned total = length + 4;
    const unsigned char header[4] = {3, 0, static_cast<unsigned char>(total >> 8),
                                     static_cast<unsigned char>(total & 0xFF)};
    if (current_ != connections_.end()) {
        SendTo(current_, header, data, length);
        return;
    }
    // The next iterator is taken first because SendTo may erase `where`.
    for (Connections::iterator where = connections_.begin(); where != connections_.end();) {
        Connections::iterator next = std::next(where);
        SendTo(where, header, data, length);
        where = next;
    }
}

void TPKTTracer::SendTo(Connections::iterator where, const unsigned char* header, const void* data, unsigned length)
{
    iovec pieces[2] = {{const_cast<unsigned char*>(header), 4}, {const_cast<void*>(data), length}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = 2;
    // Never the broken-pipe signal: a client that has gone only fails the write.
    ssize_t count = sendmsg((*where)->event.lowlevel_fd(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0 && errno == EINTR)
        return;
    // A short write, including one cut by a full socket buffer under MSG_DONTWAIT, drops the
    // client, since nothing is queued.
    if (count != ssize_t(length) + 4)
        CloseConnection(where);
}

void TPKTTracer::CloseConnection(Connections::iterator where)
{
    if (where == current_)
        current_ = connections_.end();
    // The list holds raw pointers, so the Connection is deleted before its node is erased.
    delete *where;
    connections_.erase(where);
}

TPKTTracer::Connections::iterator TPKTTracer::FindConnection(int fd)
{
    for (Connections::iterator where = connections_.begin(); where != connections_.end(); ++where)
        if ((*where)->event.lowlevel_fd() == fd)
            return where;
    return connections_.end();
}
