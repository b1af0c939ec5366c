/*
 * Implements the TCP connector. Each attempt makes a fresh non-blocking socket, parses the stored
 * host text into attempt_ and calls ConnectSocket. A connect that succeeds at once hands the
 * socket to the link, and one in progress is finished in OnSocketEvent when the socket turns
 * writable. A failed connect schedules a retry through the shared RetrySchedule. A missing socket,
 * a host text that is no address, or a failing getsockopt stops the connector instead.
 */
#include "control/connector_net.h"

#include "framework/error.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <iostream>

namespace Control {

ConnectorNet::ConnectorNet(const std::string& host, unsigned short port)
    : Connector("ConnectorNet::OnSocketEvent"), port_(port), host_(host)
{
}

// The delegated constructor sets port 0. When the whole text parses, host_ keeps only the dotted
// quad and port_ the parsed port, 0 when the text has none since it was preset. Otherwise host_
// keeps the raw text and TryConnect later rejects it.
ConnectorNet::ConnectorNet(const std::string& address) : ConnectorNet(address, 0)
{
    INet4::Addr parsed;
    parsed.port(0);
    if (parsed.Assign(address)) {
        host_ = parsed.GetStrAddr();
        port_ = parsed.port();
    }
}

ConnectorNet::ConnectorNet() : ConnectorNet(std::string(), 0) {}

ConnectorNet::~ConnectorNet() = default;

bool ConnectorNet::PeerAddress(INet4::Addr& peer) const
{
    // Reset clears the previous attempt's address before the port is set and the host parsed.
    peer.Reset();
    peer.port(port_);
    if (peer.Assign(host_))
        return true;
    std::cerr << "can't connect to \"" << host_ << "\" : not an IPv4 address" << std::endl;
    return false;
}

int ConnectorNet::ConnectSocket(int fd, const INet4::Addr& peer)
{
    return connect(fd, peer, peer.size());
}

bool ConnectorNet::TryConnect()
{
    if (!NewAttemptSocket(AF_INET, "socket"))
        return false;
    // Retrying cannot mend the text: the connector stops.
    if (!PeerAddress(attempt_))
        return false;
    // A non-blocking connect may complete at once; the link then takes the socket and socket_ is
    // closed, ready for the next attempt.
    if (ConnectSocket(socket_.lowlevel_fd(), attempt_) == 0) {
        std::clog << "already connected to " << attempt_ << std::endl;
        Connected(socket_, attempt_);
        socket_.close();
        return true;
    }
    Errno error;
    // EINPROGRESS and EINTR both leave the connect running; its outcome is awaited as POLLOUT in
    // OnSocketEvent.
    if (error.value() == EINPROGRESS || error.value() == EINTR) {
        event_.Schedule(socket_, POLLOUT);
        return true;
    }
    std::cerr << "can't connect to " << attempt_ << " : " << error << std::endl;
    // A connect refused at once waits 1000 ms while quick retries remain, then 20000 ms every
    // time.
    RetryAfter(RetrySchedule::connect_failed_wait);
    return true;
}

void ConnectorNet::OnSocketEvent(int, short revents)
{
    if (PollFailed(revents, attempt_))
        return;
    // Events other than error, hang-up or writable are ignored and the watch stays scheduled.
    if (!(revents & POLLOUT))
        return;
    event_.Release();
    int pending = 0;
    socklen_t size = sizeof pending;
    // Writable only means the connect ended; SO_ERROR tells whether it succeeded. Failing to read
    // it stops the connector.
    if (getsockopt(socket_.lowlevel_fd(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
        Errno error;
        std::cerr << "getsockopt(SOL_SOCKET,SO_ERROR) fail: " << error << std::endl;
        Deactivate();
        return;
    }
    if (pending != 0) {
        std::cerr << "fail to connect to " << attempt_ << std::endl;
        RetryAfter(RetrySchedule::pending_error_wait);
        return;
    }
    std::cout << "connected to " << attempt_ << "." << std::endl;
    Connected(socket_, attempt_);
    socket_.close();
}

} // namespace Control
