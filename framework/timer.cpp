/*
 * Arms and cancels timer events and deferred calls by adding them to, and removing them from, the
 * global multiplexer.
 */
#include "framework/timer.h"

#include "framework/clock.h"
#include "framework/log_rate_limit.h"
#include "framework/multiplexer.h"

#include <iostream>

TimerEvent::~TimerEvent()
{
    reset();
}

void TimerEvent::schedule(unsigned ms)
{
    if (ms > longest_wait) {
        // One limit shared by every timer event.
        static LogRateLimit limit;
        if (limit.pass())
            std::cerr << "Timer: a wait of " << ms << " ms is cut to " << longest_wait << " ms" << limit.held()
                      << std::endl;
        ms = longest_wait;
    }
    expiry_ = Mux::milliseconds() + ms;
    multiplexer.set(this);
}

void TimerEvent::reset()
{
    multiplexer.reset(this);
}

void Timer::set(unsigned ms, void (*function)())
{
    take(new SimpleTimerEvent1(this, function, ms));
}

void Timer::take(TimerEvent* event)
{
    // event_ points at the new event before the old one is deleted; that destructor takes the old
    // event out of the timer list, so a replaced expiry never fires.
    TimerEvent* previous = event_;
    event_ = event;
    delete previous;
}

void Timer::reset()
{
    take(nullptr);
}

void TimerPoolPlugin::timerHook()
{
    multiplexer.hook(this);
}

void TimerPoolPlugin::timerUnhook()
{
    multiplexer.unhook(this);
}

Dpc::~Dpc()
{
    Deactivate();
}

void Dpc::Activate()
{
    multiplexer.attach(this);
}

void Dpc::Deactivate()
{
    multiplexer.dettach(this);
}
