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
{
    listen_.Bind(event_name, &Acceptor::OnSocketEvent, this);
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
    resume_.reset();
    listen_.Release();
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
    Watch();
}

template <class Link>
void Acceptor<Link>::Watch()
{
    // The event polls a duplicate of the socket, which may be refused too.
    listen_.Schedule(listening_, POLLIN);
    if (!listen_.IsActive()) {
        Errno error;
        if (this->LogOn())
            std::cerr << "can't watch socket: " << error << std::endl;
        resume_.set(rebind_wait, &Acceptor::OnResume, this);
    }
}

template <class Link>
void Acceptor<Link>::OnResume(Timer*)
{
    if (listening_.is_valid())
        Watch();
}

template <class Link>
bool Acceptor<Link>::PauseOnShortage()
{
    Errno failure;
    const int error = failure.value();
    if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM)
        return false;
    // The peer stays queued and the socket readable: polling it again now
    // would spin. The next try comes with the rebind wait.
    if (this->LogOn() && shortages_.pass())
        std::cerr << "can't accept connection: " << failure << ", waiting..." << shortages_.held() << std::endl;
    listen_.Release();
    resume_.set(rebind_wait, &Acceptor::OnResume, this);
    return true;
}

template <class Link>
void Acceptor<Link>::OnSocketEvent(int, short revents)
{
    if (!(revents & POLLIN))
        return;
    // The owner's OnConnect() may stop the acceptor: the loop ends with it.
    while (listen_.IsActive()) {
        Peer peer{};
        Fd socket = AcceptPeer(listen_.lowlevel_fd(), peer);
        if (!socket.is_valid()) {
            PauseOnShortage();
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
