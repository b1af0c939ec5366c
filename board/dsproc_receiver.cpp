/*
 * Drives the board's voice-processing engine for per-timeslot receivers and routes its events back
 * to them. Each DSProcReceiver joins a file-local list when made and forwards its requests to one
 * shared service, which owns the non-blocking "/dev/dsp" descriptor, opened on first use of
 * instance() and reopened by configure calls when inactive. Configure calls send DSPROC_CONFIGURE
 * records by timeslot; enable calls send DSPROC_ENABLE with a fresh id or DSPROC_DISABLE with id
 * 0, and record the resulting state and id in the receiver. On readiness the service drains queued
 * event records, traces them when enabled, and hands each to the first receiver of its timeslot,
 * where VAD, SD and BSS events are filtered by the stored state (VAD and SD also by id).
 */
#include "board/dsproc_receiver.h"

#include "board/device.h"
#include "board/device_paths.h"
#include "board/device_records.h"
#include "core/traces.h"
#include "framework/error.h"
#include "messages/lgcp.h"
#include "messages/term.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace Hardware {

namespace {

// Every live voice-processing receiver, oldest first. The tone receivers'
// list has the same name; this one is private to this source, so the two
// never meet (and this file must not see the other's declaration).
Containers::CyclicList receivers;

// " errno=" and the system's text in double quotes; `error` is captured
// right after the refused request.
struct ErrorPart {
    // Held by reference; each caller builds the part within the statement that prints it, while
    // its Errno is still in scope.
    const Errno& error;
};

std::ostream& operator<<(std::ostream& os, const ErrorPart& part)
{
    // Printed as a space, errno= and the system text in double quotes, ready to be appended after
    // the other fields.
    return os << " errno=\"" << part.error << '"';
}

void traceFields(const char* what, const dsproc_event& event)
{
    // Ends without a newline, so callers may append more fields, such as rid=, before ending the
    // line themselves.
    std::clog << what << " timeslot=" << event.timeslot << " id=" << event.id << " type=" << event.type;
}

// A record's body as the typed record of its type, read from its octets.
template <class Body>
Body body(const dsproc_event& event)
{
    static_assert(sizeof(Body) <= sizeof event.body.octets, "the body holds the record");
    Body out;
    // Copies out of the octet array rather than reading a union member, so the result is a
    // separate value of the requested type; the static assertion keeps the copy within the 12 body
    // octets.
    std::memcpy(&out, event.body.octets, sizeof out);
    return out;
}

} // namespace

// One feature of the switching family: its place in the receiver, its code
// and its four texts.
struct DSProcReceiverService::Switch {
    // Member pointers let the one enable() routine read and write whichever receiver fields belong
    // to the feature: its state (Undetermined, 0 or 1) and the id it was last enabled with.
    int32_t DSProcReceiver::*state;
    uint32_t DSProcReceiver::*id;
    // The bit sent as the switch record's mask, e.g. DSPROC_VAD (1) or DSPROC_NG (128).
    uint32_t code;
    // Log prefixes: the enable texts are followed by timeslot and id, the disable texts by
    // timeslot only.
    const char* enableDone;
    const char* enableFail;
    const char* disableDone;
    const char* disableFail;
};

// ---------------------------------------------------------------------------
// The receiver

DSProcReceiver::DSProcReceiver()
{
    // Appended at the tail, so the list stays oldest first and route() gives an event to the
    // earliest-made receiver of its timeslot.
    receivers.AddToTail(&link_);
}

DSProcReceiver::~DSProcReceiver() = default;

bool DSProcReceiver::configureVAD(const LGCP::VADParams& params)
{
    // Configuration goes by timeslot alone; only the enable calls pass the receiver itself,
    // because they store state and id in it.
    return DSProcReceiverService::instance().configureVAD(dsproc_timeslot(), params);
}

bool DSProcReceiver::enableVAD(bool on)
{
    return DSProcReceiverService::instance().enableVAD(*this, on);
}

bool DSProcReceiver::enableBSS(bool on)
{
    return DSProcReceiverService::instance().enableBSS(*this, on);
}

bool DSProcReceiver::enableNG(bool on)
{
    return DSProcReceiverService::instance().enableNG(*this, on);
}

bool DSProcReceiver::configureSD()
{
    return DSProcReceiverService::instance().configureSD(dsproc_timeslot());
}

