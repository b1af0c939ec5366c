/*
 * Runs one RTP session on the board's RTP device for one TDM channel and talks RTCP to the peer.
 * The constructor registers the session descriptor with the event loop through watch, and
 * OnRtpEvent drains the driver's records into processRtpEvent. Ioctl serves DSP, PD and codec
 * requests, and a codec change restarts the session with the new payload. startRTPC sends one SDES
 * when the factory hands over the socket, and the destructor sends a BYE; IBeforeDestroy stops the
 * driver session and disables the channel on the mux.
 */
#include "mediaslots/rtp_slot.h"

#include "board/device.h"
#include "board/device_paths.h"
#include "board/hwmux.h"
#include "framework/error.h"
#include "slots/dsp_ioctl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace {

// The driver reads the reset argument as an int holding 1.
int32_t resetPd = 1;

// An ioctl whose outcome does not matter: it is skipped on a closed descriptor and its result is
// dropped. It is used for teardown and stream switching.
void quietIoctl(const Fd& fd, unsigned long request, void* record = nullptr)
{
    if (fd.is_valid())
        Board::ioctl(fd.lowlevel_fd(), request, record);
}

} // namespace

RtpSlot::Identity& RtpSlot::identity()
{
    // One set of texts shared by every slot: RtpFactory::configure writes it and startRTPC reads
    // it.
    static Identity texts;
    return texts;
}

// creationPayload_ keeps the create's receive payload, the fallback for a codec mode other than
// alaw or ulaw.
RtpSlot::RtpSlot(int channel, Fd session, const rtp_connection_params& params)
    : channel_(channel), session_(std::move(session)), params_(params), creationPayload_(params.rx_pt)
{
    // The handler is bound before watch schedules it.
    event_.Bind("RtpSlot::OnRtpEvent", &RtpSlot::OnRtpEvent, this);
    watch();
}

RtpSlot::~RtpSlot()
{
    // The BYE goes out while rtcp_ is still open. If no socket was ever handed over, send returns
    // -1 and nothing is sent.
    send(RTPC::BYE(params_.ssrc, "session end"));
    rtcp_.close();
    Hardware::TonecReceiver::CleanBeforeDestroy();
    Hardware::DSProcReceiver::CleanBeforeDestroy();
}

void RtpSlot::watch()
{
    // A driver that answers an empty queue by blocking must not stall the
    // loop: the registration reads its own duplicate without waiting.
    if (!session_.is_valid()) {
        event_.Release();
        return;
    }
    Fd duplicate(session_);
    duplicate.NonBlock();
    event_.Schedule(duplicate, POLLIN);
}

void RtpSlot::PutHeader(std::ostream& os) const
{
    os << "rtp[" << channel_ << "]: ";
}

const char* RtpSlot::GetName() const
{
    return "rtp";
}

void RtpSlot::IAfterCreate()
{
    OnChangeOutputStream(true);
    OnChangeInputStream(true);
}

bool RtpSlot::IBeforeDestroy()
{
    // The three stop requests and the PD reset reach the driver before the descriptor closes.
    // Releasing the registration then drops the session's other descriptor, and the mux channel is
    // disabled last.
    quietIoctl(session_, RTP_STOP_1);
    quietIoctl(session_, RTP_STOP_2);
    quietIoctl(session_, RTP_STOP_3);
    quietIoctl(session_, RTP_RESET_EVENT_PD, &resetPd);
    session_.close();
    event_.Release();
    HwMux::instance().Disable(channel_);
    return true;
}

bool RtpSlot::IOnOutputStream()
{
    return true;
}

bool RtpSlot::IOnInputStream()
{
    // Input is switched at the driver; output needs no request, and neither does its release.
    quietIoctl(session_, RTP_INPUT_ON);
    return true;
}

void RtpSlot::IOnOutputRelease() {}

void RtpSlot::IOnInputRelease()
{
    quietIoctl(session_, RTP_INPUT_OFF);
}

int RtpSlot::IGetTransmitChannel()
{
    return channel_;
}

int RtpSlot::IGetReceiveChannel()
{
    return channel_;
}

// ---- Events

