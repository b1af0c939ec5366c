// The controller's mixer commands in any order, with units of the simulated
// mixer appearing, changing and vanishing between them and its requests
// failing on demand: creates of inputs and outputs, connects to fixed
// channels, ioctls, destroys and resource queries, through the command server
// to the slot table, the mixer factory and the external factory. Whatever the
// script, nothing may crash or leak (a unit outliving its last slot is a
// leak), and after every command the factory must list at most 100 units,
// none dead, each with only slots of the table standing on it.
//
// Script: four octets per command, [kind, slot, a, b]; slot numbers 0..7 and
// unit ids 0..3 so that commands meet the same slots and units often. The
// controller is lost at the end of every input, which destroys what is left.

#include "asn1/coder_env.h"
#include "board/dsproc_receiver.h"
#include "board/hwmux.h"
#include "board/sim/board.h"
#include "board/sim/mixer.h"
#include "board/tonec_receiver.h"
#include "core/ctrl_server.h"
#include "framework/fd.h"
#include "framework/multiplexer.h"
#include "fuzz/core/gateway_support.h"
#include "mediaslots/mixer_factory.h"
#include "mediaslots/mixer_slot.h"
#include "slots/ext_slot.h"
#include "slots/slots.h"
#include "tests/core/pair_link.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using testsupport::PairLink;
namespace Sim = Board::Sim;

struct Gateway {
    Gateway()
    {
        fuzzsupport::quietGateway();
        Sim::board().hal().powerOn();
        HwMux::instance();
        Hardware::TonecReceiverService::instance().init();
        Hardware::DSProcReceiverService::instance().init();
        ext = std::make_unique<ExtFactory>();
        mixers = std::make_unique<Mixer::MixerFactory>();
        server.Bind(&Slots::instance());
        link = new PairLink;
        server.Activate(link);
    }

    std::unique_ptr<ExtFactory> ext;
    std::unique_ptr<Mixer::MixerFactory> mixers;
    CtrlSrv::Server server;
    PairLink* link = nullptr;
};

Gateway& gateway()
{
    static Gateway* instance = new Gateway;  // lives to the end, as the daemon's services do
    return *instance;
}

// Changes of the simulated mixer that no message carries; false for a
// command to send.
bool boardChange(const uint8_t* op)
{
    Sim::MixerEngine& mixer = Sim::mixerEngine();
    const uint8_t kind = op[0] % 12, a = op[2], b = op[3];
    if (kind == 9) {
        mixer.setUnit({a % 4, b % 33, 0, (b >> 3) % 8, Sim::MixerEngine::defaultFirstTimeslot(a % 4)});
        return true;
    }
    if (kind == 10) {
        mixer.removeUnit(a % 4);
        return true;
    }
    if (kind == 11) {
        static const Board::RequestNumber requests[] = {MIX_RX_CLEAR, MIX_RX_ADD, MIX_RX_REMOVE, MIX_TDM,
                                                        MIX_UNIT_INFO};
        mixer.failRequest(requests[a % 5], EIO, 1 + b % 3);
        return true;
    }
    return false;
}

LGCP::Message command(const uint8_t* op, unsigned seq)
{
    const uint8_t kind = op[0] % 12, slot = op[1] & 7, a = op[2], b = op[3];
    LGCP::Message message;
    message.set_seq(seq);
    message.set_slot(slot);
    LGCP::Command& c = message.set_pdu().select_command();
    switch (kind) {
    case 0:
        fuzzsupport::mixerInParams(c.select_create().select_mixerIn(), a, b);
        break;
    case 1:
        fuzzsupport::mixerOutParams(c.select_create().select_mixerOut(), a, b);
        break;
    case 2: {
        LGCP::ExtParams& p = c.select_create().select_ext();
        p.set_transmitter(60 + a % 8);
        p.set_receiver(70 + b % 8);
        break;
    }
    case 3:
        c.select_connect(a & 7);
        break;
    case 4:
        c.select_disconnect();
        break;
    case 5:
        c.select_destroy();
        break;
    case 6:
        fuzzsupport::dspIoctl(c.select_ioctl(), a, b);
        break;
    default:
        c.select_query();
        break;
    }
    return message;
}

void checkUnits(const Mixer::MixerFactory& factory)
{
    std::vector<Slot*> live = Slots::instance().live();
    if (factory.units().size() > Mixer::MixerFactory::MaxUnits)
        std::abort();
    for (const Mixer::Mixer* unit : factory.units()) {
        if (unit->isDead())
            std::abort();
        for (Mixer::MixerSlot* slot : unit->slots())
            if (std::find(live.begin(), live.end(), slot) == live.end())
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Gateway& g = gateway();
    Sim::mixerEngine().powerOn();
    Fd controller = g.link->Connect();
    unsigned seq = 1;
    for (size_t at = 0; at + 4 <= size && seq <= 64; at += 4, ++seq) {
        if (!boardChange(data + at))
            fuzzsupport::exchange(controller, command(data + at, seq));
        checkUnits(*g.mixers);
    }
    fuzzsupport::loseController(controller);
    return 0;
}