bool DSProcReceiver::enableSD(bool on)
{
    return DSProcReceiverService::instance().enableSD(*this, on);
}

bool DSProcReceiver::enableMute(bool rx, bool tx)
{
    return DSProcReceiverService::instance().enableMute(*this, rx, tx);
}

void DSProcReceiver::configureDelays(unsigned rx, unsigned tx)
{
    DSProcReceiverService::instance().configureDelays(dsproc_timeslot(), rx, tx);
    // The flag follows the requested values, not the driver's answer: a nonzero rx or tx marks
    // delays for reset in CleanBeforeDestroy, and (0, 0) clears the mark.
    delaysSet_ = rx != 0 || tx != 0;
}

void DSProcReceiver::configureRxGain(uint8_t gain_dB)
{
    DSProcReceiverService::instance().configureRxGain(dsproc_timeslot(), gain_dB);
    // A gain of 0 clears the mark, so CleanBeforeDestroy sends no reset; any other gain sets it,
    // whether or not the driver accepted the request.
    gainSet_ = gain_dB != 0;
}

void DSProcReceiver::configureToneFilter(unsigned freq, unsigned enable, int dur_th_msec, int det_lvl_dB)
{
    DSProcReceiverService::instance().configureToneFilter(dsproc_timeslot(), freq, enable, dur_th_msec, det_lvl_dB);
}

void DSProcReceiver::disableToneAll()
{
    DSProcReceiverService::instance().disableToneAll(*this);
}

// VAD, BSS and NG are switched off only when their state is 1, and delays and gain reset only when
// marked; a state of 0 or Undetermined is left alone. The tone filter is disabled for the timeslot
// every time.
void DSProcReceiver::CleanBeforeDestroy()
{
    if (vadState_ == 1)
        enableVAD(false);
    if (bssState_ == 1)
        disableBSS();
    if (ngState_ == 1)
        disableNG();
    if (delaysSet_)
        configureDelays(0, 0);
    if (gainSet_)
        configureRxGain(0);
    disableToneAll();
}

// ---------------------------------------------------------------------------
// The service

DSProcReceiverService& DSProcReceiverService::instance()
{
    // A function-local static: built, and the device opened, on the first call; every later call
    // shares its one descriptor and id counter.
    static DSProcReceiverService service;
    return service;
}

DSProcReceiverService::DSProcReceiverService()
{
    // A failed open leaves the service inactive; the configure calls try again through opened().
    init();
}

bool DSProcReceiverService::init()
{
    // Non-blocking is required: readRecords stops a pass on EAGAIN, so a blocking descriptor would
    // stall the loop once the queue is empty.
    int descriptor = Board::open(GetDSPDevName(), O_RDWR | O_NONBLOCK);
    if (descriptor < 0) {
        Errno error;
        std::cerr << "open dsproc fail, VAD proceeding disabled: " << error << std::endl;
        return false;
    }
    // OnEvent is bound and the descriptor watched for input only after a successful open, so a
    // failed open schedules nothing.
    Bind("DSProcReceiverService::OnEvent", &DSProcReceiverService::OnEvent, this);
    Schedule(Fd(descriptor), POLLIN);
    return true;
}

// One counter serves every receiver and feature, so each enable gets an id different from recent
// ones; after 4294967295 the increment wraps to 0 and is bumped to 1.
uint32_t DSProcReceiverService::nextId()
{
    // 0 is never handed out: it is what a receiver holds before its first enable.
    if (++featureIds_ == 0)
        featureIds_ = 1;
    return featureIds_;
}

bool DSProcReceiverService::opened(const char* what, unsigned timeslot)
{
    // Reopens lazily: an inactive service tries init() again, and if that fails too the caller's
    // text is logged with the timeslot and the request dropped.
    if (IsActive() || init())
        return true;
    std::cerr << what << " timeslot=" << timeslot << std::endl;
    return false;
}

bool DSProcReceiverService::configure(dsproc_configure_params& record, const char* failure)
{
    // A negative return is the failure; the record is not read back on success.
    if (Board::ioctl(lowlevel_fd(), DSPROC_CONFIGURE, &record) >= 0)
        return true;
    // Captured before any output, so writing to the stream cannot change errno first.
    Errno error;
    std::cerr << failure << " timeslot=" << record.timeslot << ErrorPart{error} << std::endl;
    return false;
}