void RtpSlot::OnRtpEvent(int fd, short revents)
{
    if (!(revents & POLLIN))
        return;
    // Bounded per readiness: a driver that keeps its queue full does not keep
    // the loop here.
    for (int i = 0; i < 64; ++i) {
        rtp_event record;
        ssize_t got = Board::read(fd, &record, sizeof record);
        if (got < 0) {
            // EAGAIN means the queue is empty, the normal end of a burst. Other errors are logged
            // only when readFailures_.pass() allows, with held() appended.
            if (errno != EAGAIN && errno != EWOULDBLOCK && readFailures_.pass()) {
                PutHeader(std::cerr);
                std::cerr << "fail to read from rtp: " << std::strerror(errno) << readFailures_.held() << std::endl;
            }
            return;
        }
        if (got == 0) {
            // The driver went away: nothing more will come on this session.
            event_.Release();
            return;
        }
        // A partial record is counted and skipped, and reading goes on with the next one.
        if (size_t(got) < sizeof record) {
            if (shortRecords_.pass()) {
                PutHeader(std::clog);
                std::clog << "rtp event: short record of " << got << " octets dropped" << shortRecords_.held()
                          << std::endl;
            }
            continue;
        }
        if (eventLines_.pass()) {
            PutHeader(std::clog);
            std::clog << "rtp event: " << " type=" << record.type << eventLines_.held() << std::endl;
        }
        // Example: of 100 queued records, 64 are handled now and the rest on the next readiness.
        processRtpEvent(record);
    }
}

// ---- Ioctls

bool RtpSlot::Ioctl(const LGCP::IoctlParams& params)
{
    // DspIoctl::Serve is tried first; an empty answer means the request is not one it serves. The
    // PD checks and then the codec checks follow, and anything unrecognised returns false.
    if (auto answer = DspIoctl::Serve(params, DspIoctl::RtpSlot, this, this))
        return *answer;
    if (const LGCP::PDParams* pd = params.find_pd_enable())
        return enablePD(*pd);
    if (params.pd_disable_isSelected())
        return disablePD();
    if (const LGCP::CodecMode* mode = params.find_encoder_mode())
        return changeCodec(*mode, true);
    if (const LGCP::CodecMode* mode = params.find_decoder_mode())
        return changeCodec(*mode, false);
    return false;
}

bool RtpSlot::pdRequest(unsigned long request, void* argument, const char* what)
{
    if (!session_.is_valid() || Board::ioctl(session_.lowlevel_fd(), request, argument) == -1) {
        // errno is captured before PutHeader and the stream writes can change it. Without a
        // session, EBADF is reported instead.
        int error = session_.is_valid() ? errno : EBADF;
        PutHeader(std::cerr);
        std::cerr << what << " fail:" << " errno=\"" << std::strerror(error) << "\"" << std::endl;
        return false;
    }
    // On success the log line is left open: enablePD appends the timeout and disablePD only ends
    // the line.
    PutHeader(std::clog);
    std::clog << what;
    return true;
}

bool RtpSlot::enablePD(const LGCP::PDParams& params)
{
    uint32_t timeout = uint32_t(params.get_timeout().getValue());
    // All words not set below stay zero from the value-initialisation.
    rtp_pd_params argument{};
    argument.words[0] = 1;
    argument.words[2] = timeout;
    argument.words[5] = timeout;
    if (!pdRequest(RTP_SET_EVENT_PD, &argument, "RTP SET EVENT PD"))
        return false;
    std::clog << " timeout=" << timeout << std::endl;
    return true;
}

bool RtpSlot::disablePD()
{
    if (!pdRequest(RTP_RESET_EVENT_PD, &resetPd, "RTP RESET EVENT PD"))
        return false;
    std::clog << std::endl;
    return true;
}

int RtpSlot::translate_payload(const LGCP::CodecMode& mode) const
{
    // Every mode other than alaw and ulaw falls back to the create's receive payload, so asking
    // for such a mode puts that direction back as it was created.
    switch (LGCP::CodecMode::NamedNumber(mode)) {
    case LGCP::CodecMode::alaw:
        return 8;
    case LGCP::CodecMode::ulaw:
        return 0;
    default:
        return creationPayload_;
    }
}

