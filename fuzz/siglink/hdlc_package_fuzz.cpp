// Random received frames into the HDLC package slot, mixed with packages
// from the controller and the passing of time. The input is a script of
// one-octet commands, most followed by their operands:
//
//   cmd & 3   0  a received frame: length octet, then the octets
//             1  let (cmd >> 2) * 10 ms pass, firing the flush and statistics timers
//             2  an hdlcPackages request of (cmd >> 2) bodies, each a length octet and the octets
//             3  the channel takes frames again
//
// The first two octets are the slot's station address, so that frames hit
// it. No command may crash or read or write out of bounds; the packet pool
// must be whole once the slot is gone.

#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "link_fuzz_support.h"
#include "siglink/hdlc_slot.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static linkfuzz::Discard discard;
    static std::ostream quiet(&discard);
    std::clog.rdbuf(quiet.rdbuf());
    std::cerr.rdbuf(quiet.rdbuf());
    static Mux::ManualClock clock;

    if (size < 2)
        return 0;
    const unsigned free = PacketPool::free_count();
    {
        LGCP::HdlcParams params;
        params.set_trunk(1);
        params.set_log(0);
        params.set_address(data[0] << 8 | data[1]);
        HdlcSlot slot(params);
        size_t at = 2;
        auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
        while (at < size) {
            uint8_t cmd = next();
            switch (cmd & 3) {
            case 0: {
                unsigned length = next();
                Packet frame;
                if (!frame.reserve_head(0))
                    break;
                for (unsigned i = 0; i < length && at < size; ++i)
                    frame.put8(next());
                slot.on_hdlc_receive(frame);
                break;
            }
            case 1:
                clock.advance((cmd >> 2) * 10);
                multiplexer.pass(0);
                break;
            case 2: {
                LGCP::IoctlParams request;
                auto& packages = request.select_hdlcPackages();
                for (unsigned n = cmd >> 2; n > 0 && at < size; --n) {
                    LGCP::HdlcPackage package;
                    std::vector<char> body;
                    for (unsigned length = next(); length > 0 && at < size; --length)
                        body.push_back(char(next()));
                    package.set_body(body);
                    packages.push_back(package);
                }
                slot.Ioctl(request);
                if (slot.queued() > HdlcSlot::QueueSize)
                    abort();
                break;
            }
            case 3:
                slot.on_hdlc_ready();
                break;
            }
        }
    }
    if (PacketPool::free_count() != free)
        abort();
    return 0;
}
