#ifndef KELVORD_TESTS_CORE_PAIR_LINK_H
#define KELVORD_TESTS_CORE_PAIR_LINK_H

#include "control/service.h"
#include "framework/fd.h"

#include <sys/socket.h>

#include <cstdlib>
#include <utility>

namespace testsupport {

// A link whose connection is one end of a local socket pair; the test (or
// fuzz target) holds the other end and plays the controller on it. It needs
// no test framework, so that fuzz targets share it.
class PairLink : public Control::Service {
public:
    // Connects and gives the controller's end.
    Fd Connect()
    {
        int ends[2] = {-1, -1};
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            std::abort();  // out of descriptors: nothing a test could go on with
        Fd gateway(ends[0]);
        Fd controller(ends[1]);
        gateway.NonBlock();
        controller.NonBlock();
        Take(std::move(gateway), "10.0.0.9:4000");
        return controller;
    }

protected:
    bool ImplActivate() override { return true; }
    void ImplDeactivate() override {}
    void ImplOnDisconnect() override {}
};

} // namespace testsupport

#endif
