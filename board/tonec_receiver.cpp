/*
 * Connects receivers to the tone and DTMF device. Each TonecReceiver joins the global receivers
 * list and forwards its requests to the single TonecReceiverService. The service fills the
 * matching record and issues it on its descriptor. The same descriptor is polled for dtmf_event
 * records, and route hands each one to the receiver on the event's timeslot. A receiver plays DTMF
 * strings and the audible call as alternations of tone and silence on one shared timer_, and the
 * Dtmf tables map each digit to its two frequencies.
 */
#include "board/tonec_receiver.h"

#include "asn1/value.h"
#include "board/device.h"
#include "board/device_paths.h"
#include "board/device_records.h"
#include "framework/error.h"
#include "messages/term.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace Hardware {

Containers::CyclicList receivers;

namespace {

// The durations of a DTMF string come from the controller: a negative one
// counts as none, and the timer cuts one longer than the loop holds.
unsigned timerMs(const ASN1::INTEGER& duration)
{
    const int ms = duration.getValue();
    // Example: -5 gives 0 ms, 250 gives 250 ms.
    return ms < 0 ? 0u : static_cast<unsigned>(ms);
}

unsigned short low16(const ASN1::INTEGER& value)
{
    // Keeps the low 16 bits, so 70000 becomes 4464.
    return static_cast<unsigned short>(value.getValue());
}

// The failure line of a refused request; `error` is captured right after it.
void failure(const char* name, unsigned timeslot, const Errno& error, const uint32_t* id = nullptr)
{
    std::cerr << name << " fail:" << " timeslot=" << timeslot;
    if (id)
        std::cerr << " id=" << *id;
    std::cerr << " errno=\"" << error << '"' << std::endl;
}

void putFields(std::ostream& os, const dtmf_event& event)
{
    os << " timestamp=" << event.timestamp << " timeslot=" << event.timeslot << " code=" << event.code
       << " id=" << event.id;
}

} // namespace

// ---------------------------------------------------------------------------
// The receiver

TonecReceiver::TonecReceiver()
{
    // Appended at the tail, so route meets receivers in construction order.
    receivers.AddToTail(&link_);
}

TonecReceiver::~TonecReceiver() = default;

bool TonecReceiver::configureDTMF(const LGCP::DTMFParams& params)
{
    return TonecReceiverService::instance().configureDTMF(tonec_timeslot(), params);
}

bool TonecReceiver::enableDTMF(bool on)
{
    if (!TonecReceiverService::instance().enableDTMF(*this, on))
        return false;
    // The flag follows only a request that succeeded, so CleanBeforeDestroy undoes only what
    // reached the device.
    dtmfOn_ = on;
    return true;
}

bool TonecReceiver::disableDTMF()
{
    return enableDTMF(false);
}

bool TonecReceiver::echoCancel(bool on)
{
    return TonecReceiverService::instance().echoCancel(tonec_timeslot(), on);
}

bool TonecReceiver::enableDTMFReject(bool on)
{
    if (!TonecReceiverService::instance().enableDTMFReject(tonec_timeslot(), on))
        return false;
    rejectionOn_ = on;
    return true;
}

bool TonecReceiver::enableToneGenerator(unsigned short freq1, unsigned short freq2, unsigned short amp1,
                                        unsigned short amp2)
{
    return TonecReceiverService::instance().enableToneGenerator(tonec_timeslot(), freq1, freq2, amp1, amp2);
}

bool TonecReceiver::enableSilence()
{
    // Silence is a tone at amplitude 0, not the generator switched off with all four fields zero.
    return enableToneGenerator(1000, 1000, 0, 0);
}

bool TonecReceiver::disableToneGenerator(bool force)
{
    // Without force this acts only on a DTMF string in progress; with force it switches the
    // generator off in any case.
    if (!force && !inDTMFTransmit_)
        return false;
    if (inDTMFTransmit_) {
        // Stopping the timer keeps the pending step from playing another digit after the generator
        // is off.
        timer_.reset();
        inDTMFTransmit_ = 0;
    }
    return enableToneGenerator(0, 0, 0, 0);
}

bool TonecReceiver::enableIVA(bool on)
{
    if (!TonecReceiverService::instance().enableIVA(*this, on))
        return false;
    ivaOn_ = on;
    return true;
}

bool TonecReceiver::configureIVA(const LGCP::IVAParams& params)
{
    return TonecReceiverService::instance().configureIVA(*this, params);
}

void TonecReceiver::translateSelcal(const TERM::SelcalCommand& command)
{
    TonecReceiverService::instance().translateSelcal(*this, command);
}

