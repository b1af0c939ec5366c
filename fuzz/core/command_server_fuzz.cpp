// Raw controller octets to the command server, with every service of
// start-up bound in start-up's order and its slot factories built, on the
// simulated board: the whole road of a command (TPKT reassembly, PER
// decoding, the services in bind order, the answer's encoding), whatever the
// octets. Nothing may crash, leak or read out of bounds; after the controller
// is lost no slot may be left.
//
// Input: the octets as the controller's connection carries them, written in
// pieces whose sizes the first octet chooses, with a loop pass after each, so
// that frames split and join at any point. The seeds hold valid frames of
// every command the services claim (ping, query with and without a slot,
// create, connect, ioctl for a slot and CAS without one, trunkCfg, clockCfg,
// testBpc, slot numbers above 1023).

#include "board/clock_service.h"
#include "board/e1_service.h"
#include "board/hw_tests.h"
#include "board/hwmux.h"
#include "board/sim/board.h"
#include "board/spi_service.h"
#include "core/ctrl_server.h"
#include "core/heartbeat.h"
#include "core/startup.h"
#include "framework/fd.h"
#include "framework/multiplexer.h"
#include "fuzz/core/gateway_support.h"
#include "slots/slots.h"
#include "tests/core/pair_link.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

using testsupport::PairLink;

struct Gateway {
    Gateway()
    {
        fuzzsupport::quietGateway();
        Board::Sim::board().powerCycle();
        Startup::CreateSlotFactories();
        HwMux::instance();
        // Start-up's order: every command is offered to them in turn.
        server.Bind(&HeartBeatCtl::instance());
        server.Bind(&Slots::instance());
        server.Bind(&HwTests::instance());
        server.Bind(&BusCtl::instance());
        server.Bind(&E1Ctl::instance());
        server.Bind(&spiCtrl::instance());
        link = new PairLink;
        server.Activate(link);
    }

    CtrlSrv::Server server;
    PairLink* link = nullptr;
};

Gateway& gateway()
{
    static Gateway* instance = new Gateway;  // lives to the end, as the daemon's services do
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Gateway& g = gateway();
    Fd controller = g.link->Connect();
    // Pieces of 1 to 64 octets, or the whole input at once.
    const size_t piece = data[0] & 0x40 ? size : size_t(data[0] & 0x3F) + 1;
    ++data;
    --size;
    for (size_t at = 0; at < size; at += piece) {
        size_t length = size - at < piece ? size - at : piece;
        if (::write(controller.lowlevel_fd(), data + at, length) != ssize_t(length))
            std::abort();
        multiplexer.pass(0);
        fuzzsupport::drainAnswers(controller);
    }
    for (int i = 0; i < 2; ++i)
        multiplexer.pass(0);
    fuzzsupport::drainAnswers(controller);
    fuzzsupport::loseController(controller);
    return 0;
}
