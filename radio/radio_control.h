#ifndef KELVORD_RADIO_RADIO_CONTROL_H
#define KELVORD_RADIO_RADIO_CONTROL_H

#include "board/rtp_ext_driver.h"
#include "framework/event.h"
#include "framework/fd.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"
#include "messages/term.h"
#include "radio/radio_state.h"
#include "radio/sig_proto.h"

#include <cstdint>
#include <string>

// The radio signalling end of a radio RTP slot, over the RTP-extension device
// "/dev/rtp_ext".
//
//   far end --packets--> OnRtpExtEvent: a burst, runs of one type and sender
//                        collapsed to their last packet
//                     -> OnRtpProtoRXEvent: DecodeProto, access rule,
//                        PutProtoFromChanToRadio, EncodeASN -> listener
//   controller --records--> SendASNToChan -> SendRadioStateToChan:
//                        PutProtoFromRadioToChan, EncodeProto, write
//   status timer (about 1 s) -> SendRadioStatus: the end's announcements
//
// After every received packet and every controller record the talker filter
// follows the radio state: set to the talker while the PTT flag is up, moved
// when the talker changes, cleared when the flag drops. A filter request that
// fails leaves the filter as it was, so that the next update retries it.
//
// What differs between the gateway and the workstation end lies in the
// virtual operations (radio_control_ends.h); the base accepts everything and
// sends nothing.
//
// How the control reaches the channel (fixed at construction):
//   0 extension attach  open, init, attach to the gateway's own RTP session
//   1 RTP attach        no extension device: the slot's RTP session is
//                       attached to another process's; packets are lost
//   2 init only         open and init, no attach; stop and restart do nothing
//
// The device is opened non-blocking: a burst ends when the queue is empty
// (EAGAIN) and after at most MaxReadsPerEvent reads, so that a flooding far
// end leaves the loop its other work; what is left is read on the next pass.
// A driver that goes away (the descriptor hung up) is let go of until the
// next start. The resend clocks are compared by their signed 32-bit difference, so the
// announcements go on across the wrap of the millisecond clock.

class IZurkRadioControlNotify {
public:
    virtual ~IZurkRadioControlNotify() = default;
    virtual void ZurkRadioControlNotify(TERM::RtpRadioRequest const&) {}
};

class ZurkRadioControl {
public:
    enum ZurkRadioControlType : int32_t { extensionAttach = 0, rtpAttach = 1, extensionInitOnly = 2 };
    enum RadioControlMode : int32_t { gatewayMode = 0, workstationMode = 1 };

    static constexpr int MaxReadsPerEvent = 256;
    static constexpr int PacketBufferSize = 1024;
    static constexpr int StatusPeriod = 1000;

    ZurkRadioControl(int channel, const rtp_ext_attach_session_params& attach, const rtp_ext_init_params& init);
    explicit ZurkRadioControl(const rtp_ext_init_params& init);
    ZurkRadioControl(int channel, const Fd& rtp, const rtp_attach_session_params& attach);
    virtual ~ZurkRadioControl();
    ZurkRadioControl(const ZurkRadioControl&) = delete;
    ZurkRadioControl& operator=(const ZurkRadioControl&) = delete;

    virtual int PutProtoFromRadioToChan(ZurkRadioState const&) { return 0; }
    virtual int PutProtoFromChanToRadio(ZurkRadioState const&) { return 0; }
    virtual int AccessFormChanToRadio(ZurkRadioState const&) { return 1; }
    virtual int EncodeProto(ZurkRadioState const&, sig_proto&) { return 0; }
    virtual int SendRadioStatus(unsigned long) { return 0; }
    virtual int UpdateAccess();

    bool RtpExtStart(bool first);
    bool RtpExtStop();
    void OnRtpExtEvent(int fd, short revents);
    int OnRtpProtoRXEvent(sig_proto const& packet);
    int SendProtoToChan(sig_proto& packet);
    int SendRadioStateToChan(ZurkRadioState const& state);
    bool SendASNToChan(TERM::ZurkRadioStatus const& status);
    bool SendASNToChan(TERM::ZurkRadioModifier const& modifier);

    void SetTimerEnable(bool enable);
    void SetTimer(int ms);
    void OnSendStatus(Timer*);

    void SetRadioControlMode(RadioControlMode mode) { mode_ = mode; }
    void SetDebug(bool debug) { debug_ = debug; }
    void Bind(IZurkRadioControlNotify* listener) { listener_ = listener; }
    std::string& GetPrefix();
    // The owner's RTP session changed (a restart opens a new descriptor):
    // the next attach names this one.
    void SetRtpSession(const Fd& rtp);

    // For the owner and the tests.
    ZurkRadioControlType type() const { return type_; }
    bool hasExtension() const { return ext_.is_valid(); }
    bool filterSet() const { return filterSet_; }
    const rtp_ext_filter_params& filter() const { return filter_; }
    const ZurkRadioState& channelState() const { return channelState_; }
    const ZurkRadioState& radioState() const { return radioState_; }
    bool timerEnabled() const { return timerEnabled_; }
    // When the status timer runs next: the delay it was last armed with.
    int lastTimerDelay() const { return lastTimerDelay_; }

protected:
    // The four announced kinds, each with its clock of the last send.
    enum ResendClock { clockTrans = 0, clockChan = 1, clockRcChan = 2, clockStandby = 3, resendClocks = 4 };
    // The clock of a packet type; -1 for a type no clock follows.
    static int ResendClockOf(int type);
    // Milliseconds from `then` to `now`; 0 or below when `then` is later.
    static int32_t Elapsed(uint32_t now, uint32_t then) { return static_cast<int32_t>(now - then); }

    uint32_t resendClock_[resendClocks];
    ZurkRadioState channelState_;
    ZurkRadioState radioState_;

private:
    void Init(ZurkRadioControlType type);
    // Open, init and (attach) a new extension descriptor: the start of types 0 and 2.
    bool OpenExtension(bool attach);
    void TraceRequest(const char* what, int type, const TERM::RtpRadioRequest& request);

    ZurkRadioControlType type_;
    Fd rtp_;
    Fd ext_;
    Event event_;
    Timer timer_;
    rtp_attach_session_params rtpAttach_{};
    rtp_ext_attach_session_params extAttach_{};
    rtp_ext_init_params init_{};
    rtp_ext_rx_status rxStatus_{};
    sig_proto current_{};
    sig_proto held_{};
    RadioControlMode mode_ = gatewayMode;
    uint32_t lastSend_ = 0;
    uint32_t channel_ = 0;
    bool debug_ = false;
    bool timerEnabled_ = false;
    bool filterSet_ = false;
    rtp_ext_filter_params filter_{};
    IZurkRadioControlNotify* listener_ = nullptr;
    std::string prefix_;
    int lastTimerDelay_ = 0;
    // Filter failures follow received packets: one line a second at most.
    LogRateLimit filterFailures_;
};

#endif