void TonecReceiver::translateDTMF(const LGCP::TranslateDtmfParams& request)
{
    // The new request replaces the remaining digits, amplitudes and durations as a whole.
    pending_ = request;
    // A string in progress goes on with the new digits at its next step.
    if (inDTMFTransmit_)
        return;
    inDTMFTransmit_ = 1;
    // The first digit sounds at once, not after a pause.
    on_DTMFPauseFinish();
}

// Each step plays the first remaining digit, erases it and waits for the tone duration.
// on_DTMFToneFinish then plays silence for the pause and calls back here. Example: digits 1 and 2
// with no durations give a tone of DefaultToneMs, a pause of DefaultPauseMs, a tone, a pause, and
// then the empty list ends the string.
void TonecReceiver::on_DTMFPauseFinish()
{
    auto& digits = pending_.ref_digits();
    if (digits.empty()) {
        disableToneGenerator(true);
        // The forced stop clears inDTMFTransmit_ before tone_gen_complete reports the end.
        tone_gen_complete();
        return;
    }
    auto digit = digits.begin();
    // Amplitudes are read from pending_ at each digit, so a replacing request applies from its
    // next digit on.
    unsigned short amp1 = pending_.amp1_isPresent() ? low16(pending_.get_amp1()) : DtmfAmplitude;
    unsigned short amp2 = pending_.amp2_isPresent() ? low16(pending_.get_amp2()) : DtmfAmplitude;
    // A refused digit has its failure line; the string goes on regardless.
    enableToneGenerator(low16(digit->get_freq1()), low16(digit->get_freq2()), amp1, amp2);
    digits.erase(digit);
    unsigned ms = pending_.toneDuration_isPresent() ? timerMs(pending_.get_toneDuration()) : DefaultToneMs;
    timer_.set(ms, &TonecReceiver::on_DTMFToneFinish, this);
}

void TonecReceiver::on_DTMFToneFinish()
{
    enableSilence();
    unsigned ms = pending_.pauseDuration_isPresent() ? timerMs(pending_.get_pauseDuration()) : DefaultPauseMs;
    timer_.set(ms, &TonecReceiver::on_DTMFPauseFinish, this);
}

void TonecReceiver::activateAudibleCall()
{
    on_waitPauseFinish();
}

void TonecReceiver::on_waitPauseFinish()
{
    // Tone and silence alternate until cancelAudibleCall stops the timer.
    enableToneGenerator(425, 0, AudibleCallAmplitude, AudibleCallAmplitude);
    timer_.set(AudibleCallToneMs, &TonecReceiver::on_waitToneFinish, this);
}

void TonecReceiver::on_waitToneFinish()
{
    enableSilence();
    timer_.set(AudibleCallSilenceMs, &TonecReceiver::on_waitPauseFinish, this);
}

void TonecReceiver::cancelAudibleCall()
{
    // The timer is shared with the DTMF string, so resetting it now would stop the string.
    if (inDTMFTransmit_)
        return;
    timer_.reset();
    enableToneGenerator(0, 0, 0, 0);
}

void TonecReceiver::CleanBeforeDestroy()
{
    // Each detector is switched off only if this receiver's own flag says it turned it on.
    if (dtmfOn_)
        disableDTMF();
    if (ivaOn_)
        enableIVA(false);
    if (rejectionOn_)
        enableDTMFReject(false);
}

// ---------------------------------------------------------------------------
// The service

TonecReceiverService& TonecReceiverService::instance()
{
    static TonecReceiverService service;
    return service;
}

TonecReceiverService::TonecReceiverService()
{
    // A failed open leaves the service inactive; only configureDTMF and configureIVA try init
    // again.
    init();
}

bool TonecReceiverService::init()
{
    int descriptor = Board::open(GetDTMFDevName(), O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) {
        Errno error;
        std::cerr << "open tonec fail, DTMF proceeding disabled: " << error << std::endl;
        return false;
    }
    Bind("TonecReceiverService::OnEvent", &TonecReceiverService::OnEvent, this);
    // From here on, OnEvent runs whenever the descriptor is readable.
    Schedule(Fd(descriptor), POLLIN);
    return true;
}

bool TonecReceiverService::issue(unsigned long request, const char* name, unsigned timeslot, void* record)
{
    if (Board::ioctl(lowlevel_fd(), request, record) >= 0)
        return true;
    Errno error;
    failure(name, timeslot, error);
    return false;
}

