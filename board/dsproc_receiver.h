#ifndef KELVORD_BOARD_DSPROC_RECEIVER_H
#define KELVORD_BOARD_DSPROC_RECEIVER_H

#include "board/dsproc_driver.h"
#include "framework/cyclic_list.h"
#include "framework/event.h"

#include <cstdint>

namespace LGCP {
class VADParams;
}

// The front of the board's voice-processing engine "/dev/dsp": per timeslot
// voice activity detection (VAD), signal detection (SD), a BSS score, a noise
// gate (NG), muting of either direction, tone filters, receive and transmit
// delays and a receive gain.
//
// A slot that owns a timeslot on the engine derives from DSProcReceiver. Each
// receiver links itself into the voice-processing receivers' list (a list of
// its own, apart from the tone receivers'), oldest first; the single
// DSProcReceiverService owns the device, issues every request, hands out the
// feature ids and routes each event record to the oldest receiver of the
// record's timeslot:
//
//   type          delivered when
//   VAD (1)       VAD not off and the record's id is the receiver's VAD id
//   SD (2)        SD not off and the record's id is the receiver's SD id
//   BSS (16)      BSS on, whatever the id
//   tone (256)    always
//   flags (512)   always
//
// A feature's state is -1 (undetermined: never switched), 0 off or 1 on; VAD,
// SD and the mutes start undetermined, so switching them off on a new receiver
// reaches the device, while BSS and NG start off.
namespace Hardware {

// A VAD event: each direction's value, -1 when the event does not report it.
struct DSProcVADEvent {
    int32_t vad_rx = 0;
    int32_t vad_tx = 0;
};

// An SD event: the receive direction's value.
struct DSProcSDEvent {
    int32_t sd_rx = 0;
};

class DSProcReceiverService;

class DSProcReceiver {
public:
    static constexpr int32_t Undetermined = -1;

    DSProcReceiver();
    virtual ~DSProcReceiver();
    DSProcReceiver(const DSProcReceiver&) = delete;
    DSProcReceiver& operator=(const DSProcReceiver&) = delete;

    // Each bool result is true when the device accepted the request or there
    // was nothing to do, and becomes the answer to the controller's ioctl.
    bool configureVAD(const LGCP::VADParams& params);
    bool enableVAD(bool on);
    bool disableVAD() { return enableVAD(false); }
    bool enableBSS(bool on);
    bool disableBSS() { return enableBSS(false); }
    bool enableNG(bool on);
    bool disableNG() { return enableNG(false); }
    bool configureSD();
    bool enableSD(bool on);
    bool disableSD() { return enableSD(false); }
    bool enableMute(bool rx, bool tx);
    bool disableMute() { return enableMute(false, false); }
    // The delays-set and gain-set flags follow the values asked for, whatever
    // the device answers: CleanBeforeDestroy undoes only what is non-zero.
    void configureDelays(unsigned rx, unsigned tx);
    // The gain is the driver's octet (two's complement dB): an explicit 8-bit
    // type, so that the octet is the same whatever the signedness of char.
    void configureRxGain(uint8_t gain_dB);
    void configureToneFilter(unsigned freq, unsigned enable, int dur_th_msec, int det_lvl_dB);
    void disableToneAll();
    // Switches off VAD, BSS and NG where on, resets non-zero delays and gain,
    // and disables every tone filter; the slot calls it before it is destroyed.
    void CleanBeforeDestroy();

    // The timeslot of this receiver on the engine.
    virtual unsigned dsproc_timeslot() const = 0;

    int32_t vadState() const { return vadState_; }
    uint32_t vadId() const { return vadId_; }
    int32_t bssState() const { return bssState_; }
    int32_t ngState() const { return ngState_; }
    int32_t sdState() const { return sdState_; }
    uint32_t sdId() const { return sdId_; }
    int32_t rxMuteState() const { return rxMuteState_; }
    int32_t txMuteState() const { return txMuteState_; }
    uint32_t muteId() const { return muteId_; }
    bool delaysSet() const { return delaysSet_ != 0; }
    bool gainSet() const { return gainSet_ != 0; }

protected:
    // The engine's events for this receiver's timeslot. The records behind the
    // pointers live only during the call.
    virtual void dsproc_vad_event(const DSProcVADEvent& event) = 0;
    virtual void dsproc_bss_event(const ::dsproc_bss_event* event) = 0;
    virtual void dsproc_sd_event(const DSProcSDEvent& event) = 0;
    virtual void dsproc_tone_flt_event(const ::dsproc_tone_event* event) = 0;
    virtual void dsproc_flags_event(const ::dsproc_flags_event* event) = 0;

private:
    friend class DSProcReceiverService;

    int32_t vadState_ = Undetermined;
    uint32_t vadId_ = 0;
    int32_t bssState_ = 0;
    uint32_t bssId_ = 0;
    int32_t ngState_ = 0;
    uint32_t ngId_ = 0;
    int32_t sdState_ = Undetermined;
    uint32_t sdId_ = 0;
    int32_t rxMuteState_ = Undetermined;
    int32_t txMuteState_ = Undetermined;
    uint32_t muteId_ = 0;
    uint8_t delaysSet_ = 0;
    uint8_t gainSet_ = 0;
    Containers::CyclicList link_;
};

// The single owner of "/dev/dsp".
class DSProcReceiverService : public Event {
public:
    // Built, and the device opened, on the first call; lives until exit.
    static DSProcReceiverService& instance();

    // Opens the device and registers its events with the loop; without the
    // device the service stays without a descriptor: the configurations try
    // to open it again, the switching requests fail.
    bool init();

    bool configureVAD(unsigned timeslot, const LGCP::VADParams& params);
    bool enableVAD(DSProcReceiver& receiver, bool on);
    bool enableBSS(DSProcReceiver& receiver, bool on);
    bool enableNG(DSProcReceiver& receiver, bool on);
    bool enableSD(DSProcReceiver& receiver, bool on);
    bool enableMute(DSProcReceiver& receiver, bool rx, bool tx);
    bool configureSD(unsigned timeslot);
    void configureDelays(unsigned timeslot, unsigned rx, unsigned tx);
    void configureRxGain(unsigned timeslot, uint8_t gain_dB);
    void configureToneFilter(unsigned timeslot, unsigned freq, unsigned enable, int dur_th_msec, int det_lvl_dB);
    void disableToneAll(DSProcReceiver& receiver);

    // The loop's read handler: routes every queued event record.
    void OnEvent(int descriptor, short revents);

    // The last feature id handed out (0 before the first); one counter for
    // every feature and receiver. Tests set it to reach the wrap.
    uint32_t lastFeatureId() const { return featureIds_; }
    void setLastFeatureId(uint32_t id) { featureIds_ = id; }

private:
    // One feature of the switching family (VAD, BSS, NG, SD).
    struct Switch;

    DSProcReceiverService();

    uint32_t nextId();
    bool enable(DSProcReceiver& receiver, const Switch& feature, bool on);
    // Opens the device when it is not open; false, with the line `what`
    // "(interface not opened)" and the timeslot, when that fails.
    bool opened(const char* what, unsigned timeslot);
    // One configuration request; a refused one writes its failure line.
    bool configure(dsproc_configure_params& record, const char* failure);
    void route(const dsproc_event& event);

    uint32_t featureIds_ = 0;
};

} // namespace Hardware

#endif
