#ifndef KELVORD_SLOTS_EXT_SLOT_H
#define KELVORD_SLOTS_EXT_SLOT_H

#include "slots/slot.h"
#include "slots/slot_factory.h"

// External slots: a transmit and a receive switch channel that the controller
// names directly, counted from 8192.
//
// The transmit side exists from creation (announced at once); the receive
// side exists only while the slot is activated, and the slot drives its
// receive output itself:
//
//   activate     receiver announced active; the output plays the idle octet
//                (again on every activate, also while a source is connected)
//   deactivate   cut from its source, receiver announced inactive; the output
//                drives nothing
//   destroy      the output drives nothing, whatever the state
//
// The numbers are not checked against the channels the board has, but a
// number whose channel the switch cannot address at all (below 0, or beyond
// an int) gives no slot.
class ExtSlot : public Slot {
public:
    ExtSlot(unsigned tx, unsigned rx);

    void IAfterCreate() override;
    bool IBeforeDestroy() override;
    bool IActivate(const TERM::TermActivateParams& params) override;
    bool IDeactivate() override;
    bool IOnOutputStream() override;
    // Only between activation and deactivation.
    bool IOnInputStream() override;
    int IGetTransmitChannel() override;
    int IGetReceiveChannel() override;
    const char* GetName() const override;

private:
    unsigned tx_;
    unsigned rx_;
};

class ExtFactory : public SlotFactory {
public:
    static constexpr int FirstChannel = 8192;

    // The gateway's factory, built on the first call.
    static ExtFactory& instance();
    // Tests build factories of their own.
    ExtFactory();

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    void Query(LGCP::Resources& resources) override;
};

#endif
