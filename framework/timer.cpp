#include "framework/timer.h"

#include "framework/clock.h"
#include "framework/multiplexer.h"

TimerEvent::~TimerEvent()
{
    reset();
}

void TimerEvent::schedule(unsigned ms)
{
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
    TimerEvent* previous = event_;
    event_ = event;
    delete previous;
}

void Timer::reset()
{
    take(nullptr);
}

TimerEvent* Timer::Unbind()
{
    TimerEvent* event = event_;
    event_ = nullptr;
    return event;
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
