#ifndef KELVORD_FUZZ_CORE_GATEWAY_SUPPORT_H
#define KELVORD_FUZZ_CORE_GATEWAY_SUPPORT_H

// What the fuzz targets that play the controller of a whole gateway share:
// a quiet process whose lost-controller handling does not block, and the
// controller's end of the link emptied of the answers after each step.

#include "asn1/coder_env.h"
#include "board/sim/board.h"
#include "board/sim/hal.h"
#include "framework/fd.h"
#include "framework/multiplexer.h"
#include "messages/lgcp.h"
#include "slots/slot.h"
#include "slots/slots.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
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

// Switch outputs that two live slots have shared during the present input.
// A controller that puts two slots on one channel gets what the last request
// made of it (a destroy of one ends the other's route too, as on the board):
// such an output says nothing about the graph for the rest of the input.
inline std::set<int>& sharedOutputs()
{
    static std::set<int> outputs;
    return outputs;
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
    sharedOutputs().clear();
}

// The connection graph as both ends see it and as the simulated switch
// carries it: a slot's receivers name it as their source, every source and
// receiver is a slot of the table, and the switch output of a receiver that
// alone has owned it carries its source's transmit channel, or no input
// without a source.
inline void checkGraph()
{
    std::vector<Slot*> live = Slots::instance().live();
    auto inTable = [&](Slot* s) { return std::find(live.begin(), live.end(), s) != live.end(); };
    const Board::Sim::Hal& hal = Board::Sim::board().hal();
    for (Slot* slot : live) {
        const int output = slot->GetReceiveChannel();
        if (output >= 0 &&
            std::count_if(live.begin(), live.end(), [&](Slot* s) { return s->GetReceiveChannel() == output; }) > 1)
            sharedOutputs().insert(output);
    }
    for (Slot* slot : live) {
        const int output = slot->GetReceiveChannel();
        if (output >= 0 && uint32_t(output) < Board::Sim::Hal::Channels && !sharedOutputs().count(output)) {
            std::optional<uint32_t> carried = hal.source(uint32_t(output));
            Slot* source = slot->GetSource();
            if (source ? carried != std::optional<uint32_t>(uint32_t(source->GetTransmitChannel())) : carried.has_value())
                std::abort();
        }
        if (Slot* source = slot->GetSource()) {
            const std::vector<Slot*>& r = source->GetReceivers();
            if (!inTable(source) || std::find(r.begin(), r.end(), slot) == r.end())
                std::abort();
        }
        for (Slot* receiver : slot->GetReceivers())
            if (!inTable(receiver) || receiver->GetSource() != slot)
                std::abort();
    }
}

// Parameters built from a command's two script octets, the same way in
// every target that plays the controller.

// Map: each end given where its octet's high bit is set.
inline void mapParams(LGCP::MapParams& p, uint8_t a, uint8_t b)
{
    if (a & 0x80) {
        p.set_transmitter().set_bus((a >> 4) & 7);
        p.set_transmitter().set_channel(a & 0xF);
    }
    if (b & 0x80) {
        p.set_receiver().set_bus((b >> 4) & 7);
        p.set_receiver().set_channel(b & 0xF);
    }
}

// A mixer channel: mostly TDM channels around the units' counts, now and
// then an rtp one.
inline void mixerChannel(LGCP::MixerChannel& c, uint8_t v)
{
    if ((v & 0xC0) == 0xC0)
        c.select_rtp(v & 0x3F);
    else
        c.select_tdm(int(v % 40) - 2);
}

// Mixer input and output on the units 0..3.
inline void mixerInParams(LGCP::MixerInParams& p, uint8_t a, uint8_t b)
{
    p.set_unit(a % 4);
    mixerChannel(p.set_channel(), b);
    if (a & 0x10)
        mixerChannel(p.set_summator(), uint8_t(b + (a >> 5)));
    if (a & 0x40) {
        p.set_ecm().set_ec(b & 1);
        p.set_ecm().set_es(b & 2);
    }
}

inline void mixerOutParams(LGCP::MixerOutParams& p, uint8_t a, uint8_t b)
{
    p.set_unit(a % 4);
    mixerChannel(p.set_channel(), b);
    for (int i = 0; i < (a >> 4) % 5; ++i) {
        LGCP::MixerInput input;
        mixerChannel(input.set_channel(), uint8_t(b + 7 * i + (a & 0x80)));
        input.set_gain(int(b) * i - 100);
        p.set_inputs().push_back(input);
    }
}

// One of ten ioctls of the shared DSP set.
inline void dspIoctl(LGCP::IoctlParams& p, uint8_t a, uint8_t b)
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

} // namespace fuzzsupport

#endif