bool DSProcReceiverService::configureVAD(unsigned timeslot, const LGCP::VADParams& params)
{
    if (!opened("configure VAD fail: (interface not opened)", timeslot))
        return false;
    dsproc_configure_params record{};
    record.timeslot = timeslot;
    record.feature = DSPROC_VAD;
    // The settings depend on the driver's interface: a version-2 driver takes
    // the controller's thresholds, every other one (or a driver that cannot
    // tell) the fixed words.
    if (Board::ioctlValue(lowlevel_fd(), DSPROC_GET_VERSION, 0) == 2) {
        // A version-2 driver with no v2 parameters from the controller stops here, before any
        // request is sent.
        if (!params.v2_isSelected()) {
            std::cerr << "DSPROC_CONFIGURE VAD: params not specified for v2: " << " timeslot=" << timeslot
                      << std::endl;
            return false;
        }
        const TERM::VADParamsV2& v2 = params.get_v2();
        // Each value is narrowed to its field's width: e.g. a threshold of 70000 ms becomes 4464
        // in the 16-bit field.
        record.settings.vad_v2.voice_th_msec = static_cast<uint16_t>(v2.get_voice_th_msec().getValue());
        record.settings.vad_v2.silence_th_msec = static_cast<uint16_t>(v2.get_silence_th_msec().getValue());
        record.settings.vad_v2.e_th_dB = static_cast<uint8_t>(v2.get_e_th_dB().getValue());
    } else {
        // These drivers get the same fixed words whatever parameters the controller sent.
        record.settings.vad = dsproc_vad_settings{{3, 127, 0}};
    }
    if (!configure(record, "DSPROC_CONFIGURE VAD fail:"))
        return false;
    std::clog << "DSPROC_CONFIGURE VAD" << " ts=" << timeslot << std::endl;
    return true;
}

bool DSProcReceiverService::enable(DSProcReceiver& receiver, const Switch& feature, bool on)
{
    // A reference into the receiver, so the writes below change the receiver's own field.
    int32_t& state = receiver.*feature.state;
    // Asking for the known state sends nothing and succeeds; Undetermined always sends, so the
    // first call of either kind reaches the driver.
    if (state != DSProcReceiver::Undetermined && state == int32_t(on))
        return true;
    const unsigned timeslot = receiver.dsproc_timeslot();
    if (on) {
        // Each enable takes a fresh id; route() drops VAD and SD events whose id differs from the
        // one stored for the feature.
        dsproc_switch_params record{timeslot, nextId(), feature.code};
        if (Board::ioctl(lowlevel_fd(), DSPROC_ENABLE, &record) < 0) {
            Errno error;
            std::cerr << feature.enableFail << " timeslot=" << timeslot << " id=" << record.id << ErrorPart{error}
                      << std::endl;
            return false;
        }
        // State and id change only after the driver accepts; a failure leaves both as they were.
        receiver.*feature.id = record.id;
        state = 1;
        std::cerr << feature.enableDone << " timeslot=" << timeslot << " id=" << record.id << std::endl;
        return true;
    }
    // Disable sends id 0 and leaves the stored id as it was; route() checks the state first, so
    // VAD, SD and BSS events after a disable are dropped.
    dsproc_switch_params record{timeslot, 0, feature.code};
    if (Board::ioctl(lowlevel_fd(), DSPROC_DISABLE, &record) < 0) {
        Errno error;
        std::cerr << feature.disableFail << " timeslot=" << timeslot << ErrorPart{error} << std::endl;
        return false;
    }
    state = 0;
    std::cerr << feature.disableDone << " timeslot=" << timeslot << std::endl;
    return true;
}

bool DSProcReceiverService::enableVAD(DSProcReceiver& receiver, bool on)
{
    // Built once on first call; the member pointers tie this feature's code and texts to the
    // receiver's VAD fields.
    static const Switch vad{&DSProcReceiver::vadState_, &DSProcReceiver::vadId_, DSPROC_VAD,
                            "DSPROC_ENABLE VAD done:", "DSPROC_ENABLE VAD fail:",
                            "DSPROC_DISABLE VAD done:", "DSPROC_DISABLE VAD fail:"};
    return enable(receiver, vad, on);
}