bool TonecReceiverService::issueValue(unsigned long request, const char* name, unsigned timeslot)
{
    if (Board::ioctlValue(lowlevel_fd(), request, timeslot) < 0) {
        Errno error;
        failure(name, timeslot, error);
        return false;
    }
    // issueValue logs its own success line; issue leaves that to its callers.
    std::clog << name << '[' << timeslot << "] ok" << std::endl;
    return true;
}

bool TonecReceiverService::configureDTMF(unsigned timeslot, const LGCP::DTMFParams& params)
{
    if (!IsActive() && !init()) {
        std::cerr << "configure DTMF fail: (interface not opened)" << " timeslot=" << timeslot << std::endl;
        return false;
    }
    dtmf_configure_params record{};
    record.timeslot = timeslot;
    record.twist = static_cast<uint32_t>(params.get_threshold().get_twist().getValue());
    record.ratio = static_cast<uint32_t>(params.get_threshold().get_ratio().getValue());
    // Noise comes from the threshold group and silence from the level group; negative values wrap
    // when cast into the unsigned fields.
    record.noise = static_cast<uint32_t>(params.get_threshold().get_noise().getValue());
    record.silence = static_cast<uint32_t>(params.get_level().get_silence().getValue());
    if (!issue(DTMF_CONFIGURE_DETECTOR, "DTMF_CONFIGURE_DETECTOR", timeslot, &record))
        return false;
    std::clog << "DTMF_CONFIGURE_DETECTOR" << " ts=" << timeslot << " twist=" << record.twist
              << " ratio=" << record.ratio << " noise=" << record.noise << " silence=" << record.silence
              << std::endl;
    return true;
}

bool TonecReceiverService::echoCancel(unsigned timeslot, bool on)
{
    return on ? issueValue(CHANNEL_LMS_ON, "CHANNEL_LMS_ON", timeslot)
              : issueValue(CHANNEL_LMS_OFF, "CHANNEL_LMS_OFF", timeslot);
}

bool TonecReceiverService::enableDTMFReject(unsigned timeslot, bool on)
{
    return on ? issueValue(DTMF_REJECTION_ENABLE, "DTMF_REJECTION_ENABLE", timeslot)
              : issueValue(DTMF_REJECTION_DISABLE, "DTMF_REJECTION_DISABLE", timeslot);
}

bool TonecReceiverService::enableDTMF(TonecReceiver& receiver, bool on)
{
    // Asking for the state already held issues no request and succeeds.
    if (receiver.enabled_ == on)
        return true;
    const unsigned timeslot = receiver.tonec_timeslot();
    if (on) {
        // 0 is never handed out: it is what a receiver holds before its
        // first enable.
        if (++detectionIds_ == 0)
            detectionIds_ = 1;
        // The counter advanced before the request, so a failed enable still spends an id. Example:
        // after 0xFFFFFFFF the counter wraps to 0 and is set to 1.
        dtmf_enable_params record{timeslot, detectionIds_};
        if (Board::ioctl(lowlevel_fd(), DTMF_ENABLE_DETECTOR, &record) < 0) {
            Errno error;
            failure("DTMF_ENABLE_DETECTOR", timeslot, error, &record.id);
            return false;
        }
        receiver.detectionId_ = record.id;
        receiver.enabled_ = 1;
        std::cerr << "DTMF_ENABLE_DETECTOR done:" << " timeslot=" << timeslot << " id=" << record.id << std::endl;
        return true;
    }
    if (Board::ioctlValue(lowlevel_fd(), DTMF_DISABLE_DETECTOR, timeslot) < 0) {
        Errno error;
        failure("DTMF_DISABLE_DETECTOR", timeslot, error);
        return false;
    }
    receiver.enabled_ = 0;
    std::cerr << "DTMF_DISABLE_DETECTOR done:" << " timeslot=" << timeslot << std::endl;
    return true;
}

bool TonecReceiverService::enableToneGenerator(unsigned timeslot, unsigned short freq1, unsigned short freq2,
                                               unsigned short amp1, unsigned short amp2)
{
    dtmf_dial_params record{timeslot, freq1, freq2, amp1, amp2};
    return issue(DTMF_DIAL, "DTMF_DIAL", timeslot, &record);
}

bool TonecReceiverService::configureIVA(TonecReceiver& receiver, const LGCP::IVAParams& params)
{
    const unsigned timeslot = receiver.tonec_timeslot();
    if (!IsActive() && !init()) {
        std::cerr << "configure IVA fail: (interface not opened)" << " timeslot=" << timeslot << std::endl;
        return false;
    }
    iva_configure_params record{timeslot, params.get_det_lvl_dB().getValue()};
    if (!issue(IVA_CONFIGURE_DETECTOR, "IVA_CONFIGURE_DETECTOR", timeslot, &record))
        return false;
    std::clog << "IVA_CONFIGURE_DETECTOR" << " ts=" << timeslot << " det_lvl_dB=" << record.det_lvl_dB << std::endl;
    return true;
}

