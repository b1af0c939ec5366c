/*
 * Keeps a listening socket under the loop's poll and backs off when accepts fail for lack of
 * resources. A failed schedule in Watch and a shortage in Pause both arm the same timer. OnResume
 * closes the cycle by calling Watch again, as long as the stored socket is still set and valid.
 */
#include "control/listen_watch.h"

#include "framework/error.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace Control {

bool ListenWatch::IsShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void ListenWatch::Watch(const Fd& socket)
{
    socket_ = &socket;
    resume_.reset();
    event_.Schedule(socket, POLLIN);
    // Scheduling can fail when the duplicate descriptor is refused; the socket then stays unpolled
    // and is retried after the same wait as a pause.
    if (event_.IsActive())
        return;
    Errno error;
    if (header(std::cerr))
        std::cerr << "can't watch socket: " << error << std::endl;
    resume_.set(wait, &ListenWatch::OnResume, this);
}

bool ListenWatch::Pause(int error)
{
    if (!IsShortage(error))
        return false;
    // The line is decided before the prefix is written: a held-back line
    // writes nothing at all.
    if (shortages_.pass() && header(std::cerr))
        std::cerr << "can't accept connection: " << std::strerror(error) << ", waiting..." << shortages_.held()
                  << std::endl;
    event_.Release();
    resume_.set(wait, &ListenWatch::OnResume, this);
    return true;
}

void ListenWatch::Stop()
{
    resume_.reset();
    event_.Release();
    socket_ = nullptr;
}

void ListenWatch::OnResume(Timer*)
{
    // Stop nulls socket_, so a timer firing after Stop does nothing, and a closed socket is not
    // watched again.
    if (socket_ && socket_->is_valid())
        Watch(*socket_);
}

} // namespace Control
