#ifndef KELVORD_FUZZ_CORE_GATEWAY_SUPPORT_H
#define KELVORD_FUZZ_CORE_GATEWAY_SUPPORT_H

// What the fuzz targets that play the controller of a whole gateway share:
// a quiet process whose lost-controller handling does not block, and the
// controller's end of the link emptied of the answers after each step.

#include "framework/fd.h"
#include "framework/multiplexer.h"
#include "slots/slots.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

namespace fuzzsupport {

// The services' log lines are not the point, and losing the controller must
// not block the target for a second.
inline void quietGateway()
{
    std::cout.setstate(std::ios::badbit);
    std::cerr.setstate(std::ios::badbit);
    std::clog.setstate(std::ios::badbit);
    Slots::instance().SetPause([](unsigned) {});
}

// Reads whatever the gateway has written so far.
inline void drainAnswers(const Fd& controller)
{
    char buffer[65536];
    while (::read(controller.lowlevel_fd(), buffer, sizeof buffer) > 0) {
    }
}

// The controller goes; the link tells the server on a later pass, and every
// slot is destroyed: one left over is a fault.
inline void loseController(Fd& controller)
{
    controller = Fd();
    for (int i = 0; i < 4; ++i)
        multiplexer.pass(0);
    if (!Slots::instance().live().empty())
        std::abort();
}

} // namespace fuzzsupport

#endif
