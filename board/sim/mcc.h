#ifndef KELVORD_BOARD_SIM_MCC_H
#define KELVORD_BOARD_SIM_MCC_H

#include "board/mcc_driver.h"
#include "board/sim/device.h"
#include "board/sim/hal.h"
#include "framework/event.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace Board::Sim {

// "/dev/mcc/ctl": the multi-channel HDLC controller. MCC_ALLOCATE binds an
// open file to a new controller channel, which has a TDM switch channel of
// its own (MCC_TIMESLOT); the channel ends when the gateway closes the last
// descriptor of that open. Frames go one per write and come one per read.
//
// Channels are named here by their switch channel. A channel sends what the
// gateway writes at once, unless it is held: then the frames queue in the
// descriptor until the writer meets EAGAIN and loses POLLOUT, as with a line
// that cannot keep up; releasing it sends them all.
//
// On the board's side the channel is a party of the TDM switch (see Hal): a
// frame it sends goes on its switch channel's input and reaches whoever
// listens on an output connected to it now (a line end on a trunk timeslot:
// Hal::listen on the timeslot's output); a frame put on an input that the
// switch connects to the channel's output reaches the channel's reader (a
// line end sends with Hal::carry on its timeslot's input). Nothing reaches a
// channel the switch does not connect. receive() alone goes round the switch,
// for the tests of the HDLC channel itself.
//
// A transparent channel (type 2) carries an octet stream, not frames: a write
// may be of any length up to MaxBlock, whatever the packet size; what reaches
// its reader comes in pieces of at most the packet size; endData() ends what
// its reader will get (the next read after the rest gives end of file). The
// gateway writes such a channel with plain write(2) on a duplicate of its
// descriptor as well (a copy from a file or socket), which the seam never
// sees: the channel therefore watches its end of the pair on the event loop
// and sends what arrives at once, unless it is held.
class Mcc : public Device, private Hal::Listener {
public:
    static constexpr unsigned Controllers = 128;
    static constexpr uint32_t FirstSwitchChannel = 12288;
    static constexpr uint32_t MaxPacketSize = 4096;
    // Sent frames kept per channel for inspection; older ones are forgotten.
    static constexpr size_t KeptFrames = 1024;
    // Largest write a transparent channel takes at once.
    static constexpr size_t MaxBlock = 65536;

    using Frame = std::vector<uint8_t>;

    struct Channel {
        uint32_t switchChannel = 0;
        mcc_alloc_params params{};
        bool held = false;
        std::deque<Frame> sent;       // frames the channel has sent, oldest first
        unsigned long sentCount = 0;
        unsigned long receivedCount = 0;
    };

    Mcc();
    ~Mcc() override;

    // The switch the channels are parties of; the simulated board attaches
    // its own. Without one, frames go nowhere but into `sent`.
    void attachSwitch(Hal& hal) { hal_ = &hal; }

    // The switch channels of the channels now allocated, ascending.
    std::vector<uint32_t> channels();
    // The channel on that switch channel; null when none is allocated there.
    const Channel* channel(uint32_t switchChannel);
    // Takes the frames the channel has sent since the last call.
    std::vector<Frame> takeSent(uint32_t switchChannel);
    // Delivers a frame to the channel's reader straight, whatever the switch
    // says; false when there is no such channel, the frame is empty or longer
    // than its packet size, or the reader's queue is full.
    bool receive(uint32_t switchChannel, const Frame& frame);
    void hold(uint32_t switchChannel, bool held);
    // The octets a transparent channel has sent since the last call: its
    // frames taken, joined.
    std::vector<uint8_t> takeOctets(uint32_t switchChannel);
    // The reader of the channel gets end of file after what it was given;
    // false when there is no such channel or it is not read.
    bool endData(uint32_t switchChannel);
    // How many channels can be allocated at once (at most Controllers).
    void setCapacity(unsigned channels) { capacity_ = channels < Controllers ? channels : Controllers; }

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;
    void closing(OpenFile& file) override;
    int admitWrite(OpenFile& file, const void* data, size_t length) override;
    void written(OpenFile& file) override;

private:
    // The watch on a transparent channel's end of the pair.
    struct Pump {
        Pump(Mcc& mcc, unsigned index) : mcc(mcc), index(index) {}
        void OnEvent(int fd, short revents);
        Mcc& mcc;
        unsigned index;
        Event event;
    };
    struct Binding {
        OpenFile* file = nullptr;
        Channel channel;
        std::unique_ptr<Pump> pump;
    };
    Binding* binding(uint32_t switchChannel);
    Binding* binding(const OpenFile& file);
    void drain(Binding& binding);
    bool deliverTo(Binding& binding, const Frame& frame);
    // A frame from the switch on a channel's output.
    void carried(uint32_t output, const std::vector<uint8_t>& octets) override;
    void listen(uint32_t switchChannel, bool on);

    // By controller channel index.
    std::map<unsigned, Binding> bindings_;
    unsigned capacity_ = Controllers;
    Hal* hal_ = nullptr;
};

} // namespace Board::Sim

#endif
