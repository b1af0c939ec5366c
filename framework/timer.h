#ifndef KELVORD_FRAMEWORK_TIMER_H
#define KELVORD_FRAMEWORK_TIMER_H

#include "framework/dual_list.h"

#include <cstdint>
#include <memory>

// One-shot timers and deferred calls of the event loop (framework/multiplexer.h).
//
// Timers run on the loop's millisecond clock (Mux::milliseconds, steady unless a
// test installs its own source). Expiries are absolute 32-bit values compared
// only by their signed difference, so ordering stays right across the wrap every
// 49.7 days; no wait exceeds TimerEvent::longest_wait, far below 2^31 ms.
//
// A Timer owns at most one pending TimerEvent. When the event fires the Timer
// first lets go of it, so the callback may arm the same Timer again, cancel it,
// or destroy the object that owns it; the event deletes itself after the call.
//
//     timer.set(3000, &Tpkt::OnReassemblyTimeout, this);
//     timer.reset();
//
// A Dpc runs twice in every loop pass while active: once after the due timers
// and once just before the poll.

class Timer;

// One pending expiry in the loop's timer list.
class TimerEvent : public F_dual_list_item<TimerEvent> {
public:
    TimerEvent() = default;
    TimerEvent(const TimerEvent&) = delete;
    TimerEvent& operator=(const TimerEvent&) = delete;
    // Takes the event out of the timer list when it is there.
    virtual ~TimerEvent();

    // Called by the loop once the expiry is due, after the event has left the list.
    virtual void fire() = 0;

    // The longest wait the loop holds (two hours): a longer one would read
    // as a jump of the clock.
    static constexpr unsigned longest_wait = 7200000;

    // Arms (or re-arms) the event `ms` milliseconds from now; a wait over
    // longest_wait is cut to it, with a line (rate-limited: the waits of
    // some timers come from peers).
    void schedule(unsigned ms);
    // Takes the event out of the timer list; nothing when it is not there.
    void reset();
    bool is_armed() const { return queued_; }

    unsigned expiry() const { return expiry_; }
    // Signed 32-bit difference of the expiries: > 0 when this one is later.
    int compare(const TimerEvent* other) const { return int32_t(expiry_ - other->expiry_); }

private:
    friend class Multiplexer;
    unsigned expiry_ = 0;
    bool queued_ = false;
};

template <class T>
class ObjTimerEvent1;
template <class T>
class ObjTimerEvent2;
class SimpleTimerEvent1;

class Timer {
public:
    Timer() = default;
    // Cancels the pending expiry.
    ~Timer() { reset(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Arms the timer to call `action` on `object` after `ms` milliseconds,
    // cancelling an expiry still pending. The member function may take the Timer*.
    template <class T, class U>
    void set(unsigned ms, void (T::*action)(), U* object)
    {
        take(new ObjTimerEvent1<T>(this, action, static_cast<T*>(object), ms));
    }
    template <class T, class U>
    void set(unsigned ms, void (T::*action)(Timer*), U* object)
    {
        take(new ObjTimerEvent2<T>(this, action, static_cast<T*>(object), ms));
    }
    // Arms the timer to call a plain function.
    void set(unsigned ms, void (*function)());

    // Cancels the pending expiry, if any.
    void reset();
    bool is_running() const { return event_ != nullptr; }

    // Called by a firing event: the Timer lets go of it unless it holds
    // another one by now.
    void release(const TimerEvent* event)
    {
        if (event_ == event)
            event_ = nullptr;
    }

private:
    void take(TimerEvent* event);
    TimerEvent* event_ = nullptr;
};

class SimpleTimerEvent1 : public TimerEvent {
public:
    SimpleTimerEvent1(Timer* owner, void (*function)(), unsigned ms) : owner_(owner), function_(function)
    {
        schedule(ms);
    }
    void fire() override
    {
        owner_->release(this);
        function_();
        delete this;
    }

private:
    Timer* owner_;
    void (*function_)();
};

template <class T>
class ObjTimerEvent1 : public TimerEvent {
public:
    using Action = void (T::*)();
    ObjTimerEvent1(Timer* owner, Action action, T* object, unsigned ms)
        : owner_(owner), action_(action), object_(object)
    {
        schedule(ms);
    }
    void fire() override
    {
        owner_->release(this);
        (object_->*action_)();
        delete this;
    }

private:
    Timer* owner_;
    Action action_;
    T* object_;
};

template <class T>
class ObjTimerEvent2 : public TimerEvent {
public:
    using Action = void (T::*)(Timer*);
    ObjTimerEvent2(Timer* owner, Action action, T* object, unsigned ms)
        : owner_(owner), action_(action), object_(object)
    {
        schedule(ms);
    }
    void fire() override
    {
        Timer* owner = owner_;
        owner->release(this);
        (object_->*action_)(owner);
        delete this;
    }

private:
    Timer* owner_;
    Action action_;
    T* object_;
};

// A component that contributes its own next deadline to the loop's wait.
class TimerPoolPlugin : public F_dual_list_item<TimerPoolPlugin> {
public:
    TimerPoolPlugin() = default;
    TimerPoolPlugin(const TimerPoolPlugin&) = delete;
    TimerPoolPlugin& operator=(const TimerPoolPlugin&) = delete;
    virtual ~TimerPoolPlugin() { timerUnhook(); }

    // The plug-in's wait in milliseconds; negative for none.
    virtual int timerPoll() = 0;

    void timerHook();
    void timerUnhook();
    bool is_hooked() const { return hooked_; }

private:
    friend class Multiplexer;
    bool hooked_ = false;
    bool fresh_ = false;
};

class DpcHandler {
public:
    virtual void Invoke() = 0;
    virtual ~DpcHandler() = default;
};

class DpcHandler1 : public DpcHandler {
public:
    explicit DpcHandler1(void (*function)()) : function_(function) {}
    void Invoke() override { function_(); }

private:
    void (*function_)();
};

template <class T>
class TDpcHandler : public DpcHandler {
public:
    TDpcHandler(T* object, void (T::*action)()) : object_(object), action_(action) {}
    void Invoke() override { (object_->*action_)(); }

private:
    T* object_;
    void (T::*action_)();
};

// A deferred call: runs on every run of the loop's deferred calls while active.
// The active calls run in ascending order of their addresses; one deactivated
// by an earlier call of the same run does not run, one activated during a run
// first runs in the next.
class Dpc : public F_dual_list_item<Dpc> {
public:
    Dpc() = default;
    ~Dpc();
    Dpc(const Dpc&) = delete;
    Dpc& operator=(const Dpc&) = delete;

    // Owns the handler, deleting the one bound before.
    void Bind(DpcHandler* handler) { handler_.reset(handler); }
    void Bind(void (*function)()) { Bind(new DpcHandler1(function)); }
    template <class T, class U>
    void Bind(U* object, void (T::*action)())
    {
        Bind(new TDpcHandler<T>(static_cast<T*>(object), action));
    }

    void Activate();
    void Deactivate();
    bool IsActive() const { return active_; }
    void Invoke()
    {
        if (handler_)
            handler_->Invoke();
    }

private:
    friend class Multiplexer;
    std::unique_ptr<DpcHandler> handler_;
    bool active_ = false;
    bool fresh_ = false;
};

#endif
