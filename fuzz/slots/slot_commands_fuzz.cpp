// The controller's slot commands in any order and with any parameters: every
// input is a script of commands over a few slot numbers, sent through the
// command server to the slot table with every fixed-channel factory, on the
// simulated switch. Whatever the script, nothing may crash or leak, and the
// connection graph must stay consistent after every command: a slot's
// receivers name it as their source, and every source is a slot of the table;
// and the simulated switch must agree with it: the switch output of a linked
// receiver carries its source's transmit channel, and that of a receiver
// without a source carries no input (where no other slot shares the output).
//
// Script: four octets per command, [kind, slot, a, b]; slot numbers 0..7 so
// that commands meet the same slots often. The controller is lost at the end
// of every input, which destroys what is left.

#include "asn1/coder_env.h"
#include "board/hwmux.h"
#include "board/sim/board.h"
#include "core/ctrl_server.h"
#include "framework/fd.h"
#include "framework/multiplexer.h"
#include "fuzz/core/gateway_support.h"
#include "messages/term.h"
#include "slots/echo_slot.h"
#include "slots/ext_slot.h"
#include "slots/map_slot.h"
#include "slots/slots.h"
#include "slots/trunk_slot.h"
#include "tests/core/pair_link.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using testsupport::PairLink;

struct Gateway {
    Gateway()
    {
        fuzzsupport::quietGateway();
        Board::Sim::board().hal().powerOn();
        HwMux::instance();
        for (unsigned trunk = 0; trunk < 2; ++trunk)
            trunks.push_back(std::make_unique<TrunkFactory>(trunk, 32 * trunk));
        bri = std::make_unique<TrunkBRIFactory>(0, 0);
        map = std::make_unique<MapFactory>();
        ext = std::make_unique<ExtFactory>();
        echo = std::make_unique<EchoFactory>();
        echo->MarkPresent(1);
        server.Bind(&Slots::instance());
        link = new PairLink;
        server.Activate(link);
    }

    std::vector<std::unique_ptr<TrunkFactory>> trunks;
    std::unique_ptr<TrunkFactory> bri;
    std::unique_ptr<MapFactory> map;
    std::unique_ptr<ExtFactory> ext;
    std::unique_ptr<EchoFactory> echo;
    CtrlSrv::Server server;
    PairLink* link = nullptr;
};

Gateway& gateway()
{
    static Gateway* instance = new Gateway;  // lives to the end, as the daemon's services do
    return *instance;
}

LGCP::Message command(const uint8_t* op, unsigned seq)
{
    const uint8_t kind = op[0], slot = op[1] & 7, a = op[2], b = op[3];
    LGCP::Message message;
    if (!(op[1] & 0x80))
        message.set_seq(seq);
    message.set_slot(slot);
    LGCP::Command& c = message.set_pdu().select_command();
    switch (kind % 14) {
    case 0: {
        LGCP::TrunkParams& p = c.select_create().select_trunk();
        p.set_trunk(a % 4);
        p.set_timeslot(b % 34);
        break;
    }
    case 1: {
        LGCP::TrunkParams& p = c.select_create().select_trunk_bri();
        p.set_trunk(a % 3);
        p.set_timeslot(b % 5);
        break;
    }
    case 2:
        fuzzsupport::mapParams(c.select_create().select_map(), a, b);
        break;
    case 3: {
        LGCP::ExtParams& p = c.select_create().select_ext();
        // Near the ends of the range as well as small numbers.
        p.set_transmitter(a & 0x80 ? int32_t(0x7FFFFF00u | a) : int32_t(a) - 0x40);
        p.set_receiver(b & 0x80 ? int32_t(0x80000000u | b) : int32_t(b));
        break;
    }
    case 4: {
        LGCP::EchoParams& p = c.select_create().select_echo();
        p.set_bus(a % 18);
        p.set_channel(b);
        break;
    }
    case 5:
    case 6:
        c.select_connect(a & 7);
        break;
    case 7:
        c.select_disconnect();
        break;
    case 8:
    case 9:
        c.select_destroy();
        break;
    case 10:
        c.select_activate().select_empty();
        break;
    case 11:
        c.select_deactivate();
        break;
    case 12:
        c.select_userData() = std::vector<char>(a % 4, char(b));
        break;
    default:
        c.select_query();
        break;
    }
    return message;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Gateway& g = gateway();
    Fd controller = g.link->Connect();
    unsigned seq = 1;
    for (size_t at = 0; at + 4 <= size && seq <= 64; at += 4, ++seq) {
        fuzzsupport::exchange(controller, command(data + at, seq));
        fuzzsupport::checkGraph();
    }
    fuzzsupport::loseController(controller);
    return 0;
}
