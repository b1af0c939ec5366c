/*
 * Moves octets between a connected stream socket and the layer above. A readiness event runs
 * on_event, which reads once into a pool packet and hands it up through on_message. Packets sent
 * down meanwhile are collected in joined_ and written by flush_joined. Every write goes through
 * write_all, which loops until all octets are sent or its budget runs out. Any failure goes
 * through on_error, which releases the socket and then reports an error status. The destroyed_
 * flag lets a read notice that the layer above deleted this object while the read was handed up.
 */
#include "protocol/strm_protocol.h"

#include "framework/clock.h"
#include "framework/diag/ext.h"
#include "framework/error.h"
#include "framework/multiplexer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <iostream>

int strm_protocol_debug = 0;

namespace {

// strerror text for an errno value, used in the error statuses.
std::string system_text(int error)
{
    return std::strerror(error);
}

} // namespace

StrmProtocol::StrmProtocol()
{
    init();
}

StrmProtocol::StrmProtocol(Fd fd)
{
    // The handler is bound before the socket is taken over.
    init();
    attach(fd);
}

StrmProtocol::~StrmProtocol()
{
    if (strm_protocol_debug)
        std::clog << "Enter StrmProtocol::~StrmProtocol() this=" << std::hex << this << std::dec << std::endl;
    // A read still handed up checks this flag after on_message returns and touches no member once
    // it is set.
    if (destroyed_)
        *destroyed_ = true;
    // Any joined answers still go out before the socket closes.
    release();
}

void StrmProtocol::init()
{
    overflow_ = 0;
    trace_ = false;
    event_.Bind("StrmProtocol::on_event", &StrmProtocol::on_event, this);
}

void StrmProtocol::attach(Fd fd)
{
    // A socket held before is flushed and closed first, so its pending octets never reach the new
    // one.
    release();
    socket_ = fd;
    // A freshly connected socket has nothing queued, so a positive TIOCOUTQ
    // means this system reports free space there rather than queued octets.
    int value = 0;
    // The probe is made once per attach, and the result picks the formula used by free_space().
    free_space_flag_ = ioctl(socket_.lowlevel_fd(), TIOCOUTQ, &value) == 0 && value > 0;
}

void StrmProtocol::release()
{
    // With no socket there is nothing to flush or close, so later calls return here.
    if (!socket_.is_valid())
        return;
    // What was sent before the release goes out before the socket closes;
    // nothing is reported from here, the link is going down anyway.
    joining_ = false;
    if (!joined_.empty()) {
        std::vector<unsigned char> octets;
        // The swap leaves joined_ empty before the write starts.
        octets.swap(joined_);
        // Only logged and counted: reporting would go through on_error, which calls release again.
        write_all(octets.data(), octets.size(), OnFailure::drop);
    }
    event_.Release();
    close(socket_);
}

// ---- queries

int StrmProtocol::sendbuf_space() const
{
    int value = -1;
    socklen_t size = sizeof value;
    return getsockopt(socket_.lowlevel_fd(), SOL_SOCKET, SO_SNDBUF, &value, &size) == 0 ? value : -1;
}

int StrmProtocol::recvbuf_space() const
{
    int value = -1;
    socklen_t size = sizeof value;
    return getsockopt(socket_.lowlevel_fd(), SOL_SOCKET, SO_RCVBUF, &value, &size) == 0 ? value : -1;
}

int StrmProtocol::inq_space() const
{
    int value = -1;
    return ioctl(socket_.lowlevel_fd(), FIONREAD, &value) == 0 ? value : -1;
}

int StrmProtocol::outq_space() const
{
    int value = -1;
    return ioctl(socket_.lowlevel_fd(), TIOCOUTQ, &value) == 0 ? value : -1;
}

int StrmProtocol::free_space() const
{
    // Example: with an SO_SNDBUF of 16384 and 1000 octets queued, the free space is 15384. When
    // the flag is set, TIOCOUTQ already gives the free space.
    return free_space_flag_ ? outq_space() : sendbuf_space() - outq_space();
}

void StrmProtocol::PutHeader(std::ostream& os) const
{
    os << "SockStream[" << service_name_ << "]: ";
}

void StrmProtocol::put_buffers(std::ostream& os) const
{
    // A failed query's -1 prints as the largest unsigned value, 4294967295 with a 32-bit unsigned.
    os << ", sendbuf=" << unsigned(sendbuf_space()) << ", recvbuf=" << unsigned(recvbuf_space())
       << ", free=" << unsigned(free_space()) << ", inq=" << unsigned(inq_space())
       << ", outq=" << unsigned(outq_space());
}

// ---- protocol

void StrmProtocol::local_prepare_head(Packet& p)
{
    // The stream layer adds no header or trailer of its own.
    p.reserve_head(0);
}

void StrmProtocol::local_prepare_tail(Packet& p)
{
    p.reserve_tail(0);
}

void StrmProtocol::local_activate()
{
    if (!socket_.is_valid()) {
        // Activation without a socket fails at once, and no polling is scheduled.
        on_deactivate(new Protocol_status_error(this, "fd not attached"));
        return;
    }
    event_.Schedule(socket_, POLLIN);
    on_activate();
}

void StrmProtocol::local_deactivate()
{
    release();
    on_deactivate(new Protocol_status_success(this, "success"));
}

void StrmProtocol::on_error(const std::string& text)
{
    // The socket failed: what was joined cannot go out any more.
    joined_.clear();
    // joined_ is cleared before release, so release does not try to write to a failed socket.
    joining_ = false;
    release();
    on_deactivate(new Protocol_status_error(this, text));
}

