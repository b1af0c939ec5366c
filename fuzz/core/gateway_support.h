#ifndef KELVORD_FUZZ_CORE_GATEWAY_SUPPORT_H
#define KELVORD_FUZZ_CORE_GATEWAY_SUPPORT_H

// What the fuzz targets that play the controller of a whole gateway share:
// a quiet process whose lost-controller handling does not block, and the
// controller's end of the link emptied of the answers after each step.

#include "asn1/coder_env.h"
#include "framework/fd.h"
#include "framework/multiplexer.h"
#include "messages/lgcp.h"
#include "slots/slots.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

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

// The message as the controller sends it: aligned PER in a TPKT frame.
inline std::string frame(const LGCP::Message& message)
{
    std::vector<char> octets;
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    ASN1::encode(message, &env, std::back_inserter(octets));
    size_t total = octets.size() + 4;
    return std::string{char(3), char(0), char(total >> 8), char(total & 0xFF)} + std::string(octets.begin(), octets.end());
}

// Reads whatever the gateway has written so far.
inline void drainAnswers(const Fd& controller)
{
    char buffer[65536];
    while (::read(controller.lowlevel_fd(), buffer, sizeof buffer) > 0) {
    }
}

// Sends the message and lets the gateway answer it; the answers are read
// and dropped.
inline void exchange(const Fd& controller, const LGCP::Message& message)
{
    std::string bytes = frame(message);
    if (::write(controller.lowlevel_fd(), bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        std::abort();
    for (int i = 0; i < 2; ++i)
        multiplexer.pass(0);
    drainAnswers(controller);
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
