#ifndef KELVORD_BOARD_HDLC_H
#define KELVORD_BOARD_HDLC_H

#include "framework/event.h"
#include "protocol/packet.h"

#include <cstdint>
#include <iosfwd>

// HDLC frames over a channel of the board's multi-channel HDLC controller
// ("/dev/mcc/ctl", argument of its allocation: mcc_alloc_params in
// board/mcc_driver.h).
//
// A link protocol (LAPD, MTP level 2) sends through a GenericHDLC and listens
// as an HDLC::Notify; HDLC is the carrier that runs one controller channel
// cross-connected through the TDM switch with a trunk timeslot or a BRI
// channel. Frames go one per write and come one per read, straight between
// the device and packets of the shared pool.
//
// Flow control rests on the non-blocking descriptor:
//
//   state               descriptor   ready   polled for
//   closed              none         no      -
//   open, not ready     yes          no      POLLIN|POLLOUT
//   open, ready         yes          yes     POLLIN
//
//   closed -> open, not ready     activate() succeeds
//   open, not ready -> ready      POLLOUT reported: on_hdlc_ready()
//   ready -> open, not ready      a write would block (hdlc_transmit false)
//   any -> closed                 deactivate(), a new activate(), a read
//                                 error (on_hdlc_error), destruction
//
// A sender whose hdlc_transmit returned false on an open channel waits for
// on_hdlc_ready and sends again: the channel keeps no frame.

// The carrier a link protocol sends frames through.
class GenericHDLC {
public:
    virtual ~GenericHDLC();
    // Sends one frame; false when it was not sent.
    virtual bool hdlc_transmit(Packet& frame) = 0;
    // The carrier has an open channel.
    virtual bool is_open() const = 0;
    // The carrier has signalled that it takes frames.
    virtual bool is_ready() const = 0;
};

class HDLC : public GenericHDLC {
public:
    // What a carrier tells its user. Every callback may deactivate, activate
    // or transmit on the channel.
    class Notify {
    public:
        struct Cause {
            enum Type { ReadError = 0 };
        };
        virtual ~Notify();
        // One received frame; a listener that keeps it keeps its own handle.
        virtual void on_hdlc_receive(Packet& frame) = 0;
        // The channel failed and has closed itself.
        virtual void on_hdlc_error(Cause::Type cause) = 0;
        // The channel takes frames (again).
        virtual void on_hdlc_ready() = 0;
    };

    enum Mode : uint32_t { SS7 = 0, PRI = 1, BRI = 2 };
    // A switch channel the slot has not given yet.
    static constexpr uint32_t NoChannel = 0xFFFFFFFF;

    struct Params {
        uint32_t trunk = 0;     // the peer slot's trunk; for the users, not read here
        uint32_t timeslot = 0;  // the peer slot's timeslot; shown in the log prefix
        // Switch channel the controller channel receives from (the peer's
        // transmit channel); in SS7 and PRI mode also the output it sends to.
        uint32_t rxChannel = NoChannel;
        // Switch output the controller channel sends to in BRI mode (the
        // peer's receive channel).
        uint32_t txChannel = NoChannel;
        uint32_t mode = SS7;
    };

    // The link statistics the signalling slots report, one to one.
    struct Statistics {
        uint32_t txSU = 0;        // frames written to the device
        uint32_t txDiscard = 0;   // frames given while the channel was closed
        uint32_t txError = 0;     // writes failed other than by EINTR and EAGAIN
        uint32_t txOverflow = 0;  // stays 0
        uint32_t rxSU = 0;        // frames read from the device
    };

    HDLC();
    // Closes the channel's descriptor; neither traces nor calls the listener,
    // and leaves the switch connections alone.
    ~HDLC() override;
    HDLC(const HDLC&) = delete;
    HDLC& operator=(const HDLC&) = delete;

    void params(const Params& params) { params_ = params; }
    const Params& params() const { return params_; }
    // The trunk number of the log prefix and the frame traces.
    void trunk(unsigned int trunk) { traceTrunk_ = trunk; }
    // Stored for the users; nothing here depends on it.
    void logLevel(unsigned int level) { logLevel_ = level; }
    unsigned int logLevel() const { return logLevel_; }

    // The listener; unbind() (and a new channel) binds one that does nothing.
    void bind(Notify* listener) { listener_ = listener; }
    void unbind();

    // Closes any previous channel, then opens, allocates and cross-connects a
    // new one and waits for it to take frames. False, with a line on the
    // error stream, when the device, the allocation or the switch channel
    // fails; the channel then stays closed.
    bool activate();
    // Closes the channel; the switch connections stay.
    void deactivate();

    // Counters since the last activation.
    const Statistics& statistics() const { return stats_; }
    // Frames read while the packet pool was empty, and so dropped: kept apart
    // from the link statistics, which have no field for them.
    unsigned rxDropped() const { return drops_.drops(); }

    bool hdlc_transmit(Packet& frame) override;
    bool is_open() const override { return m_event.IsActive(); }
    bool is_ready() const override { return ready_; }

    // "hdlc [trunk/timeslot]: "
    void PutHeader(std::ostream& os) const;

private:
    void on_event(int fd, short events);
    void do_read();
    void trace(const char* what) const;

    bool ready_ = false;
    Params params_;
    Statistics stats_;
    Event m_event;
    unsigned int logLevel_ = 0;
    unsigned int traceTrunk_ = 0;
    Notify* listener_;
    // Counts activations, so that the events of a poll are not taken for
    // those of a channel opened meanwhile by a callback.
    unsigned generation_ = 0;
    PacketDropReport drops_;
};

#endif