// ---- up

void StrmProtocol::on_event(int, short revents)
{
    // An error takes precedence over data that arrived with it, so that data is never read.
    if (revents & POLLERR) {
        // The socket's pending error says what went wrong.
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(socket_.lowlevel_fd(), SOL_SOCKET, SO_ERROR, &error, &size);
        // If getsockopt fails or finds no pending error, error stays 0 and the generic text is
        // used.
        on_error("pollerr: " + (error ? system_text(error) : std::string("socket error")));
    } else if (revents & POLLHUP) {
        on_error("pollhup: connection hung up");
    } else if (revents & POLLIN) {
        do_read();
    }
}

void StrmProtocol::do_read()
{
    // Octets that find no pool buffer are read here and dropped.
    static unsigned char discard[packet_max_size];

    Packet p;
    // This fails when the pool has no free buffer.
    bool have_buffer = p.reserve_head(0);
    unsigned char* into = have_buffer ? p.tail() : discard;
    unsigned room = have_buffer ? p.tailroom() : sizeof discard;

    read_measure_.begin();
    ssize_t n = recv(socket_.lowlevel_fd(), into, room, MSG_DONTWAIT | MSG_NOSIGNAL);
    // errno is saved at once, because the measurement call that follows could change it.
    int error = errno;
    read_measure_.end();

    if (n < 0) {
        // These errno values are spurious wakeups or interruptions; the next readiness event
        // retries.
        if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR)
            on_error("read error: " + system_text(error));
        return;
    }
    // recv returns 0 when the peer has shut down its side of the stream.
    if (n == 0) {
        on_error("read error: connection closed by peer");
        return;
    }
    if (!have_buffer) {
        drops_.report("SockStream[" + service_name_ + "]", unsigned(n));
        return;
    }
    if (trace_) {
        std::clog << ext::header(this) << "receive success";
        put_buffers(std::clog);
        std::clog << std::endl;
    }
    // Marks the n received octets as the packet's data.
    p.put(unsigned(n));

    bool destroyed = false;
    bool* outer = destroyed_;
    // The previous flag is kept so that a nested read restores it on return.
    destroyed_ = &destroyed;
    joining_ = true;
    on_message(p);
    // The object has already been destroyed here, so reading destroyed_ or calling flush_joined
    // would touch freed memory.
    if (destroyed)
        return;
    destroyed_ = outer;
    flush_joined();
}

void StrmProtocol::flush_joined()
{
    joining_ = false;
    if (joined_.empty())
        return;
    std::vector<unsigned char> octets;
    octets.swap(joined_);
    // A reported failure has already run on_error, and the layer above may have deleted this
    // object.
    if (!write_all(octets.data(), octets.size(), OnFailure::report))
        return;  // the layer is down and may be gone
    // Keep the storage for the next read's answers.
    octets.clear();
    // The emptied vector goes back into joined_ with its capacity kept.
    joined_.swap(octets);
}

// ---- down

void StrmProtocol::message(Packet& p)
{
    const Packet& view = p;
    const unsigned char* data = view.null() ? nullptr : view.data();
    // A null packet gives a null pointer and size 0, so write_all sends nothing and returns true.
    const size_t size = data ? view.length() : 0;
    // Without a valid socket nothing is joined, and write_all reports the failure straight away.
    if (joining_ && socket_.is_valid()) {
        joined_.insert(joined_.end(), data, data + size);
        return;
    }
    write_all(data, size, OnFailure::report);
}

bool StrmProtocol::write_all(const unsigned char* data, size_t size, OnFailure failure)
{
    const unsigned char* cursor = data;
    const unsigned char* end = data + size;
    write_measure_.begin();
    const unsigned start = Mux::milliseconds();

    while (cursor != end) {
        // With MSG_DONTWAIT, a full send queue returns EAGAIN instead of blocking.
        ssize_t n = send(socket_.lowlevel_fd(), cursor, size_t(end - cursor), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) {
            // A partial send only moves the cursor forward; the loop sends the rest.
            cursor += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Errno error;
            write_measure_.end();
            std::cerr << ext::header(this) << "write error";
            put_buffers(std::cerr);
            std::cerr << ", error=" << error << std::endl;
            ++overflow_;
            if (failure == OnFailure::report)
                on_error("write error: " + system_text(error.value()));
            return false;
        }
        // One budget for the whole write, counted from its start.
        int wait = int(write_budget) - int(Mux::milliseconds() - start);
        int ready = 0;
        if (wait > 0) {
            multiplexer.resetWD();
            ready = wait_writable(wait);
            int poll_error = errno;
            multiplexer.resetWD();
            // An interrupted poll retries the send, and the budget still counts from the start of
            // the write.
            if (ready == -1 && poll_error == EINTR)
                continue;
        }
        // Both a timeout (0) and a poll failure (-1) end the write as a timeout.
        if (ready != 1) {
            write_measure_.end();
            std::cerr << ext::header(this) << "write timeout";
            put_buffers(std::cerr);
            std::cerr << std::endl;
            ++overflow_;
            if (failure == OnFailure::report)
                on_error("write timeout");
            return false;
        }
    }
    if (trace_) {
        std::clog << ext::header(this) << "write success";
        put_buffers(std::clog);
        std::clog << std::endl;
    }
    write_measure_.end();
    return true;
}

int StrmProtocol::wait_writable(int ms)
{
    pollfd entry{socket_.lowlevel_fd(), POLLOUT, 0};
    return poll(&entry, 1, ms);
}