bool RtpSlot::changeCodec(const LGCP::CodecMode& mode, bool encoder)
{
    uint16_t& field = encoder ? params_.tx_pt : params_.rx_pt;
    if (!session_.is_valid()) {
        // A failed restart left no session: nothing the controller asks of
        // the stream can succeed any more.
        PutHeader(std::cerr);
        std::cerr << "no RTP session to change the payload of" << std::endl;
        return false;
    }
    if (encoder) {
        PutHeader(std::clog);
        std::clog << "do restart RTP session (change tx payload):" << LogText(mode);
    }
    uint16_t payload = uint16_t(translate_payload(mode));
    // Example: a decoder mode of alaw on a session already receiving 8 returns true without a
    // restart.
    if (field == payload) {
        if (encoder)
            std::clog << " - Nothing to do" << std::endl;
        return true;
    }
    uint16_t previous = field;
    // The new value is stored before restart because restart begins the session from params_.
    field = payload;
    if (!restart()) {
        if (encoder)
            std::clog << std::endl;
        // The stored parameters keep describing the session the driver last
        // accepted, and the controller learns that the stream is gone.
        field = previous;
        PutHeader(std::cerr);
        std::cerr << "fail to restart RTP session!" << std::endl;
        OnAbort(0);
        return false;
    }
    if (encoder)
        std::clog << " - OK" << std::endl;
    return true;
}

bool RtpSlot::restart()
{
    // Both the slot's descriptor and the registration's are dropped before the device is opened
    // again, so the old session is over before the new one begins.
    session_.close();
    // The old session ends with its last descriptor: the registration's.
    event_.Release();
    Fd fresh(Board::open(GetRtpDevName(), O_RDONLY));
    // Unlike openSession, this channel record names the slot's own channel and passes 0 as its
    // last field.
    rtp_channel_info info{channel_, -1, -1, 0};
    // On any failure session_ stays closed and nothing is watched. changeCodec then aborts the
    // slot, and later codec requests fail at its validity check.
    if (!fresh.is_valid() || Board::ioctl(fresh.lowlevel_fd(), RTP_BEGIN_SESSION, &params_) == -1
        || Board::ioctl(fresh.lowlevel_fd(), RTP_ADD_CHANNEL, &info) == -1)
        return false;
    session_ = std::move(fresh);
    watch();
    return true;
}

// ---- RTCP

void RtpSlot::startRTPC(const Fd& socket, const sockaddr_in& peer)
{
    // peer_ and rtcp_ are set before the SDES is sent, because send reads both.
    peer_ = peer;
    rtcp_ = socket;
    RTPC::SDES sdes(params_.ssrc);
    const Identity& texts = identity();
    // All three items are added even when a text is empty; an empty text encodes as a two-octet
    // item of length 0.
    sdes.add(RTPC::SDES::Item::CNAME, texts.cname);
    sdes.add(RTPC::SDES::Item::EMAIL, texts.email);
    sdes.add(RTPC::SDES::Item::PHONE, texts.phone);
    send(sdes);
}

int RtpSlot::send(const RTPC::Msg& message)
{
    // The largest SDES here needs 4 header + 4 SSRC + 3 × 257 item + 1 zero = 780 octets, so 1024
    // octets always hold the packet.
    char buffer[1024];
    unsigned length = message.encode(buffer, sizeof buffer);
    if (length == 0 || !rtcp_.is_valid())
        return -1;
    // MSG_DONTWAIT keeps a full socket buffer from blocking; the result is sendto's own, -1 on
    // failure.
    return int(::sendto(rtcp_.lowlevel_fd(), buffer, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&peer_),
                        sizeof peer_));
}

// ---- The receivers' events

void RtpSlot::tonec_event(const Hardware::TonecReceiver::Params& params)
{
    processTonecEvent(params);
}

// Both receivers identify the slot by its TDM channel.
unsigned RtpSlot::tonec_timeslot() const
{
    return unsigned(channel_);
}

void RtpSlot::dsproc_vad_event(const Hardware::DSProcVADEvent& event)
{
    processVADEvent(event);
}

void RtpSlot::dsproc_bss_event(const ::dsproc_bss_event* event)
{
    processBSSEvent(event);
}

void RtpSlot::dsproc_sd_event(const Hardware::DSProcSDEvent& event)
{
    processSDEvent(event);
}

void RtpSlot::dsproc_tone_flt_event(const ::dsproc_tone_event* event)
{
    processToneFltEvent(event);
}

void RtpSlot::dsproc_flags_event(const ::dsproc_flags_event* event)
{
    processFlagsEvent(event);
}

unsigned RtpSlot::dsproc_timeslot() const
{
    return unsigned(channel_);
}
