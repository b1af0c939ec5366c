#ifndef KELVORD_TESTS_SIGLINK_Q931_LIBPRI_CALL_H
#define KELVORD_TESTS_SIGLINK_Q931_LIBPRI_CALL_H

#include "tests/siglink/q931_test_support.h"

#include <vector>

namespace q931test {

struct TappedFrame {
    Octets octets;
    int to_user;  // sent by the network side
};

// Every frame of one call between two libpri instances, a terminal and a
// network, joined in memory: the link comes up, the terminal calls "4711"
// from "0815", the network answers, the terminal clears with cause 16; then
// the network calls "0815" and the terminal refuses as busy. First on a
// basic-rate point-to-multipoint link (TEI assignment, one-octet call
// references, the network's SETUP broadcast), then on a primary-rate link
// (two-octet call references).
// libpri's timers run on a test clock, so no real time passes.
std::vector<TappedFrame> libpri_call();

} // namespace q931test

#endif
