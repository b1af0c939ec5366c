#ifndef KELVORD_FRAMEWORK_ASYNC_H
#define KELVORD_FRAMEWORK_ASYNC_H

#include "framework/event.h"
#include "framework/fd.h"
#include "framework/timer.h"

#include <memory>
#include <string>

// Two small machines that run on the event loop and report their outcome once
// to a bound callback; neither writes a log line.
namespace ASync {

// Copies everything from a source descriptor to a destination through a
// buffer without blocking the loop, then optionally waits until the
// destination reports that it has taken the data (the flush mask).
//
//   Idle --Start--> Running --end of source--> Flushing --flush mask--> Done
//                   Running --Stop, buffer half written--> Draining --> Flushing
//   Running/Draining/Flushing --read/write failure, error event--> Failed
//   Running/Draining/Flushing --set_events, set_bufsize--> Reset
//
// A finished copy may be started again. Both descriptors should be
// non-blocking: the copy reads and writes until the system says EAGAIN.
class Copy {
public:
    struct EventsParams {
        int source = POLLIN;
        int destination = POLLOUT;
        // 0: no flush wait.
        int flush = POLLWRNORM;
    };

    struct Status {
        enum Type { Idle, Running, Draining, Flushing, Failed, Done, Reset };
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void Invoke(Status::Type status) = 0;
    };

    template <class T>
    class THandler : public Handler {
    public:
        using Action = void (T::*)(Status::Type);
        THandler(Action action, T* object) : action_(action), object_(object) {}
        void Invoke(Status::Type status) override
        {
            if (action_)
                (object_->*action_)(status);
        }

    private:
        Action action_;
        T* object_;
    };

    Copy() = default;
    // No callback: the copy just ends.
    ~Copy() = default;
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    void Start(Fd src, Fd dst);
    // Finishes the source: what was read is still written (and flushed).
    void Stop();
    void set_events(const EventsParams& params);
    void set_bufsize(unsigned size);

    void Bind(Handler* handler) { handler_.reset(handler); }
    template <class T, class U>
    void Bind(void (T::*action)(Status::Type), U* object)
    {
        Bind(new THandler<T>(action, static_cast<T*>(object)));
    }
    void UnBind() { Bind(nullptr); }

    Status::Type status() const { return status_; }
    // Octets written since Start.
    unsigned total() const { return total_; }
    unsigned bufsize() const { return bufsize_; }

private:
    using Step = bool (Copy::*)();

    void Progress();
    bool SrcReady();
    bool DstReady();
    bool NotReady() { return false; }
    void GoReading();
    void GoWriting();
    bool GoFlush();
    bool GoFlushDst();
    void OnSrcEvent(int fd, short revents);
    void OnDstEvent(int fd, short revents);
    void Complete(Status::Type status);

    Fd source_;
    Fd destination_;
    EventsParams masks_;
    unsigned bufsize_ = 0;
    Step step_ = &Copy::NotReady;
    std::unique_ptr<Handler> handler_;
    Event sourceEvent_;
    Event destinationEvent_;
    unsigned total_ = 0;
    char* writePosition_ = nullptr;
    char* dataEnd_ = nullptr;
    Status::Type status_ = Status::Idle;
    std::unique_ptr<char[]> buffer_;
};

// Opens a non-blocking TCP connection to "a.b.c.d:port" with a time-out and
// hands the connected socket to its callback.
//
//   Idle --Start--> Connecting --> Connected | Failed | Stopped
//
// Failed covers a text that is not an address, a socket or connect failure,
// an error event, a pending socket error and the time-out. The callback may
// run from inside Start when the connect completes (or fails) at once. The
// descriptor it receives is its own; everything Connect held is closed after.
class Connect {
public:
    struct Status {
        enum Type { Idle, Connecting, Failed, Connected, Stopped };
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void Invoke(Status::Type status, Fd socket) = 0;
    };

    template <class T>
    class THandler : public Handler {
    public:
        using Action = void (T::*)(Status::Type, Fd);
        THandler(Action action, T* object) : action_(action), object_(object) {}
        void Invoke(Status::Type status, Fd socket) override
        {
            if (action_)
                (object_->*action_)(status, std::move(socket));
        }

    private:
        Action action_;
        T* object_;
    };

    Connect() = default;
    // No callback: the connect is abandoned.
    ~Connect() = default;
    Connect(const Connect&) = delete;
    Connect& operator=(const Connect&) = delete;

    // `address` as INet4::Addr reads it; `ms` the time-out in milliseconds.
    void Start(const std::string& address, unsigned ms);
    void Stop() { Complete(Status::Stopped); }

    void Bind(Handler* handler) { handler_.reset(handler); }
    template <class T, class U>
    void Bind(void (T::*action)(Status::Type, Fd), U* object)
    {
        Bind(new THandler<T>(action, static_cast<T*>(object)));
    }
    void UnBind() { Bind(nullptr); }

    Status::Type status() const { return status_; }

private:
    void OnSocketEvent(int fd, short revents);
    void OnTimeOut(Timer*);
    void Complete(Status::Type status);

    Status::Type status_ = Status::Idle;
    Fd socket_;
    Event event_;
    std::unique_ptr<Handler> handler_;
    Timer timer_;
};

} // namespace ASync

#endif
