/*
 * Keeps loop registration tied to the descriptor: an Event is attached while it holds a valid Fd,
 * and detaches before its descriptor is replaced or closed. Also turns poll bits into text.
 */
#include "framework/event.h"

#include "framework/multiplexer.h"

EventHandler::~EventHandler()
{
    if (is_attached())
        multiplexer.detach(this);
}

void EventHandler::mux_attach()
{
    if (!is_attached())
        multiplexer.attach(this);
}

void EventHandler::mux_detach()
{
    if (is_attached())
        multiplexer.detach(this);
}

Event::~Event()
{
    if (fd_.is_valid())
        mux_detach();
}

void Event::Schedule(Fd fd, short events)
{
    if (fd_.is_valid())
        mux_detach();
    // Attaching again after the move puts the event at the back of the loop's order.
    fd_ = std::move(fd);
    events_ = events;
    if (fd_.is_valid())
        mux_attach();
}

int Event::Release()
{
    if (fd_.is_valid())
        mux_detach();
    return fd_.close();
}

void Event::shedule_event(pollfd& entry)
{
    entry.fd = fd_.lowlevel_fd();
    entry.events = events_;
}

void Event::svc_event(short revents)
{
    // Counts only passes that returned a requested bit, yet the handler is called on every pass,
    // even with 0.
    if (revents & events_)
        ++ready_;
    if (handler_)
        handler_->Invoke(fd_.lowlevel_fd(), revents);
}

std::string PollEventAsText(short events)
{
    static const struct {
        short bit;
        const char* name;
    } names[] = {
        {0x001, "POLLIN"},     {0x002, "POLLPRI"},    {0x004, "POLLOUT"},    {0x008, "POLLERR"},
        {0x010, "POLLHUP"},    {0x020, "POLLNVAL"},   {0x040, "POLLRDNORM"}, {0x080, "POLLRDBAND"},
        {0x100, "POLLWRNORM"}, {0x200, "POLLWRBAND"}, {0x400, "POLLMSG"},
    };
    std::string text;
    for (const auto& name : names) {
        if (events & name.bit) {
            text += '|';
            text += name.name;
        }
    }
    // Drops the leading "|"; no set bit gives an empty string.
    return text.empty() ? text : text.substr(1);
}
