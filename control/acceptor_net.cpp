/*
 * Implements the TCP controller acceptor and its connection check. AcceptorNet supplies the
 * transport hooks Acceptor calls while binding and accepting: a reusable IPv4 TCP socket, a bind
 * to the policy's address with the configured port, and admission by the access policy. TcpProbe
 * wraps the kernel's TCP_INFO, SO_ERROR and keep-alive options behind virtual calls.
 * AcceptorNetCheckConnection keeps a handle of the accepted socket, runs a self-rearming check
 * from activation on, and after a refusal switches to fast keep-alive with a countdown before
 * dropping the standing connection.
 */
#include "control/acceptor_net.h"

#include "framework/error.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace Control {

// ---- AcceptorNet

AcceptorNet::AcceptorNet() : Acceptor("AcceptorNet::OnSocketEvent") {}

AcceptorNet::AcceptorNet(int port)
    : Acceptor("AcceptorNet::OnSocketEvent"), port_(static_cast<unsigned short>(port))
{
}

AcceptorNet::AcceptorNet(int port, bool log) : AcceptorNet(port)
{
    SetLog(log);
}

INet4::Addr AcceptorNet::ListeningAddress() const
{
    INet4::Addr local;
    socklen_t size = local.size();
    if (!listening_socket().is_valid() || getsockname(listening_socket().lowlevel_fd(), local, &size) != 0)
        local.Reset();
    return local;
}

int AcceptorNet::OpenSocket()
{
    int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd >= 0) {
        int on = 1;
        // SO_REUSEADDR lets a retried bind take a port whose old connections linger in TIME_WAIT;
        // a failure of the option itself goes unnoticed.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    return fd;
}

int AcceptorNet::BindTo(int fd)
{
    // Only the port of the policy's address is replaced, so port 0 lets the system choose one.
    INet4::Addr local = policy_.bind;
    local.port(port_);
    return bind(fd, local, local.size());
}

Fd AcceptorNet::AcceptPeer(int fd, INet4::Addr& peer)
{
    socklen_t size = peer.size();
    // With no peer pending, accept answers -1 with errno set; Acceptor reads that errno after
    // finding the Fd invalid.
    return Fd(accept(fd, peer, &size));
}

bool AcceptorNet::Admit(const INet4::Addr& peer)
{
    if (policy_.Allows(peer))
        return true;
    // Rate-limited like the refusals of Acceptor, since any host reaching the port can trigger
    // this line.
    if (LogOn() && refusals_.pass())
        std::cerr << "refuse connection from " << peer << ": not an allowed controller address" << refusals_.held()
                  << std::endl;
    return false;
}

// ---- TcpProbe

bool TcpProbe::GetInfo(int fd, Info& info)
{
    tcp_info record;
    // Zeroed so that fields the kernel leaves unwritten read as 0.
    std::memset(&record, 0, sizeof record);
    socklen_t size = sizeof record;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &record, &size) != 0)
        return false;
    info.state = record.tcpi_state;
    info.ca_state = record.tcpi_ca_state;
    return true;
}

bool TcpProbe::GetPendingError(int fd, int& error)
{
    // Zeroed first, so a failed query leaves error at 0 and only the false result tells of it.
    error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0;
}