bool DSProcReceiverService::enableBSS(DSProcReceiver& receiver, bool on)
{
    static const Switch bss{&DSProcReceiver::bssState_, &DSProcReceiver::bssId_, DSPROC_BSS,
                            "DSPROC_ENABLE BSS done:", "DSPROC_ENABLE BSS fail:",
                            "DSPROC_DISABLE BSS done:", "DSPROC_DISABLE BSS fail:"};
    return enable(receiver, bss, on);
}

bool DSProcReceiverService::enableNG(DSProcReceiver& receiver, bool on)
{
    static const Switch ng{&DSProcReceiver::ngState_, &DSProcReceiver::ngId_, DSPROC_NG,
                           "DSPROC_ENABLE NG done:", "DSPROC_ENABLE NG fail:",
                           "DSPROC_DISABLE NG done:", "DSPROC_DISABLE NG fail:"};
    return enable(receiver, ng, on);
}

bool DSProcReceiverService::enableSD(DSProcReceiver& receiver, bool on)
{
    static const Switch sd{&DSProcReceiver::sdState_, &DSProcReceiver::sdId_, DSPROC_SD,
                           "DSPROC_ENABLE SD done:", "DSPROC_ENABLE SD fail:",
                           "DSPROC_DISABLE SD done:", "DSPROC_DISABLE SD fail:"};
    return enable(receiver, sd, on);
}

bool DSProcReceiverService::enableMute(DSProcReceiver& receiver, bool rx, bool tx)
{
    // Skips the request only when both directions are known and both match: e.g. known (1,0) and a
    // call with (1,0) sends nothing, while (0,1) sends a new enable.
    if (receiver.rxMuteState_ != DSProcReceiver::Undetermined && receiver.txMuteState_ != DSProcReceiver::Undetermined &&
        receiver.rxMuteState_ == int32_t(rx) && receiver.txMuteState_ == int32_t(tx))
        return true;
    const unsigned timeslot = receiver.dsproc_timeslot();
    if (rx || tx) {
        // The mask holds only the directions asked for: rx alone gives 4, tx alone 8, both 12.
        dsproc_switch_params record{timeslot, nextId(), (rx ? DSPROC_MUTE_RX : 0) | (tx ? DSPROC_MUTE_TX : 0)};
        if (Board::ioctl(lowlevel_fd(), DSPROC_ENABLE, &record) < 0) {
            Errno error;
            std::cerr << "DSPROC_ENABLE MUTE fail:" << " timeslot=" << timeslot << " id=" << record.id
                      << ErrorPart{error} << std::endl;
            return false;
        }
        // A direction left out of the mask is recorded as off, although no
        // request switched it off: the engine is told only what to mute.
        receiver.muteId_ = record.id;
        receiver.rxMuteState_ = rx;
        receiver.txMuteState_ = tx;
        std::cerr << "DSPROC_ENABLE MUTE done:" << " timeslot=" << timeslot << " id=" << record.id << std::endl;
        return true;
    }
    // Turning both directions off sends one disable carrying both direction bits.
    dsproc_switch_params record{timeslot, 0, DSPROC_MUTE_RX | DSPROC_MUTE_TX};
    if (Board::ioctl(lowlevel_fd(), DSPROC_DISABLE, &record) < 0) {
        Errno error;
        std::cerr << "DSPROC_DISABLE MUTE fail:" << " timeslot=" << timeslot << ErrorPart{error} << std::endl;
        return false;
    }
    receiver.rxMuteState_ = 0;
    receiver.txMuteState_ = 0;
    std::cerr << "DSPROC_DISABLE MUTE done:" << " timeslot=" << timeslot << std::endl;
    return true;
}

bool DSProcReceiverService::configureSD(unsigned timeslot)
{
    // Sends only timeslot and feature; every settings octet stays zero.
    if (!opened("configure SD fail: (interface not opened)", timeslot))
        return false;
    dsproc_configure_params record{};
    record.timeslot = timeslot;
    record.feature = DSPROC_SD;
    if (!configure(record, "DSPROC_CONFIGURE SD fail:"))
        return false;
    std::clog << "DSPROC_CONFIGURE SD" << " ts=" << timeslot << std::endl;
    return true;
}

