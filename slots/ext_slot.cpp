#include "slots/ext_slot.h"

#include "board/hwmux.h"
#include "messages/term.h"

#include <cstdint>
#include <iostream>

namespace {

// The switch channel of a given number, computed wide: a number near the top
// of the 32-bit range must not overflow into a small channel. False when the
// switch has no such channel.
bool switchChannel(int number, unsigned& channel)
{
    int64_t wide = int64_t(number) + ExtFactory::FirstChannel;
    if (!HwMux::IsChannel(wide))
        return false;
    channel = unsigned(wide);
    return true;
}

} // namespace

// ---- Slot

ExtSlot::ExtSlot(unsigned tx, unsigned rx) : tx_(tx), rx_(rx) {}

void ExtSlot::IAfterCreate()
{
    OnChangeOutputStream(true);
}

bool ExtSlot::IActivate(const TERM::TermActivateParams&)
{
    OnChangeInputStream(true);
    // Activated again while linked to a source: the link stands, so the
    // output keeps carrying it; idling it would leave a recorded link silent.
    if (!GetSource())
        HwMux::instance().Disconnect(int(rx_));
    return true;
}

bool ExtSlot::IDeactivate()
{
    OnChangeInputStream(false);
    HwMux::instance().Disable(int(rx_));
    return true;
}

bool ExtSlot::IBeforeDestroy()
{
    HwMux::instance().Disable(int(rx_));
    return true;
}

bool ExtSlot::IOnOutputStream()
{
    return true;
}

bool ExtSlot::IOnInputStream()
{
    return GetInputStream();
}

int ExtSlot::IGetTransmitChannel()
{
    return int(tx_);
}

int ExtSlot::IGetReceiveChannel()
{
    return int(rx_);
}

const char* ExtSlot::GetName() const
{
    return "bri";
}

// ---- Factory

ExtFactory& ExtFactory::instance()
{
    static ExtFactory factory;
    return factory;
}

ExtFactory::ExtFactory() = default;

const char* ExtFactory::GetName() const
{
    return "Ext";
}

Slot* ExtFactory::INewSlot(const LGCP::CreateParams& params)
{
    if (!params.ext_isSelected())
        return nullptr;
    const LGCP::ExtParams& ext = params.get_ext();
    int transmitter = ext.get_transmitter().getValue();
    int receiver = ext.get_receiver().getValue();
    unsigned tx = 0;
    unsigned rx = 0;
    if (!switchChannel(transmitter, tx) || !switchChannel(receiver, rx)) {
        std::cerr << "ext-slot: no switch channel for transmitter " << transmitter << ", receiver " << receiver
                  << std::endl;
        return nullptr;
    }
    return new ExtSlot(tx, rx);
}

void ExtFactory::Query(LGCP::Resources&) {}