bool TonecReceiverService::enableIVA(TonecReceiver& receiver, bool on)
{
    const unsigned timeslot = receiver.tonec_timeslot();
    bool done = on ? issueValue(IVA_DETECTOR_ENABLE, "IVA_DETECTOR_ENABLE", timeslot)
                   : issueValue(IVA_DETECTOR_DISABLE, "IVA_DETECTOR_DISABLE", timeslot);
    // The IVA detector reports through the DTMF detector's flag.
    if (done)
        receiver.enabled_ = on;
    return done;
}

void TonecReceiverService::translateSelcal(TonecReceiver& receiver, const TERM::SelcalCommand& command)
{
    const unsigned timeslot = receiver.tonec_timeslot();
    const std::string& signs = command.get_signs();
    // Fewer than four signs are refused; any extra signs are ignored, since only the first four
    // are copied.
    if (signs.size() < sizeof selcal_dial_params::signs) {
        std::cerr << "SELCAL_DIAL fail:" << " timeslot=" << timeslot << " incorect signs:" << ASN1::logEscaped(signs)
                  << std::endl;
        return;
    }
    // Value-initialised so the two trailing octets go out as zero.
    selcal_dial_params record{};
    record.timeslot = timeslot;
    record.amp = command.amp_isPresent() ? low16(command.get_amp()) : TonecReceiver::SelcalAmplitude;
    std::memcpy(record.signs, signs.data(), sizeof record.signs);
    // A refused dial is logged by issue, and the caller gets no result.
    issue(SELCAL_DIAL, "SELCAL_DIAL", timeslot, &record);
}

void TonecReceiverService::OnEvent(int, short revents)
{
    // Wakeups without readable data read nothing.
    if (!(revents & POLLIN))
        return;
    Board::readRecords<dtmf_event>(*this, "tonec", [this](const dtmf_event& event) { route(event); });
}

void TonecReceiverService::route(const dtmf_event& event)
{
    std::clog << "dtmf event: ";
    putFields(std::clog, event);
    std::clog << std::endl;

    // The first receiver on the event's timeslot decides: the event goes to it or is dropped, and
    // later receivers on that timeslot never see it.
    for (Containers::CyclicList* node : receivers) {
        TonecReceiver& receiver = *Containers::offset<TonecReceiver>(node, &TonecReceiver::link_);
        if (receiver.tonec_timeslot() != event.timeslot)
            continue;
        if (!receiver.enabled_) {
            std::clog << "ignore spurious dtmf event (DTMF disabled): ";
            putFields(std::clog, event);
            std::clog << std::endl;
        } else if (receiver.detectionId_ != event.id) {
            // An id other than the one from this receiver's latest enable marks the event as
            // stale.
            std::clog << "ignore spurious dtmf event: ";
            putFields(std::clog, event);
            std::clog << " rid=" << receiver.detectionId_ << std::endl;
        } else {
            receiver.tonec_event(TonecReceiver::Params{event.code, event.timestamp});
        }
        return;
    }
    // Reached only when no receiver is on that timeslot.
    std::cerr << "receive tonec event from unknown timeslot " << event.timeslot << std::endl;
}

} // namespace Hardware

namespace Dtmf {

// The three tables are indexed together: digit strRep[i] sounds freq1[i] and freq2[i] Hz. For
// example, '1' is 697 and 1209 Hz, and '#' is 941 and 1477 Hz.
const char strRep[NumTones + 1] = "0123456789*#ABCD";
const uint16_t freq1[NumTones] = {941, 697, 697, 697, 770, 770, 770, 852, 852, 852, 941, 941, 697, 770, 852, 941};
const uint16_t freq2[NumTones] = {1336, 1209, 1336, 1477, 1209, 1336, 1477, 1209,
                                  1336, 1477, 1209, 1477, 1633, 1633, 1633, 1633};

TonesValidator::TonesValidator()
{
    for (unsigned i = 0; i < NumTones; ++i)
        tones_.emplace(strRep[i], Frequencies(freq1[i], freq2[i]));
}

// Only the sixteen characters of strRep are found, case included, so 'a' is not; on a miss
// `frequencies` is left unchanged.
bool TonesValidator::find(char digit, Frequencies& frequencies) const
{
    auto it = tones_.find(digit);
    if (it == tones_.end())
        return false;
    frequencies = it->second;
    return true;
}

const TonesValidator tonesValidator;

} // namespace Dtmf
