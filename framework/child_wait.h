#ifndef KELVORD_FRAMEWORK_CHILD_WAIT_H
#define KELVORD_FRAMEWORK_CHILD_WAIT_H

#include "framework/dual_list.h"
#include "framework/event.h"
#include "framework/fd.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>

// Waits for the exit of child processes inside the event loop.
//
// The SIGCHLD handler reaps every exited child (whoever started it) and sends
// one 8-octet record {pid, raw wait status} per child through a local datagram
// socket pair; the loop reads the records and calls the waiter attached for
// that pid, after taking it out of the waiter list (so the handler may attach
// it again for another child, or destroy it).
//
//     wait_.Bind(this, &Modem::OnPppExit);
//     wait_.Attach(pid);
//     ...
//     void Modem::OnPppExit(int status) { if (WIFEXITED(status)) ... }
//
// No exit is lost: when the socket is full the handler keeps the record it
// could not send, stops reaping (the other children stay zombies, which the
// kernel keeps for us) and the loop resumes the reaping once it has read the
// queue. The status report counts how often that happened.
class ChildWait : public F_dual_list_item<ChildWait> {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void Invoke(ChildWait& waiter, int status) = 0;
    };

    class DummyHandler : public Handler {
    public:
        void Invoke(ChildWait&, int) override {}
    };

    template <class T>
    class THandler1 : public Handler {
    public:
        THandler1(T* object, void (T::*action)(int)) : object_(object), action_(action) {}
        void Invoke(ChildWait&, int status) override { (object_->*action_)(status); }

    private:
        T* object_;
        void (T::*action_)(int);
    };

    ChildWait() { handler_ = new (storage_) DummyHandler; }
    ~ChildWait();
    ChildWait(const ChildWait&) = delete;
    ChildWait& operator=(const ChildWait&) = delete;

    // The handler lives inside the waiter: binding never allocates.
    template <class T, class U>
    void Bind(U* object, void (T::*action)(int))
    {
        static_assert(sizeof(THandler1<T>) <= sizeof(storage_), "handler too large for its storage");
        handler_->~Handler();
        handler_ = new (storage_) THandler1<T>(static_cast<T*>(object), action);
    }

    // Waits for `pid`; a waiter attached already moves to the tail with the new pid.
    void Attach(int pid);
    void Detach();
    int pid() const { return pid_; }
    bool IsAttached() const { return attached_; }

    // The process-wide service, made before the static objects of every file
    // that includes this header and destroyed after them.
    class Init {
    public:
        Init();
        ~Init();
    };
    static int UsageCounter;
    static void Initialize();
    static void Cleanup();
    // Starts reaping: the socket pair, the loop event and the SIGCHLD handler.
    static void Activate();
    // Stops reaping: the default SIGCHLD action again, the socket pair closed.
    static void Deactivate();

private:
    friend class ChildWaitService;
    int pid_ = -1;
    bool attached_ = false;
    alignas(std::max_align_t) unsigned char storage_[64];
    Handler* handler_;
};

static ChildWait::Init ChildWaitInit;

class ChildWaitService : public Event {
public:
    // The exit record, one datagram per reaped child, host byte order.
    struct Record {
        int32_t pid;
        int32_t status;
    };

    ChildWaitService() = default;
    ~ChildWaitService() override;

    void Activate();
    void Deactivate();
    bool IsActivated() const { return writeEnd_.is_valid(); }

    void Attach(ChildWait* waiter);
    void Detach(ChildWait* waiter);
    // The send buffer of the record socket; tests shrink it to fill it.
    void setRecordBuffer(int bytes);

    static void SigChldHandlerWrapper(int, siginfo_t*, void*);
    // Reaps every exited child and sends its record; async-signal-safe.
    void SigChldHandler();
    void OnChildEvent(int fd, short revents);

    // How often the record socket was full, so that reaping had to wait for
    // the loop to read it.
    unsigned overflows() const { return overflows_; }
    // The service's line of the status report: written only once the socket
    // has overflowed, so that the report reads as before until then.
    static void dumpStatus(std::ostream& os);

    static ChildWaitService* childWaitService;

private:
    bool send(const Record& record);
    void resumeReaping();

    Fd writeEnd_;
    F_dual_list<ChildWait> waiters_;
    // Written by the signal handler; read by the loop with SIGCHLD blocked or
    // as a single flag.
    Record held_ = {0, 0};
    volatile std::sig_atomic_t holding_ = 0;
    volatile std::sig_atomic_t overflows_ = 0;
};

#endif