void TcpProbe::SetKeepAlive(int fd, int idle, int interval, int count)
{
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

TcpProbe& TcpProbe::system()
{
    static TcpProbe probe;
    return probe;
}

// ---- AcceptorNetCheckConnection

AcceptorNetCheckConnection::AcceptorNetCheckConnection() = default;

AcceptorNetCheckConnection::AcceptorNetCheckConnection(int port) : AcceptorNet(port) {}

AcceptorNetCheckConnection::AcceptorNetCheckConnection(int port, bool log) : AcceptorNet(port, log) {}

AcceptorNetCheckConnection::~AcceptorNetCheckConnection() = default;

bool AcceptorNetCheckConnection::ImplActivate()
{
    // Nothing to check without a listening socket: the activation has failed.
    if (!AcceptorNet::ImplActivate())
        return false;
    // Arms the first check; every check re-arms itself until ImplDeactivate resets the timer.
    CheckConnection();
    return true;
}

void AcceptorNetCheckConnection::ImplDeactivate()
{
    check_.reset();
    AcceptorNet::ImplDeactivate();
    // A standing connection stays up; the handle of one that has ended goes
    // now, so that the peer sees it closed even when no report resumes us.
    if (GetState() != State::Connected)
        connection_.close();
}

void AcceptorNetCheckConnection::ImplOnDisconnect()
{
    connection_.close();
}

void AcceptorNetCheckConnection::ImplConnected(Fd socket)
{
    connection_ = std::move(socket);
}

void AcceptorNetCheckConnection::ImplRefuseConnection()
{
    // A check already under way keeps its countdown, so repeated refusals cannot postpone the
    // drop.
    if (check_state_ != CheckConnectionState::Idle)
        return;
    check_state_ = CheckConnectionState::CheckConnection;
    countdown_ = countdown_start;
    SetupKeepAlive(true);
    if (LogOn())
        std::cerr << "CheckConnectionState CheckConnection" << std::endl;
}

void AcceptorNetCheckConnection::SetupKeepAlive(bool fast)
{
    // Fast: first probe after 1 s idle, then every 1 s, giving up after 3 unanswered; normal: 7200
    // s, 75 s and 9.
    if (fast)
        probe_->SetKeepAlive(connection_.lowlevel_fd(), 1, 1, 3);
    else
        probe_->SetKeepAlive(connection_.lowlevel_fd(), 7200, 75, 9);
}

void AcceptorNetCheckConnection::CheckConnection()
{
    bool drop = false;
    if (IsConnected()) {
        const int fd = connection_.lowlevel_fd();
        TcpProbe::Info info;
        if (probe_->GetInfo(fd, info)) {
            // Any state but established drops the link, whatever the check state.
            if (info.state != 1) {
                if (LogOn())
                    std::cerr << "connection from " << GetAddr() << " closed: tcp socket change state." << std::endl;
                drop = true;
            }
            if (check_state_ == CheckConnectionState::CheckConnection) {
                if (info.ca_state != 0) {
                    // Example: the countdown starts at 2; the first abnormal check lowers it to 1,
                    // the second to 0 and drops. A return to Open in between ends the watch, so
                    // the drop needs two abnormal checks in a row.
                    if (countdown_ > 0)
                        --countdown_;
                    if (countdown_ <= 0) {
                        if (LogOn())
                            std::cerr << "connection from " << GetAddr() << " closed: tcp socket change ca_state."
                                      << std::endl;
                        drop = true;
                    }
                } else {
                    check_state_ = CheckConnectionState::Idle;
                    SetupKeepAlive(false);
                    if (LogOn())
                        std::cerr << "CheckConnectionState Idle" << std::endl;
                }
            }
        }
        int error = 0;
        // Reading SO_ERROR clears it, so each pending error is reported once; a failed query names
        // errno instead.
        bool read = probe_->GetPendingError(fd, error);
        if (!read || error != 0) {
            if (!read)
                error = errno;
            if (LogOn())
                std::cerr << "connection from " << GetAddr() << " closed: " << std::strerror(error) << std::endl;
            drop = true;
        }
        // Several reasons in one check each write their line but lead to a single disconnect.
        if (drop) {
            check_state_ = CheckConnectionState::Idle;
            // Keep-alive is restored before Disconnect(), while connection_ still holds the
            // socket.
            SetupKeepAlive(false);
            Disconnect();
            if (LogOn())
                std::cerr << "CheckConnectionState Idle" << std::endl;
        }
    }
    // Re-armed whether or not a connection stands, so checking continues between connections.
    check_.set(check_period, &AcceptorNetCheckConnection::OnCheckConnectionTimeout, this);
}

} // namespace Control
