/*
 * Implements ZurkRadioControl. Each constructor records how the slot reaches its channel and calls
 * Init, which resets the clocks and held packets, binds the extension event for the two extension
 * types and starts the channel. Packets from the far end go from OnRtpExtEvent through
 * OnRtpProtoRXEvent to the listener. Controller records go from SendASNToChan through
 * SendRadioStateToChan to the extension device. Both paths end in UpdateAccess, which keeps the
 * driver's talker filter in line with radioState_. Once enabled, the status timer calls
 * SendRadioStatus and rearms itself from the oldest resend clock.
 */
#include "radio/radio_control.h"

#include "asn1/value.h"
#include "board/device.h"
#include "board/device_paths.h"
#include "framework/clock.h"
#include "radio/radio_records.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <iostream>

ZurkRadioControl::ZurkRadioControl(int channel, const rtp_ext_attach_session_params& attach,
                                   const rtp_ext_init_params& init)
    : extAttach_(attach), init_(init), channel_(static_cast<uint32_t>(channel))
{
    // Init calls RtpExtStart(true), so the device is opened, and for this type attached, during
    // construction. A failure is only logged, and the object is left without an extension
    // descriptor.
    Init(extensionAttach);
}

// channel_ keeps 0 here; GetPrefix prints no channel for the init-only type.
ZurkRadioControl::ZurkRadioControl(const rtp_ext_init_params& init) : init_(init)
{
    Init(extensionInitOnly);
}

// The owner's descriptor is duplicated, so the control holds its own copy of the RTP session.
ZurkRadioControl::ZurkRadioControl(int channel, const Fd& rtp, const rtp_attach_session_params& attach)
    : rtp_(rtp.dup()), rtpAttach_(attach), channel_(static_cast<uint32_t>(channel))
{
    Init(rtpAttach);
}

// No detach: the owner stops the channel before it lets the control go.
ZurkRadioControl::~ZurkRadioControl()
{
    // Stops the pending status timer and drops the event binding before the members go.
    timer_.reset();
    event_.Release();
}

void ZurkRadioControl::Init(ZurkRadioControlType type)
{
    type_ = type;
    // Every resend clock starts at now, so SendRadioStatus skips each kind until 1000 ms have
    // passed.
    uint32_t now = Mux::milliseconds();
    for (uint32_t& clock : resendClock_)
        clock = now;
    lastSend_ = now;
    sig_proto_init(&current_);
    sig_proto_init(&held_);
    filterSet_ = false;
    timerEnabled_ = false;
    debug_ = false;
    listener_ = nullptr;
    // Only the extension types read packets; rtpAttach binds no event.
    if (type == extensionAttach || type == extensionInitOnly)
        event_.Bind("ZurkRadioControl::OnRtpExtEvent", &ZurkRadioControl::OnRtpExtEvent, this);
    // first=true is the only start on which the init-only type opens its device.
    RtpExtStart(true);
}

bool ZurkRadioControl::OpenExtension(bool attach)
{
    // ext_ is replaced only after every request has succeeded, so a failed start leaves ext_ as it
    // was.
    Fd fd(Board::open(GetRtpExtDevName(), O_RDWR | O_NONBLOCK));
    if (!fd.is_valid()) {
        std::cerr << GetPrefix() << "create rtp_ext session fail !!!" << std::endl;
        return false;
    }
    if (Board::ioctl(fd.lowlevel_fd(), RTP_EXT_INIT, &init_) < 0) {
        std::cerr << GetPrefix() << "init rtp_ext session fail !!!" << std::endl;
        return false;
    }
    if (attach && Board::ioctl(fd.lowlevel_fd(), RTP_EXT_ATTACH, &extAttach_) < 0) {
        std::cerr << GetPrefix() << "attach rtp_ext session fail !!!" << std::endl;
        return false;
    }
    ext_ = std::move(fd);
    event_.Schedule(ext_, POLLIN);
    return true;
}

// first tells the construction start from a restart. Type 0 reopens and reattaches on every start,
// type 1 repeats its attach request, and type 2 opens only on the first start.
bool ZurkRadioControl::RtpExtStart(bool first)
{
    switch (type_) {
    case extensionAttach:
        return OpenExtension(true);
    case rtpAttach:
        if (Board::ioctl(rtp_.lowlevel_fd(), RTP_ATTACH_SESSION, &rtpAttach_) < 0) {
            std::cerr << GetPrefix() << "attach rtp session fail !!!" << std::endl;
            return false;
        }
        return true;
    case extensionInitOnly:
        return first ? OpenExtension(false) : true;
    }
    return true;
}

bool ZurkRadioControl::RtpExtStop()
{
    // Only type 0 has anything to undo; the init-only descriptor stays open.
    if (type_ != extensionAttach)
        return true;
    // A failed detach is only logged; the descriptor is closed and the stop still reports true.
    if (Board::ioctl(ext_.lowlevel_fd(), RTP_EXT_DETACH, &extAttach_) < 0)
        std::cerr << GetPrefix() << "detach rtp_ext session fail !!!" << std::endl;
    ext_.close();
    event_.Release();
    return true;
}

