#ifndef KELVORD_MEDIASLOTS_MODEM_DSP_SLOT_H
#define KELVORD_MEDIASLOTS_MODEM_DSP_SLOT_H

#include "framework/fd.h"
#include "framework/log_rate_limit.h"
#include "mediaslots/modem_slot.h"

#include <string>
#include <vector>

// A dial-in modem on one DSP modem of the modem engine "/dev/mctl".
//
// Nothing happens at creation. The first stream start (the connect logic
// makes the slot a source or a receiver) sets the modem up, in this order:
//
//   1 open "/dev/mctl"           aborts on failure
//   2 MDM_ALLOCATE               the modem id; aborts
//   3 MDM_GET_TIMESLOT           the slot's TDM channel; aborts
//   4 MDM_SET_DDM (with `ddm`)   V.110 0x1, 8 bit 0x2, 7 bit 0x4; aborts
//   5 MDM_RESET_DMP              logged only
//   6 MDM_SET_DMP per `dmp`      a failing one is logged and passed over
//   7 the modem is the slot's: `transmitter` and `receiver` on the timeslot
//   8 data call: MDM_ANSWER or (`originate`) MDM_ORIGINATE, then the PPP
//     daemon on "/dev/mdm<id>" with the answering or originating options
//   9 fax: the fax sender (with `execargs`), the fax receiver (without
//     `originate`) or MDM_FAX_ORIGINATE (the engine sends on its own)
//
// An abort in steps 1-4 gives the modem back (its descriptor closes) and the
// next stream start tries again; from step 7 on the modem stays the slot's
// and later stream starts repeat nothing. Stream starts are answered true in
// every case, so the connect logic goes on.
//
// Both fax programs are watched like the PPP daemon: their exit reports the
// exit code as the pages of the fax (`acct`) and then `abort` with the raw
// wait status; `destroy` hangs them up and kills them after 5000 ms.
class DspModemSlot : public ModemSlot {
public:
    static constexpr const char* faxSender = "/usr/local/sbin/fax";
    static constexpr const char* faxReceiver = "/usr/local/bin/fax";
    static constexpr const char* answerOptions = "/usr/local/etc/ppp/aoptions";
    static constexpr const char* originateOptions = "/usr/local/etc/ppp/coptions";
    // The received fax's file, named by the local time the receiver starts.
    static constexpr const char* receivedFaxFormat = "/var/fax-%H-%M-%S.g3";
    // The fax sender's `execargs` after its "-m <id>" (64 entries in all).
    static constexpr unsigned maxFaxArguments = 60;

    explicit DspModemSlot(const TERM::ModemParams& params);
    ~DspModemSlot() override;
    static ModemSlot* make(const TERM::ModemParams& params) { return new DspModemSlot(params); }

    bool IOnOutputStream() override;
    bool IOnInputStream() override;
    int IGetTransmitChannel() override { return timeslot_; }
    int IGetReceiveChannel() override { return timeslot_; }
    const char* GetName() const override { return "dsp-modem"; }
    int modem_id() const override { return modemId_; }
    void unbind() override;

    void InitModem();
    int timeslot() const { return timeslot_; }
    // The fax sender's and the fax receiver's command lines; the sender's is
    // empty with `error` set when its `execfile` is refused.
    std::vector<std::string> faxSenderArguments(int& error) const;
    std::vector<std::string> faxReceiverArguments(const std::string& file) const;
    // The received fax's file name for the time of day now (local time).
    static std::string receivedFaxName();

private:
    // A failed step: the slot prefix, the text and the error.
    void fail(const char* text, int error);
    bool setUp(Fd& device);
    void RunFaxSender();
    void RunFaxReceiver();
    // Forks a fax program and watches it; `executed` heads its log line.
    void startFax(std::vector<std::string> arguments, unsigned delayMs, const char* banner, const char* executed);
    void on_fax_terminate(int status);

    Fd device_;
    int timeslot_ = -1;
    int modemId_ = -1;
    LogRateLimit paramFailures_;
};

#endif
