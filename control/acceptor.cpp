#include "control/acceptor.h"

#include "control/local_links.h"
#include "framework/error.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <iostream>

namespace Control {

template <class Link>
Acceptor<Link>::Acceptor(const char* event_name)
    : listen_(event_name, &Acceptor::OnSocketEvent, this, [this](std::ostream&) { return this->LogOn(); })
{
}

template <class Link>
Acceptor<Link>::~Acceptor() = default;

template <class Link>
bool Acceptor<Link>::Open()
{
    int fd = OpenSocket();
    if (fd < 0) {
        Errno error;
        if (this->LogOn())
            std::cerr << "can't create socket:" << error << std::endl;
        return false;
    }
    listening_ = Fd(fd);
    return true;
}

template <class Link>
bool Acceptor<Link>::ImplActivate()
{
    // Every failure from here on is retried on the rebind timer: a socket
    // that cannot be made now (no descriptor left) may be made later.
    BindSocket();
    return true;
}

template <class Link>
void Acceptor<Link>::ImplDeactivate()
{
    rebind_.reset();
    listen_.Stop();
    listening_.close();
}

template <class Link>
void Acceptor<Link>::RetryLater()
{
    rebind_.set(rebind_wait, &Acceptor::OnTimeout, this);
}

template <class Link>
void Acceptor<Link>::BindSocket()
{
    // A socket whose listen failed is bound already and cannot be bound
    // again: each new try after such a failure starts on a fresh one.
    if (!listening_.is_valid() && !Open()) {
        RetryLater();
        return;
    }
    const int fd = listening_.lowlevel_fd();
    if (BindTo(fd) != 0) {
        Errno error;
        if (this->LogOn())
            std::cerr << "can't bind to socket: \"" << error << "\"  waiting..." << std::endl;
        RetryLater();
        return;
    }
    if (listen(fd, 1) != 0) {
        Errno error;
        if (this->LogOn())
            std::cerr << "can't listen socket: " << error << std::endl;
        listening_.close();
        RetryLater();
        return;
    }
    if (!NonBlockMode(fd)) {
        Errno error;
        if (this->LogOn())
            std::cerr << "can't set socket to non block mode: " << error << std::endl;
        listening_.close();
        RetryLater();
        return;
    }
    listen_.Watch(listening_);
}

template <class Link>
void Acceptor<Link>::OnSocketEvent(int, short revents)
{
    if (!(revents & POLLIN))
        return;
    // The owner's OnConnect() may stop the acceptor: the loop ends with it.
    while (listen_.IsWatching()) {
        Peer peer{};
        Fd socket = AcceptPeer(listen_.lowlevel_fd(), peer);
        if (!socket.is_valid()) {
            listen_.Pause(errno);
            return;
        }
        if (!Admit(peer))
            continue;
        if (this->IsConnected()) {
            if (this->LogOn() && refusals_.pass())
                std::cerr << "refuse connection from " << peer << refusals_.held() << std::endl;
            ImplRefuseConnection();
            continue;
        }
        if (!socket.NonBlock()) {
            Errno error;
            if (this->LogOn())
                std::cerr << "can't set socket to non block mode: " << error << std::endl;
            continue;
        }
        if (this->LogOn())
            std::cout << "new connection from " << peer << std::endl;
        this->Connected(socket, peer);
        ImplConnected(socket);
    }
}

template class Acceptor<ServiceNet>;
template class Acceptor<ServiceUnix>;

} // namespace Control
