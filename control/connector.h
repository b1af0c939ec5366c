#ifndef KELVORD_CONTROL_CONNECTOR_H
#define KELVORD_CONTROL_CONNECTOR_H

#include "control/retry_schedule.h"
#include "framework/error.h"
#include "framework/event.h"
#include "framework/fd.h"
#include "framework/timer.h"

#include <poll.h>
#include <sys/socket.h>

#include <iostream>

namespace Control {

// What the TCP and the local-socket connector share: the socket of the
// attempt under way with its event, and the retry timer run by a
// RetrySchedule. A transport supplies the attempt and the socket's handler.
//
// `Link` is ServiceNet or ServiceUnix.
template <class Link>
class Connector : public Link {
public:
    // One connection attempt; false when the connector cannot go on (a
    // socket the system does not give, a peer that is no address): the
    // caller then stops it.
    virtual bool TryConnect() = 0;
    int QuickRetriesLeft() const { return schedule_.left(); }

protected:
    explicit Connector(const char* event_name) { event_.Bind(event_name, &Connector::OnSocketEvent, this); }

    bool ImplActivate() override
    {
        schedule_.Restart();
        return TryConnect();
    }
    // The established link's socket is closed silently, and nothing of the
    // connector runs until the next activation.
    void ImplDeactivate() override
    {
        this->Release();
        socket_.close();
        retry_.reset();
        event_.Release();
    }
    void ImplOnDisconnect() override { RetryAt(RetrySchedule::reconnect_wait); }

    virtual void OnSocketEvent(int fd, short revents) = 0;
    void OnTimeout(Timer*)
    {
        if (!TryConnect())
            this->Deactivate();
    }

    // A fresh non-blocking socket of `family` for the next attempt, closing
    // the one before; false, with a line naming the socket by `kind`, when
    // the system gives none.
    bool NewAttemptSocket(int family, const char* kind)
    {
        // The error of the call, before closing the previous socket can change it.
        int fd = ::socket(family, SOCK_STREAM, 0);
        Errno failure;
        socket_ = Fd(fd);
        if (!socket_.is_valid()) {
            std::cerr << "can't create " << kind << ":" << failure << std::endl;
            return false;
        }
        if (!socket_.NonBlock()) {
            Errno error;
            std::cerr << "can't set " << kind << " to non block mode: " << error << std::endl;
            socket_.close();
            return false;
        }
        return true;
    }

    // Whether the poll reports an error or hang-up on the attempt's socket;
    // such an attempt has failed: a line naming `peer`, and a retry.
    template <class Name>
    bool PollFailed(short revents, const Name& peer)
    {
        if (!(revents & (POLLERR | POLLHUP)))
            return false;
        std::cerr << "fail to connect to " << peer << std::endl;
        event_.Release();
        RetryAfter(RetrySchedule::poll_failed_wait);
        return true;
    }

    // After a failed attempt whose kind waits `long_wait` once the quick
    // retries are spent.
    void RetryAfter(unsigned long_wait) { RetryAt(schedule_.Next(long_wait)); }

    Fd socket_;
    Event event_;

private:
    void RetryAt(unsigned ms) { retry_.set(ms, &Connector::OnTimeout, this); }

    Timer retry_;
    RetrySchedule schedule_;
};

} // namespace Control

#endif