void ZurkRadioControl::OnRtpExtEvent(int, short revents)
{
    // A driver that went away hangs the descriptor up, which poll reports on
    // every pass: let it go, or the loop would spin on it; the next start
    // (the slot's restart) opens the new driver.
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && Board::hungUp(ext_.lowlevel_fd())) {
        std::clog << GetPrefix() << GetRtpExtDevName() << ": driver gone" << std::endl;
        ext_.close();
        event_.Release();
        return;
    }
    // Error events on a descriptor that has not hung up are ignored here.
    if (!(revents & POLLIN))
        return;
    if (debug_)
        std::clog << GetPrefix() << "receive extension packet(s)!" << std::endl;
    // Emptied so that the first packet of this burst is never taken for a continuation of the last
    // burst.
    sig_proto_init(&held_);
    unsigned char buffer[PacketBufferSize];
    int count = 0;
    // The descriptor is non-blocking: an empty queue ends the burst with
    // EAGAIN. The cap leaves what a flooding far end sends beyond it to the
    // next pass of the loop.
    for (int reads = 0; reads < MaxReadsPerEvent && ext_.is_valid(); ++reads) {
        // Cleared first: a failed request names no sender rather than the last one.
        rxStatus_ = rtp_ext_rx_status{};
        // The result is not checked; a failed request leaves the zeroed status set just above.
        Board::ioctl(ext_.lowlevel_fd(), RTP_EXT_RX_STATUS, &rxStatus_);
        ssize_t n = Board::read(ext_.lowlevel_fd(), buffer, sizeof buffer);
        // An empty queue (EAGAIN), end of file and a read error all end the burst.
        if (n <= 0)
            break;
        sig_proto_init(&current_);
        // A packet that does not unpack is skipped, but it still counts toward MaxReadsPerEvent.
        if (sig_proto_unpack(&current_, buffer, static_cast<int>(n)) != 0)
            continue;
        current_.sender_addr = rxStatus_.addr;
        current_.sender_ssrc = rxStatus_.ssrc;
        // A header change flushes the held packet. Example burst A, A, B, A: the second A is
        // delivered when B arrives, B when the last A arrives, and the last A after the loop.
        if (count > 0 && cmp_sig_proto_header(&current_, &held_) != 0) {
            sig_proto previous = held_;
            OnRtpProtoRXEvent(previous);
        }
        held_ = current_;
        ++count;
    }
    if (count > 0) {
        sig_proto last = held_;
        OnRtpProtoRXEvent(last);
    }
}

void ZurkRadioControl::TraceRequest(const char* what, int type, const TERM::RtpRadioRequest& request)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(type));
    std::clog << GetPrefix() << "command=0x" << hex << what << ASN1::logText(request) << std::endl;
}

int ZurkRadioControl::OnRtpProtoRXEvent(sig_proto const& packet)
{
    ZurkRadioState received;
    ZurkRadio::DecodeProto(packet, received);
    // The access rule decides whether the packet changes the channel state and reaches the
    // listener; UpdateAccess runs either way.
    if (AccessFormChanToRadio(received)) {
        PutProtoFromChanToRadio(received);
        TERM::RtpRadioRequest request;
        ZurkRadio::EncodeASN(radioState_, received, request);
        if (debug_)
            TraceRequest(" send extension to controller: ", static_cast<int>(packet.type), request);
        if (listener_)
            listener_->ZurkRadioControlNotify(request);
    }
    UpdateAccess();
    return 0;
}

int ZurkRadioControl::SendProtoToChan(sig_proto& packet)
{
    unsigned char buffer[PacketBufferSize];
    int length = sig_proto_pack(&packet, buffer, sizeof buffer);
    // A packet that does not pack is not sent, and 0 is returned.
    if (length <= 0)
        return 0;
    // Writes go to ext_, which the rtpAttach type never opens.
    return static_cast<int>(Board::write(ext_.lowlevel_fd(), buffer, static_cast<size_t>(length)));
}

// The flag and the two transmission kinds share one clock, since all three fill the first
// announcement row.
int ZurkRadioControl::ResendClockOf(int type)
{
    switch (type) {
    case WM_FLAG:
    case WM_TRANS:
    case WM_SEL_CALL_TRANS:
        return clockTrans;
    case WM_CHAN:
        return clockChan;
    case WM_SELECT_RC_CHAN:
        return clockRcChan;
    case WM_STANDBY:
        return clockStandby;
    }
    return -1;
}

