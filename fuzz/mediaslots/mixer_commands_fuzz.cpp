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

void channel(LGCP::MixerChannel& c, uint8_t v)
{
    // Mostly TDM channels around the units' counts, now and then an rtp one.
    if ((v & 0xC0) == 0xC0)
        c.select_rtp(v & 0x3F);
    else
        c.select_tdm(int(v % 40) - 2);
}

void ioctl(LGCP::IoctlParams& p, uint8_t a, uint8_t b)
{
    switch (a % 10) {
    case 0:
        p.select_dtmf_enable(b & 1);
        break;
    case 1: {
        LGCP::TranslateDtmfParams& t = p.select_translateDTMF();
        for (int i = 0; i < (b & 3); ++i) {
            LGCP::DualTone digit;
            digit.set_freq1(697);
            digit.set_freq2(1209);
            t.set_digits().push_back(digit);
        }
        break;
    }
    case 2: {
        LGCP::ToneGenerator& g = p.select_tone_gen_enable();
        g.set_freq(b * 10);
        g.set_amp(b * 100);
        break;
    }
    case 3:
        p.select_tone_gen_disable();
        break;
    case 4:
        p.select_dtmf_disable();
        break;
    case 5:
        p.select_rx_gain().set_gainDB(int(b) - 128);
        break;
    case 6:
        p.select_vad_enable(b & 1);
        break;
    case 7:
        p.select_echoSuppressor(b & 1);
        break;
    case 8:
        p.select_delays().set_rx(b);
        break;
    default:
        p.select_iva_enable(b & 1);
        break;
    }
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
    case 0: {
        LGCP::MixerInParams& p = c.select_create().select_mixerIn();
        p.set_unit(a % 4);
        channel(p.set_channel(), b);
        if (a & 0x10)
            channel(p.set_summator(), uint8_t(b + (a >> 5)));
        if (a & 0x40) {
            p.set_ecm().set_ec(b & 1);
            p.set_ecm().set_es(b & 2);
        }
        break;
    }
    case 1: {
        LGCP::MixerOutParams& p = c.select_create().select_mixerOut();
        p.set_unit(a % 4);
        channel(p.set_channel(), b);
        for (int i = 0; i < (a >> 4) % 5; ++i) {
            LGCP::MixerInput input;
            channel(input.set_channel(), uint8_t(b + 7 * i + (a & 0x80)));
            input.set_gain(int(b) * i - 100);
            p.set_inputs().push_back(input);
        }
        break;
    }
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
        ioctl(c.select_ioctl(), a, b);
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
