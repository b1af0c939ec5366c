#ifndef KELVORD_BOARD_TONEC_RECEIVER_H
#define KELVORD_BOARD_TONEC_RECEIVER_H

#include "board/tonec_driver.h"
#include "framework/cyclic_list.h"
#include "framework/event.h"
#include "framework/timer.h"
#include "messages/lgcp.h"

#include <cstdint>
#include <map>
#include <utility>

namespace TERM {
class SelcalCommand;
}

// The front of the board's tone engine "/dev/dtmf": per timeslot a DTMF
// detector (which also hears fax tones), an IVA detector, DTMF rejection, an
// echo canceller and a two-tone generator; SELCAL sequences are dialled by the
// driver itself.
//
// A slot that owns a timeslot on the engine derives from TonecReceiver. Each
// receiver links itself into Hardware::receivers, oldest first; the single
// TonecReceiverService owns the device, issues every request, and routes each
// event record the engine reports to the oldest receiver of the record's
// timeslot, provided its detector is on and the record carries the detection
// id the detector was last enabled with. Later receivers of the same timeslot
// never see a record.
//
// The DTMF and IVA detectors share one "detector enabled" flag: switching IVA
// on or off sets it as well, so a DTMF enable after an IVA enable issues
// nothing, and an IVA disable mutes DTMF events too.
//
// The receiver's one timer drives either a DTMF string (tone, pause, tone,
// pause, ..., then tone_gen_complete()) or the audible-call cadence (1000 ms of
// 425 Hz, 3000 ms of silence, until cancelled); arming it for one cancels the
// other.
namespace Hardware {

class TonecReceiverService;

// A detector event as the slot receives it; at namespace level, so that a
// header can name it without this one.
struct TonecEventParams {
    uint32_t code;       // DTMF digit, fax-tone or IVA code, as the driver reported it
    uint32_t timestamp;  // the driver's time of the event
};

class TonecReceiver {
public:
    using Params = TonecEventParams;

    // Generator settings on the driver's linear amplitude scale.
    static constexpr uint16_t DtmfAmplitude = 16384;
    static constexpr uint16_t AudibleCallAmplitude = 2048;
    static constexpr uint16_t SelcalAmplitude = 12000;
    static constexpr unsigned DefaultToneMs = 70;
    static constexpr unsigned DefaultPauseMs = 70;
    static constexpr unsigned AudibleCallToneMs = 1000;
    static constexpr unsigned AudibleCallSilenceMs = 3000;

    TonecReceiver();
    virtual ~TonecReceiver();
    TonecReceiver(const TonecReceiver&) = delete;
    TonecReceiver& operator=(const TonecReceiver&) = delete;

    // Each bool result is true when the device accepted the request (or there
    // was nothing to do) and becomes the answer to the controller's ioctl.
    bool configureDTMF(const LGCP::DTMFParams& params);
    bool enableDTMF(bool on);
    bool disableDTMF();
    bool echoCancel(bool on);
    bool enableDTMFReject(bool on);
    bool enableToneGenerator(unsigned short freq1, unsigned short freq2, unsigned short amp1, unsigned short amp2);
    bool enableSilence();
    // Stops a DTMF string in progress and switches the generator off; without
    // `force` it does nothing (and answers false) unless a string is in progress.
    bool disableToneGenerator(bool force);
    bool enableIVA(bool on);
    bool configureIVA(const LGCP::IVAParams& params);
    void translateSelcal(const TERM::SelcalCommand& command);
    // Sends the digits, or replaces the remaining digits, amplitudes and
    // durations of a string in progress.
    void translateDTMF(const LGCP::TranslateDtmfParams& request);
    void activateAudibleCall();
    // Ends the cadence and switches the generator off, unless a DTMF string
    // is in progress.
    void cancelAudibleCall();
    bool is_inDTMFTransmit() const { return inDTMFTransmit_ != 0; }
    // Switches off the DTMF detector, the IVA detector and DTMF rejection
    // where this receiver switched them on; the slot calls it before it is
    // destroyed. The generator keeps its setting.
    void CleanBeforeDestroy();