void DSProcReceiverService::configureDelays(unsigned timeslot, unsigned rx, unsigned tx)
{
    if (!opened("configure Delays fail: (interface not opened)", timeslot))
        return;
    dsproc_configure_params record{};
    record.timeslot = timeslot;
    record.feature = DSPROC_DELAYS;
    // The third word stays zero, as the record layout requires.
    record.settings.delays = dsproc_delay_settings{rx, tx, 0};
    if (configure(record, "DSPROC_CONFIGURE DELAYS fail:"))
        std::clog << "DSPROC_CONFIGURE DELAYS" << " ts=" << timeslot << " rx=" << rx << " tx=" << tx << std::endl;
}

void DSProcReceiverService::configureRxGain(unsigned timeslot, uint8_t gain)
{
    if (!opened("Configure Rx gain fail: (interface not opened)", timeslot))
        return;
    dsproc_configure_params record{};
    record.timeslot = timeslot;
    record.feature = DSPROC_RX_GAIN;
    // Only the first settings octet is set; the other eleven stay zero from the value-initialised
    // record.
    record.settings.rx_gain.gain_dB = gain;
    if (configure(record, "DSPROC_CONFIGURE Rx Gain fail:"))
        std::clog << "DSPROC_CONFIGURE RX GAIN" << " ts=" << timeslot << " gain_dB=" << unsigned(gain) << std::endl;
}

void DSProcReceiverService::configureToneFilter(unsigned timeslot, unsigned freq, unsigned enable, int dur_th_msec,
                                                int det_lvl_dB)
{
    if (!opened("Configure Tone Filter fail: (interface not opened)", timeslot))
        return;
    dsproc_configure_params record{};
    record.timeslot = timeslot;
    record.feature = DSPROC_TONE_FILTER;
    dsproc_tone_filter_settings& filter = record.settings.tone_filter;
    // Every filter field, reserved ones included, starts from zero before the four values are
    // narrowed in: e.g. det_lvl_dB of -10 is stored as 246.
    filter = dsproc_tone_filter_settings{};
    filter.freq = static_cast<uint16_t>(freq);
    filter.en = static_cast<uint8_t>(enable);
    filter.dur_th_msec = static_cast<uint16_t>(dur_th_msec);
    filter.det_lvl_dB = static_cast<uint8_t>(det_lvl_dB);
    // The success line is logged only when the driver accepts; a refusal is already logged by
    // configure().
    if (configure(record, "DSPROC_CONFIGURE Tone Filter fail:"))
        std::clog << "DSPROC_CONFIGURE TONE FILTER" << " ts=" << timeslot << " freq=" << freq << ", en=" << enable
                  << ", dur_th_msec=" << dur_th_msec << ", det_lvl_dB=" << det_lvl_dB << std::endl;
}

void DSProcReceiverService::disableToneAll(DSProcReceiver& receiver)
{
    const unsigned timeslot = receiver.dsproc_timeslot();
    if (!opened("Disable All Tone fail: (interface not opened)", timeslot))
        return;
    // One disable with id 0 and only the tone-filter bit, for the receiver's timeslot; no receiver
    // state changes.
    dsproc_switch_params record{timeslot, 0, DSPROC_TONE_FILTER};
    if (Board::ioctl(lowlevel_fd(), DSPROC_DISABLE, &record) < 0) {
        Errno error;
        std::cerr << "Disable All Tone fail:" << " timeslot=" << timeslot << ErrorPart{error} << std::endl;
        return;
    }
    std::clog << "DISABLE ALL TONE done: " << " ts=" << timeslot << std::endl;
}

void DSProcReceiverService::OnEvent(int, short revents)
{
    // Readiness without POLLIN, such as hang-up alone, reads nothing.
    if (!(revents & POLLIN))
        return;
    // Drains every queued record in one pass, routing each as it is read; a short record or read
    // error ends the pass and the next readiness starts again.
    Board::readRecords<dsproc_event>(*this, "dsproc", [this](const dsproc_event& event) { route(event); });
}