int ZurkRadioControl::SendRadioStateToChan(ZurkRadioState const& state)
{
    sig_proto packet;
    sig_proto_init(&packet);
    // Nothing is sent unless both steps succeed. The clock of the kind is restamped only in
    // gateway mode, so a record the controller sent postpones that kind's announcement.
    if (PutProtoFromRadioToChan(state) == 0 && EncodeProto(state, packet) == 0) {
        SendProtoToChan(packet);
        lastSend_ = Mux::milliseconds();
        int clock = ResendClockOf(state.type);
        if (mode_ == gatewayMode && clock >= 0)
            resendClock_[clock] = lastSend_;
    }
    TERM::RtpRadioRequest request;
    ZurkRadio::EncodeStatusASN(radioState_, request);
    if (debug_)
        TraceRequest(" receive extension from controller: ", state.type, request);
    UpdateAccess();
    return 0;
}

bool ZurkRadioControl::SendASNToChan(TERM::ZurkRadioStatus const& status)
{
    // The record is decoded onto a copy of the current radio state; radioState_ changes only
    // through PutProtoFromRadioToChan.
    ZurkRadioState state = radioState_;
    ZurkRadio::DecodeASN(status, state);
    SendRadioStateToChan(state);
    return true;
}

bool ZurkRadioControl::SendASNToChan(TERM::ZurkRadioModifier const& modifier)
{
    ZurkRadioState state = radioState_;
    ZurkRadio::DecodeASN(modifier, state);
    SendRadioStateToChan(state);
    return true;
}

// A failed request leaves the filter as it was: the next update (the next
// packet or record) tries again, where marking it done would leave the
// driver passing every sender or the former talker for the whole call.
int ZurkRadioControl::UpdateAccess()
{
    if (radioState_.flag_p) {
        // The same talker needs no request; a new talker's address replaces the filter.
        if (filterSet_ && filter_.addr == radioState_.session_addr)
            return 0;
        rtp_ext_filter_params wanted{radioState_.session_addr, 0};
        if (Board::ioctl(ext_.lowlevel_fd(), RTP_EXT_SET_FILTER, &wanted) < 0) {
            // The log line is rate-limited, and held() adds the count of failures held back.
            if (filterFailures_.pass())
                std::cerr << GetPrefix() << "set filer rtp_ext session fail !!!" << filterFailures_.held() << std::endl;
            return 0;
        }
        filter_ = wanted;
        filterSet_ = true;
    } else if (filterSet_) {
        rtp_ext_filter_params cleared{0, 0};
        if (Board::ioctl(ext_.lowlevel_fd(), RTP_EXT_CLEAR_FILTER, &cleared) < 0) {
            if (filterFailures_.pass())
                std::cerr << GetPrefix() << "reset filer rtp_ext session fail !!!" << filterFailures_.held()
                          << std::endl;
            return 0;
        }
        filter_ = cleared;
        filterSet_ = false;
    }
    return 0;
}

void ZurkRadioControl::SetTimerEnable(bool enable)
{
    timerEnabled_ = enable;
    if (enable)
        SetTimer(StatusPeriod);
    else
        timer_.reset();
}

void ZurkRadioControl::SetTimer(int ms)
{
    // A delay of 0 or below falls back to StatusPeriod.
    if (ms <= 0)
        ms = StatusPeriod;
    lastTimerDelay_ = ms;
    timer_.set(static_cast<unsigned>(ms), &ZurkRadioControl::OnSendStatus, this);
}

void ZurkRadioControl::OnSendStatus(Timer*)
{
    lastSend_ = Mux::milliseconds();
    SendRadioStatus(lastSend_);
    // The oldest clock by its signed distance from now; a clock ahead of
    // now (stamped across a step of the clock) counts as due.
    int32_t elapsed = Elapsed(lastSend_, resendClock_[0]);
    for (uint32_t clock : resendClock_)
        if (Elapsed(lastSend_, clock) > elapsed)
            elapsed = Elapsed(lastSend_, clock);
    // The timer is armed so that the oldest clock is 1010 ms old when it fires. Example: the
    // oldest clock is 300 ms old, so the timer is set for 710 ms. When no clock is 1 to 999 ms
    // old, the timer is set for 1000 ms.
    SetTimer(elapsed >= 1 && elapsed <= 999 ? 1010 - elapsed : StatusPeriod);
}

std::string& ZurkRadioControl::GetPrefix()
{
    Mux::timeval now;
    Mux::mux_gettimeofday(now);
    // The prefix is rebuilt with the current time on each call; the returned reference is
    // overwritten by the next call.
    std::string time = Mux::timevaltostring(now);
    char text[254];
    if (type_ == extensionInitOnly)
        std::snprintf(text, sizeof text, "rtp_ext %s:", time.c_str());
    else
        std::snprintf(text, sizeof text, "rtp_ext[%" PRIu32 "] %s:", channel_, time.c_str());
    prefix_ = text;
    return prefix_;
}

void ZurkRadioControl::SetRtpSession(const Fd& rtp)
{
    // The raw descriptor number goes into the next extension attach; type 1 also keeps its own
    // duplicate for RTP_ATTACH_SESSION.
    extAttach_.fd_rtp = rtp.lowlevel_fd();
    if (type_ == rtpAttach)
        rtp_ = Fd(rtp.dup());
}
