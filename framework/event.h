#ifndef KELVORD_FRAMEWORK_EVENT_H
#define KELVORD_FRAMEWORK_EVENT_H

#include "framework/diag/measure.h"
#include "framework/dual_list.h"
#include "framework/fd.h"

#include <poll.h>

#include <memory>
#include <string>

// Descriptor registrations of the event loop (framework/multiplexer.h).
//
// An Event holds its own duplicate of a descriptor and a poll mask, and calls
// a bound member function with the descriptor and the events the poll returned:
//
//     event.Bind("Link::OnSocket", &Link::OnSocket, this);
//     event.Schedule(socket, POLLIN);
//     ...
//     void Link::OnSocket(int fd, short revents) { if (revents & POLLIN) ... }
//
// Once the poll reports any ready descriptor, every registered handler is
// called in that pass, in registration order, with its own returned events:
// often 0. A handler checks its bits.

// Base of everything the loop polls.
class EventHandler : public F_dual_list_item<EventHandler> {
public:
    EventHandler() = default;
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;
    // A handler still registered is unregistered, so the loop never keeps a
    // pointer to a destroyed one.
    virtual ~EventHandler();

    // Fills in the poll entry: descriptor and requested events.
    virtual void shedule_event(pollfd& entry) = 0;
    // Serves the events the poll returned for the entry.
    virtual void svc_event(short revents) = 0;
    virtual std::string event_name() const { return "unknown"; }
    virtual bool is_named() const { return false; }

    // Registers with the loop unless registered already.
    void mux_attach();
    // Unregisters from the loop when registered.
    void mux_detach();
    bool is_attached() const { return place_ != Place::none; }

    // Calls the virtual svc_event with the events of the last poll.
    void svc_event() { svc_event(revents_); }
    short returned_events() const { return revents_; }

private:
    friend class Multiplexer;
    enum class Place : unsigned char { none, fresh, active };
    Place place_ = Place::none;
    short revents_ = 0;
    // Index of the poll entry built for this handler in the present pass.
    unsigned entry_ = 0;
};

// One registration of one descriptor.
class Event : public EventHandler {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void Invoke(int fd, short revents) = 0;
    };

    template <class T>
    class THandler : public Handler {
    public:
        using Action = void (T::*)(int, short);
        THandler(Action action, T* object) : action_(action), object_(object) {}
        void Invoke(int fd, short revents) override
        {
            if (action_)
                (object_->*action_)(fd, revents);
        }

    private:
        Action action_;
        T* object_;
    };

    Event() = default;
    // Deletes the handler, unregisters and closes the descriptor.
    ~Event() override;

    // Owns the handler, deleting the one bound before (also from inside its
    // own call: nothing of it is touched after the call returns).
    void Bind(Handler* handler) { handler_.reset(handler); }
    template <class T, class U>
    void Bind(const std::string& name, void (T::*action)(int, short), U* object)
    {
        name_ = name;
        Bind(new THandler<T>(action, static_cast<T*>(object)));
    }
    void UnBind() { Bind(nullptr); }
    bool IsBound() const { return handler_ != nullptr; }

    // Registers a duplicate of `fd` for `events`, unregistering the descriptor
    // held before; an invalid `fd` leaves the event unregistered. A registered
    // event given a new descriptor is polled behind every other one from the
    // next pass on.
    void Schedule(Fd fd, short events);
    // Unregisters and closes the descriptor; returns the result of the close.
    // The handler stays bound.
    int Release();
    // The mask of the next poll; the registration is not touched.
    void SetEvents(int mask) { events_ = short(mask); }
    short GetEvents() const { return events_; }

    int lowlevel_fd() const { return fd_.lowlevel_fd(); }
    bool IsActive() const { return fd_.is_valid(); }
    // Polls whose returned events held at least one requested bit.
    unsigned ready_count() const { return ready_; }
    Measure& measure() { return measure_; }
    const Measure& measure() const { return measure_; }

    void shedule_event(pollfd& entry) override;
    using EventHandler::svc_event;
    void svc_event(short revents) override;
    std::string event_name() const override { return name_; }
    bool is_named() const override { return true; }

private:
    std::unique_ptr<Handler> handler_;
    Fd fd_;
    short events_ = 0;
    std::string name_ = "Unknown";
    unsigned ready_ = 0;
    Measure measure_;
};

// The names of the set poll bits joined by "|": "POLLIN|POLLOUT".
std::string PollEventAsText(short events);

#endif