void DSProcReceiverService::route(const dsproc_event& event)
{
    // Read once per event, so the trace lines and the ignore messages of one event follow the same
    // setting.
    const bool trace = traces.signalling.events;
    if (trace) {
        traceFields("dsproc event: ", event);
        std::clog << std::endl;
        // Types without a case here, such as the tone filter, get only the common line above.
        switch (event.type) {
        case DSPROC_VAD: {
            auto vad = body<dsproc_vad_body>(event);
            std::clog << "dsproc vad event: " << " dir_mask=" << vad.dir_mask << " vad_rx=" << vad.vad_rx
                      << " vad_tx=" << vad.vad_tx << std::endl;
            break;
        }
        case DSPROC_SD:
            std::clog << "dsproc sd event: " << " sd_rx=" << body<int32_t>(event) << std::endl;
            break;
        case DSPROC_BSS:
            std::clog << "dsproc bss event: " << " score=" << body<dsproc_bss_event>(event).score << std::endl;
            break;
        case DSPROC_FLAGS: {
            auto flags = body<dsproc_flags_event>(event);
            // The stream's flags are saved and restored so later numbers on clog print in decimal
            // again.
            std::ios_base::fmtflags saved = std::clog.flags();
            std::clog << "dsproc flags event: " << " flags=" << std::hex << flags.flags << ", mask=" << flags.mask;
            std::clog.flags(saved);
            std::clog << std::endl;
            break;
        }
        }
    }

    // The first receiver on the event's timeslot, in creation order, takes the event and the
    // search ends; later receivers on the same timeslot never see it.
    for (Containers::CyclicList* node : receivers) {
        DSProcReceiver& receiver = *Containers::offset<DSProcReceiver>(node, &DSProcReceiver::link_);
        if (receiver.dsproc_timeslot() != event.timeslot)
            continue;
        switch (event.type) {
        case DSPROC_VAD:
            // A state of 0 means switched off; Undetermined falls through to the id check, where a
            // never-enabled receiver holds 0, which no enable hands out.
            if (receiver.vadState_ == 0) {
                if (trace) {
                    traceFields("ignore spurious dsproc vad event (dsproc disabled): ", event);
                    std::clog << std::endl;
                }
            } else if (receiver.vadId_ != event.id) {
                if (trace) {
                    traceFields("ignore spurious dsproc vad event: ", event);
                    std::clog << " rid=" << receiver.vadId_ << std::endl;
                }
            } else {
                auto vad = body<dsproc_vad_body>(event);
                DSProcVADEvent delivered;
                // e.g. dir_mask 2 with vad_rx 5 and vad_tx 1 delivers rx -1 and tx 1: -1 marks a
                // direction the engine did not report.
                delivered.vad_rx = (vad.dir_mask & 1) ? vad.vad_rx : -1;
                delivered.vad_tx = (vad.dir_mask & 2) ? vad.vad_tx : -1;
                receiver.dsproc_vad_event(delivered);
            }
            break;
        case DSPROC_SD:
            if (receiver.sdState_ == 0) {
                if (trace) {
                    traceFields("ignore spurious dsproc sd event (dsproc disabled): ", event);
                    std::clog << std::endl;
                }
            } else if (receiver.sdId_ != event.id) {
                if (trace) {
                    traceFields("ignore spurious dsproc sd event: ", event);
                    std::clog << " rid=" << receiver.sdId_ << std::endl;
                }
            } else {
                DSProcSDEvent delivered;
                delivered.sd_rx = body<int32_t>(event);
                receiver.dsproc_sd_event(delivered);
            }
            break;
        case DSPROC_BSS:
            // BSS events are checked against the state only; the stored BSS id is not compared.
            if (receiver.bssState_ == 0) {
                if (trace) {
                    traceFields("ignore spurious dsproc bss event (dsproc disabled): ", event);
                    std::clog << std::endl;
                }
            } else {
                const auto bss = body<dsproc_bss_event>(event);
                receiver.dsproc_bss_event(&bss);
            }
            break;
        // Flags and tone-filter events are delivered with no state or id check, each as a pointer
        // to a local copy that lives only during the call.
        case DSPROC_FLAGS: {
            const auto flags = body<dsproc_flags_event>(event);
            receiver.dsproc_flags_event(&flags);
            break;
        }
        case DSPROC_TONE_FILTER: {
            const auto tone = body<dsproc_tone_event>(event);
            receiver.dsproc_tone_flt_event(&tone);
            break;
        }
        }
        // Only one receiver handles an event, even one whose type matched no case above.
        return;
    }
    // Reached only when no receiver holds the event's timeslot; logged only while event tracing is
    // on.
    if (trace)
        std::cerr << "receive dsproc event from unknown timeslot " << event.timeslot << std::endl;
}

} // namespace Hardware
