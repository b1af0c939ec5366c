/*
 * Makes echo slots, each one echo-bus channel used for both transmit and receive, from create
 * parameters that name a bus marked present. The factory's present_ marks are cleared by Scan,
 * which the constructor runs, and are set only through MarkPresent. INewSlot checks a mark before
 * it makes a slot, and Query lists the marked buses.
 */
#include "slots/echo_slot.h"

#include <iostream>

// ---- Slot

EchoSlot::EchoSlot(unsigned channel) : channel_(channel) {}

void EchoSlot::IAfterCreate()
{
    // The same channel_ serves both directions, so both announcements carry one number.
    OnChangeOutputStream(true);
    OnChangeInputStream(true);
}

bool EchoSlot::IBeforeDestroy()
{
    return true;
}

bool EchoSlot::IOnOutputStream()
{
    return true;
}

bool EchoSlot::IOnInputStream()
{
    return true;
}

int EchoSlot::IGetTransmitChannel()
{
    return int(channel_);
}

int EchoSlot::IGetReceiveChannel()
{
    return int(channel_);
}

const char* EchoSlot::GetName() const
{
    return "echo";
}

// ---- Factory

EchoFactory& EchoFactory::instance()
{
    static EchoFactory factory;
    return factory;
}

EchoFactory::EchoFactory()
{
    Scan();
}

const char* EchoFactory::GetName() const
{
    return "Echo";
}

void EchoFactory::Scan()
{
    // A bus stays absent until MarkPresent is called, even after a rescan.
    present_.fill(false);
    std::clog << "Scanning echo channels ..." << std::endl;
}

void EchoFactory::MarkPresent(unsigned bus)
{
    // A bus of 16 or more is ignored, not stored.
    if (bus < Buses)
        present_[bus] = true;
}

Slot* EchoFactory::INewSlot(const LGCP::CreateParams& params)
{
    if (!params.echo_isSelected())
        return nullptr;
    const LGCP::EchoParams& echo = params.get_echo();
    // Read as unsigned, so that a negative bus is out of range too.
    unsigned bus = unsigned(echo.get_bus().getValue());
    // The bus is checked against the table, but the channel is not.
    if (bus >= Buses || !present_[bus])
        return nullptr;
    // Bus 3, channel 5 gives 32 x 3 + 5 = 101.
    return new EchoSlot(32 * bus + unsigned(echo.get_channel().getValue()));
}

void EchoFactory::Query(LGCP::Resources& resources)
{
    auto& list = resources.set_echoBus();
    for (unsigned bus = 0; bus < Buses; ++bus) {
        // Counting up from 0 puts the buses in ascending order.
        if (present_[bus])
            list.push_back(ASN1::INTEGER(int(bus), &ASN1::INTEGER::theInfo));
    }
}
