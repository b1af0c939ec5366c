#ifndef KELVORD_MEDIASLOTS_MCC_SLOT_H
#define KELVORD_MEDIASLOTS_MCC_SLOT_H

#include "framework/event.h"
#include "framework/fd.h"
#include "slots/slot.h"
#include "slots/slot_factory.h"

#include <iosfwd>

// Raw data channels: one channel of the multi-channel HDLC controller
// ("/dev/mcc/ctl") whose octets pass unchanged. What the channel delivers
// goes up as userData signals of at most 1024 octets; a userData command is
// one write to the channel. The channel's switch timeslot is the slot's
// transmit and receive channel, so it links like any other slot.
//
// The slot holds its channel only through its event registration; the
// channel ends with the slot.
class MccSlot : private Slot {
public:
    // Largest chunk of one read, and so of one userData signal.
    static constexpr size_t ReadSize = 1024;
    // Reads of one readiness: the rest waits for the next loop pass, so that
    // a channel that never runs dry cannot hold the loop.
    static constexpr unsigned ReadsPerEvent = 64;

    // Takes a duplicate of `channel`, already allocated; the caller keeps its own.
    explicit MccSlot(const Fd& channel);

    bool IUserData(const std::vector<char>& octets) override;
    bool IOnOutputStream() override;
    bool IOnInputStream() override;
    int IGetTransmitChannel() override;
    int IGetReceiveChannel() override;
    const char* GetName() const override;

    Slot& slot() { return *this; }

private:
    void OnEvent(int fd, short revents);
    void DoRead();
    void Gone();

    int channel;
    Event event_;
};

class MccFactory : public SlotFactory {
public:
    // The gateway's factory, built on the first call.
    static MccFactory& instance();
    // Tests build factories of their own.
    MccFactory() = default;

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    // The controller's free data, BRI and transparent channels; 0, 0, 0
    // when it cannot be asked.
    void Query(LGCP::Resources& resources) override;
    void PutHeader(std::ostream& os) const;
};

#endif
