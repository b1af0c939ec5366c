#ifndef KELVORD_CONTROL_LISTEN_WATCH_H
#define KELVORD_CONTROL_LISTEN_WATCH_H

#include "framework/event.h"
#include "framework/fd.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"

#include <functional>
#include <iosfwd>

namespace Control {

// The loop's watch over a listening socket, with the one rule every listener
// of the gateway follows when the system runs short of descriptors or memory
// (the controller's acceptors and the dial-in listener of the modem factory).
//
//   Watch(socket)     the socket is polled for POLLIN; the event polls a
//                     duplicate, which may be refused too: then "can't watch
//                     socket: ..." and a new try after `wait`
//   Pause(error)      after a failed accept. EMFILE, ENFILE, ENOBUFS or ENOMEM:
//                     "can't accept connection: ..., waiting..." (rate-limited),
//                     the socket is not polled for `wait`, then polled again;
//                     true. Any other error: nothing; false.
//   Stop()            neither polled nor a new try pending
//
// A peer waiting while accept finds no descriptor or memory keeps the socket
// readable: polled on at once, it would make the loop spin at full load.
class ListenWatch {
public:
    // The wait before a socket is polled again.
    static constexpr unsigned wait = 5000;
    // Writes the owner's line prefix and tells whether lines are written at all.
    using Header = std::function<bool(std::ostream&)>;

    // The event is named `name` in the status report and calls `handler` on
    // `owner` with the duplicate's descriptor and the returned events.
    template <class T, class U>
    ListenWatch(const char* name, void (T::*handler)(int, short), U* owner, Header header)
        : header_(std::move(header))
    {
        event_.Bind(name, handler, owner);
    }
    ListenWatch(const ListenWatch&) = delete;
    ListenWatch& operator=(const ListenWatch&) = delete;

    // `socket` must outlive the watch or the next Stop().
    void Watch(const Fd& socket);
    bool Pause(int error);
    void Stop();

    // EMFILE, ENFILE, ENOBUFS, ENOMEM.
    static bool IsShortage(int error);
    bool IsWatching() const { return event_.IsActive(); }
    // Whether a new try is pending.
    bool IsPaused() const { return resume_.is_running(); }
    // The descriptor the loop polls (the duplicate); -1 while not watching.
    int lowlevel_fd() const { return event_.lowlevel_fd(); }

private:
    void OnResume(Timer*);
    bool header(std::ostream& os) const { return !header_ || header_(os); }

    Event event_;
    Timer resume_;
    const Fd* socket_ = nullptr;
    Header header_;
    LogRateLimit shortages_;
};

} // namespace Control

#endif
