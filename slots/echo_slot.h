#ifndef KELVORD_SLOTS_ECHO_SLOT_H
#define KELVORD_SLOTS_ECHO_SLOT_H

#include "slots/slot.h"
#include "slots/slot_factory.h"

#include <array>

// Echo slots: one channel of an echo bus (channel 32 x bus + channel), used
// in both directions. Both streams are announced on creation, transmitter
// first; destruction touches no hardware.
//
// The factory takes a channel only on a bus marked present, and reports the
// present buses as the resources' echoBus list. Nothing on this board finds
// echo buses: the scan at construction clears the 16 marks, and no bus is
// marked present unless MarkPresent is called, so as it stands the factory
// takes no create and reports an empty list.
class EchoSlot : public Slot {
public:
    explicit EchoSlot(unsigned channel);

    void IAfterCreate() override;
    bool IBeforeDestroy() override;
    bool IOnOutputStream() override;
    bool IOnInputStream() override;
    int IGetTransmitChannel() override;
    int IGetReceiveChannel() override;
    const char* GetName() const override;

private:
    unsigned channel_;
};

class EchoFactory : public SlotFactory {
public:
    static constexpr unsigned Buses = 16;

    // The gateway's factory, built on the first call.
    static EchoFactory& instance();
    // Tests build factories of their own.
    EchoFactory();

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    // The present buses, ascending, into the echoBus list.
    void Query(LGCP::Resources& resources) override;

    // Marks every bus absent.
    void Scan();
    // For whatever comes to find the echo buses.
    void MarkPresent(unsigned bus);

private:
    std::array<bool, Buses> present_{};
};

#endif