    // The timeslot of this receiver on the tone engine.
    virtual unsigned tonec_timeslot() const = 0;

    bool detectorEnabled() const { return enabled_ != 0; }
    uint32_t detectionId() const { return detectionId_; }

protected:
    // A detector event of this receiver's timeslot, under its detection id.
    virtual void tonec_event(const Params& params) = 0;
    // A DTMF string has been sent completely (after its last pause).
    virtual void tone_gen_complete() {}

private:
    friend class TonecReceiverService;

    // Timer steps of a DTMF string and of the audible call.
    void on_DTMFPauseFinish();  // the next digit, or the end of the string
    void on_DTMFToneFinish();   // the pause after a digit
    void on_waitPauseFinish();  // the cadence's tone
    void on_waitToneFinish();   // the cadence's silence

    uint8_t enabled_ = 0;
    Timer timer_;
    uint8_t inDTMFTransmit_ = 0;
    uint32_t detectionId_ = 0;
    LGCP::TranslateDtmfParams pending_;
    Containers::CyclicList link_;
    uint8_t ivaOn_ = 0;
    uint8_t dtmfOn_ = 0;
    uint8_t rejectionOn_ = 0;
};

// Every live tone receiver, oldest first.
extern Containers::CyclicList receivers;

// The single owner of "/dev/dtmf". Requests that take the timeslot work for
// any caller; those that change a receiver's detector state take the receiver.
class TonecReceiverService : public Event {
public:
    // Built, and the device opened, on the first call; lives until exit.
    static TonecReceiverService& instance();

    // Opens the device and registers its events with the loop; without the
    // device the service stays without a descriptor, and every request but
    // the two configurations (which try to open it again) fails.
    bool init();

    bool configureDTMF(unsigned timeslot, const LGCP::DTMFParams& params);
    bool echoCancel(unsigned timeslot, bool on);
    bool enableDTMFReject(unsigned timeslot, bool on);
    bool enableDTMF(TonecReceiver& receiver, bool on);
    bool enableToneGenerator(unsigned timeslot, unsigned short freq1, unsigned short freq2, unsigned short amp1,
                             unsigned short amp2);
    bool configureIVA(TonecReceiver& receiver, const LGCP::IVAParams& params);
    bool enableIVA(TonecReceiver& receiver, bool on);
    void translateSelcal(TonecReceiver& receiver, const TERM::SelcalCommand& command);

    // The loop's read handler: routes every queued event record.
    void OnEvent(int descriptor, short revents);

    // The last detection id handed out (0 before the first). Tests set it to
    // reach the wrap.
    uint32_t lastDetectionId() const { return detectionIds_; }
    void setLastDetectionId(uint32_t id) { detectionIds_ = id; }

private:
    TonecReceiverService();

    // One request; a refused one writes its failure line and answers false.
    bool issue(unsigned long request, const char* name, unsigned timeslot, void* record);
    bool issueValue(unsigned long request, const char* name, unsigned timeslot);
    // The record of one event to its receiver.
    void route(const dtmf_event& event);

    uint32_t detectionIds_ = 0;
};

} // namespace Hardware

namespace Dtmf {

constexpr unsigned NumTones = 16;
extern const char strRep[NumTones + 1];
extern const uint16_t freq1[NumTones];
extern const uint16_t freq2[NumTones];

// The 16 DTMF characters and their low-group and high-group frequencies in Hz.
class TonesValidator {
public:
    using Frequencies = std::pair<uint16_t, uint16_t>;

    TonesValidator();

    // The frequencies of a DTMF character; false for any other character.
    bool find(char digit, Frequencies& frequencies) const;
    size_t size() const { return tones_.size(); }

private:
    std::map<char, Frequencies> tones_;
};

extern const TonesValidator tonesValidator;

} // namespace Dtmf

#endif
