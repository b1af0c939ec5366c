#ifndef KELVORD_BOARD_SIM_E1_H
#define KELVORD_BOARD_SIM_E1_H

#include "board/e1_driver.h"
#include "board/sim/device.h"

#include <array>
#include <cstdint>

namespace Board::Sim {

// "/dev/maintenance": the four E1 framers' synchronisation records, their
// transmit-clock selection (TCLK mask) and their clock source.
class Maintenance : public Device {
public:
    // The trunk states a framer reports.
    enum State : uint32_t { Normal, LossBF, LossCarrier, Ais, Rai, Unknown, Disabled };

    struct Sync {
        uint32_t slips = 0;
        uint32_t lossBF = 0;
        uint32_t lossCarrier = 0;
        uint32_t ais = 0;
        uint32_t rai = 0;
        uint32_t state = Normal;
    };

    Maintenance();

    const Sync& sync(unsigned trunk) const { return framers_.at(trunk); }
    void setSync(unsigned trunk, const Sync& sync) { framers_.at(trunk) = sync; }
    // A framer in the alarm state `state`: the state, and the one loss
    // indication that goes with it set (none for Normal, Unknown, Disabled).
    void setAlarm(unsigned trunk, State state);
    void addSlips(unsigned trunk, uint32_t slips) { framers_.at(trunk).slips += slips; }

    uint32_t tclkMask() const { return tclk_; }
    uint32_t clockSource() const { return clock_; }

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;

private:
    std::array<Sync, E1_TRUNKS> framers_{};
    uint32_t tclk_ = 0;
    uint32_t clock_ = 0;
};

// "/dev/e1-cas": channel-associated signalling on the four E1 trunks. A trunk
// runs CAS from CAS_OPEN_TRUNK to CAS_CLOSE_TRUNK; on a running trunk each
// timeslot but 0 and 16 can be opened as a channel, which transmits its four
// bits and reports every change of the bits it receives as a 12-octet record.
class Cas : public Device {
public:
    struct Channel {
        bool open = false;
        uint8_t rx = 0;  // the bits the line delivers
        uint8_t tx = 0;  // the bits the channel transmits
    };

    Cas();

    bool running(unsigned trunk) const { return running_.at(trunk); }
    const Channel& channel(unsigned trunk, unsigned timeslot) const { return channels_.at(trunk).at(timeslot); }

    // The line changes the bits it delivers on a timeslot. An open channel of
    // a running trunk reports it with a record {trunk, timeslot, rx, tx} to
    // every reader; returns whether it did.
    bool lineChange(unsigned trunk, unsigned timeslot, uint8_t rx);
    // Queues any octets as a record, to show the reader a short or odd one.
    unsigned inject(const void* record, size_t length) { return broadcast(record, length); }

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;

private:
    int configure(const cas_channel_config& config);

    std::array<bool, E1_TRUNKS> running_{};
    std::array<std::array<Channel, E1_TIMESLOTS>, E1_TRUNKS> channels_{};
};

} // namespace Board::Sim

#endif
