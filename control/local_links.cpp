#include "control/local_links.h"

#include "framework/error.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iostream>

namespace Control {
namespace {

// The address record of a path: cleared, the local family, and the path cut
// to what the record's path field holds with its terminating zero.
class LocalAddress {
public:
    static constexpr size_t max_path = sizeof(sockaddr_un::sun_path) - 1;

    explicit LocalAddress(const std::string& path) : path_(path.substr(0, max_path))
    {
        std::memset(&record_, 0, sizeof record_);
        record_.sun_family = AF_UNIX;
        std::memcpy(record_.sun_path, path_.data(), path_.size());
    }

    const std::string& path() const { return path_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&record_); }
    static socklen_t size() { return sizeof(sockaddr_un); }

    // Clears the socket file left behind by an earlier run, so that the bind
    // can take the path. Any other kind of file at the path is left alone:
    // the bind then fails and says so, and nobody's data is lost.
    void RemoveStaleSocket() const
    {
        struct stat status;
        if (lstat(path_.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
            unlink(path_.c_str());
    }

private:
    std::string path_;
    sockaddr_un record_;
};

} // namespace

// ---- AcceptorUnix

AcceptorUnix::AcceptorUnix() : Acceptor("AcceptorUnix::OnSocketEvent") {}

AcceptorUnix::AcceptorUnix(const std::string& path) : Acceptor("AcceptorUnix::OnSocketEvent"), path_(path) {}

int AcceptorUnix::OpenSocket()
{
    return socket(AF_UNIX, SOCK_STREAM, 0);
}

int AcceptorUnix::BindTo(int fd)
{
    LocalAddress local(path_);
    local.RemoveStaleSocket();
    return bind(fd, local.get(), LocalAddress::size());
}

Fd AcceptorUnix::AcceptPeer(int fd, std::string& peer)
{
    sockaddr_un record;
    std::memset(&record, 0, sizeof record);
    socklen_t size = sizeof record;
    Fd socket(accept(fd, reinterpret_cast<sockaddr*>(&record), &size));
    // Only as much of the path as the returned length covers; an unnamed
    // peer gives none.
    const socklen_t start = offsetof(sockaddr_un, sun_path);
    if (socket.is_valid() && size > start) {
        size_t room = std::min<size_t>(size - start, sizeof record.sun_path);
        peer.assign(record.sun_path, strnlen(record.sun_path, room));
    }
    return socket;
}

// ---- ConnectorUnix

ConnectorUnix::ConnectorUnix() : ConnectorUnix(std::string(), std::string()) {}

ConnectorUnix::ConnectorUnix(const std::string& peer_path) : ConnectorUnix(peer_path, std::string()) {}

ConnectorUnix::ConnectorUnix(const std::string& peer_path, const std::string& own_path)
    : Connector("ConnectorUnix::OnSocketEvent"), peer_path_(peer_path), own_path_(own_path)
{
}

ConnectorUnix::~ConnectorUnix() = default;

bool ConnectorUnix::TryConnect()
{
    if (!NewAttemptSocket(AF_UNIX, "domain socket"))
        return false;
    if (!own_path_.empty()) {
        LocalAddress own(own_path_);
        own.RemoveStaleSocket();
        if (bind(socket_.lowlevel_fd(), own.get(), LocalAddress::size()) != 0) {
            Errno error;
            std::cerr << "can't bind to domain socket '" << own_path_ << "': \"" << error << std::endl;
        }
    }
    LocalAddress peer(peer_path_);
    if (connect(socket_.lowlevel_fd(), peer.get(), LocalAddress::size()) != 0) {
        Errno error;
        std::cerr << "can't connect to " << peer_path_ << " : " << error << std::endl;
        RetryAfter(RetrySchedule::connect_failed_wait);
        return true;
    }
    std::clog << "connected to " << peer_path_ << std::endl;
    event_.Schedule(socket_, POLLOUT);
    Connected(socket_, peer_path_);
    socket_.close();
    return true;
}

void ConnectorUnix::OnSocketEvent(int, short revents)
{
    if (PollFailed(revents, peer_path_))
        return;
    if (revents & POLLOUT)
        event_.Release();
}

} // namespace Control
