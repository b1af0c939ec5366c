#ifndef KELVORD_MEDIASLOTS_RTP_SLOT_H
#define KELVORD_MEDIASLOTS_RTP_SLOT_H

#include "board/dsproc_receiver.h"
#include "board/rtp_driver.h"
#include "board/tonec_receiver.h"
#include "framework/event.h"
#include "framework/fd.h"
#include "framework/log_rate_limit.h"
#include "mediaslots/rtcp.h"
#include "slots/slot.h"

#include <netinet/in.h>

#include <iosfwd>
#include <string>

// One voice channel of the board's RTP engine ("/dev/rtp") carried to and
// from a remote RTP peer. The factory begins the session, adds its TDM
// channel and hands the descriptor over; from then on the slot is a switch
// endpoint on that channel (its transmit and receive channel both), carries
// the tone/DTMF and the voice-processing receivers on it, reads the session's
// events, serves the controller's ioctls and may restart the session with
// another payload type.
//
//   created       IAfterCreate: transmitter and receiver active at once
//   running       connect/disconnect: RTP_INPUT_ON / RTP_INPUT_OFF;
//                 readable: 36-octet event records -> signal rtp (type 1)
//   restarting    encoder-/decoder-mode with a new payload type: a new
//                 session on the same TDM channel; a failure leaves the
//                 slot without a session (every later request fails)
//   destroying    IBeforeDestroy: stop steps 0x2000520a, 0x20005203,
//                 0x2000520b, RTP_RESET_EVENT_PD; the channel disabled
//   gone          destructor: RTCP BYE "session end", the receivers clean up
//
// The radio RTP slot builds on this one: it uses the constructor, startRTPC
// and the base IAfterCreate, IBeforeDestroy and Ioctl.
class RtpSlot : public Slot, private Hardware::TonecReceiver, private Hardware::DSProcReceiver {
public:
    // The texts of the source description, the same for every session;
    // configured from the section "rtcp" (keys cname, email, phone).
    struct Identity {
        std::string cname = "kelvord";
        std::string email;
        std::string phone;
    };
    static Identity& identity();

    RtpSlot(int channel, Fd session, const rtp_connection_params& params);
    ~RtpSlot() override;

    void IAfterCreate() override;
    bool IBeforeDestroy() override;
    bool Ioctl(const LGCP::IoctlParams& params) override;
    bool IOnOutputStream() override;
    bool IOnInputStream() override;
    void IOnOutputRelease() override;
    void IOnInputRelease() override;
    int IGetTransmitChannel() override;
    int IGetReceiveChannel() override;
    const char* GetName() const override;

    // RTCP: keeps a duplicate of the socket and the peer, and sends the
    // source description.
    void startRTPC(const Fd& socket, const sockaddr_in& peer);
    // One datagram to the peer, never waiting; what sendto returned (-1 also
    // when the message does not encode).
    int send(const RTPC::Msg& message);

    // The factory switches the echo canceller as the create asks.
    using Hardware::TonecReceiver::echoCancel;
    // The radio RTP factory applies delays, BSS and noise gate as asked.
    using Hardware::DSProcReceiver::configureDelays;
    using Hardware::DSProcReceiver::enableBSS;
    using Hardware::DSProcReceiver::enableNG;

    bool enablePD(const LGCP::PDParams& params);
    bool disablePD();
    // A new session with the stored parameters on the same channel.
    bool restart();
    int translate_payload(const LGCP::CodecMode& mode) const;

    const rtp_connection_params& params() const { return params_; }
    int channel() const { return channel_; }
    bool hasSession() const { return session_.is_valid(); }
    // The session's descriptor; a restart replaces it.
    const Fd& session() const { return session_; }

    // "rtp[8192]: "
    void PutHeader(std::ostream& os) const;

protected:
    void tonec_event(const Hardware::TonecReceiver::Params& params) override;
    unsigned tonec_timeslot() const override;
    void dsproc_vad_event(const Hardware::DSProcVADEvent& event) override;
    void dsproc_bss_event(const ::dsproc_bss_event* event) override;
    void dsproc_sd_event(const Hardware::DSProcSDEvent& event) override;
    void dsproc_tone_flt_event(const ::dsproc_tone_event* event) override;
    void dsproc_flags_event(const ::dsproc_flags_event* event) override;
    unsigned dsproc_timeslot() const override;

private:
    void OnRtpEvent(int fd, short revents);
    bool changeCodec(const LGCP::CodecMode& mode, bool encoder);
    // One PD request on the session; the failure line, or the start of the
    // success line (the caller ends it).
    bool pdRequest(unsigned long request, void* argument, const char* what);
    // Registers for the events of the session now held.
    void watch();

    int channel_;
    Fd session_;
    Event event_;
    rtp_connection_params params_;
    sockaddr_in peer_{};
    Fd rtcp_;
    int creationPayload_;
    // Events come from the driver, one line each: rate-limited.
    LogRateLimit eventLines_;
    LogRateLimit shortRecords_;
    LogRateLimit readFailures_;
};

#endif
