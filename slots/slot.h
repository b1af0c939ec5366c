#ifndef KELVORD_SLOTS_SLOT_H
#define KELVORD_SLOTS_SLOT_H

#include "core/ctrl_server.h"
#include "messages/acp.h"
#include "messages/lgcp.h"
#include "slots/slot_event_records.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The base of every endpoint the controller creates.
//
// A slot is made by its factory (SlotFactory::NewSlot, number none), entered
// in the slot table by the slot-table service (Slots: number set, then
// IAfterCreate once the create command has been answered), linked to other
// slots any number of times (Connect/Disconnect of slots/connect.h), and
// destroyed by the slot-table service: cut from every link, marked
// releasing, then deleted at once when IBeforeDestroy agrees, or later,
// when the slot kind calls on_release() because its release has finished.
//
// A slot kind overrides the hooks it needs (the I... operations and the
// other virtual ones) and reports through the signal operations (On...); it
// never builds a message itself. The timers, descriptor events and child
// waits a slot kind uses are members of the slot, so that deleting the slot
// cancels them all: a slot whose release is still pending when the
// controller is lost is deleted without waiting for that release, and
// nothing may call back into it afterwards.
//
// The connection graph: a slot has at most one source and any number of
// receivers (kept sorted by address, without duplicates); neither pointer
// owns. The slot-table service owns the slots.

class SlotFactory;
class Slots;

class Slot {
public:
    // The number of a slot not yet entered in the table.
    static constexpr unsigned NoNumber = 0xFFFFFFFF;
    static constexpr unsigned NoTrunk = 0xFFFFFFFF;

    Slot();
    // A slot is deleted only once it is out of every link; should one still
    // be linked, the links are cut here rather than left dangling.
    virtual ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // ---- What the slot framework asks of a slot kind, with the defaults.

    virtual unsigned GetTrunk();                // NoTrunk
    virtual unsigned GetTrunkTimeSlot();        // NoTrunk
    virtual void OnTrunkStatus(unsigned trunk, const ACP::TrunkState::NamedNumber& state);
    // Called right after the create command has been answered.
    virtual void IAfterCreate();
    // True: the slot can be deleted at once. False: its release finishes
    // later, and the slot kind then calls on_release().
    virtual bool IBeforeDestroy();
    // Commands for the slot: false answers unsupported.
    virtual bool IActivate(const TERM::TermActivateParams& params);
    virtual bool IDeactivate();
    virtual bool IUserData(const std::vector<char>& octets);
    virtual bool Ioctl(const LGCP::IoctlParams& params);
    // The slot of the higher priority sets up and tears down the hardware
    // path of a link (see slots/connect.h).
    virtual int GetConnectionPriority();
    // The hardware path of a link; the defaults make and free one switch
    // connection into the receiver's switch output.
    virtual bool IHwConnectTransmitter(Slot& receiver);
    virtual bool IHwConnectReceiver(Slot& transmitter);
    virtual bool IHwDisconnectTransmitter(Slot& receiver);
    virtual bool IHwDisconnectReceiver(Slot& transmitter);
    // Whether the slot has a transmitting (receiving) stream to offer; the
    // defaults have none, so the slot can be neither source nor receiver.
    virtual bool IOnOutputStream();
    virtual bool IOnInputStream();
    // The slot has lost its last receiver; has been cut from its source.
    virtual void IOnOutputRelease();
    virtual void IOnInputRelease();
    // The switch input this slot transmits on and the switch output that
    // feeds it; -1 for none.
    virtual int IGetTransmitChannel();
    virtual int IGetReceiveChannel();
    // The slot kind's name for log lines.
    virtual const char* GetName() const = 0;

    // ---- For log lines: "07:trunk", "na:trunk" before the slot is entered
    // in the table, "i" and the number for a number that cannot be a slot's.
    void Put(std::ostream& os) const;
    // A controller's value for a log line: secrets masked, cut short with a
    // mark where it cannot be written; never fails, never touches a stream.
    static std::string LogText(const ASN1::AbstractData& value) { return ASN1::logText(value); }

    // ---- Signal operations: each sends the controller one signal with this
    // slot's number and no sequence number, through the slot-table service.
    void SendSignal(const LGCP::Signal& signal);
    void OnTonecEvent(const LGCP::TonecEvent& event);
    void OnNumber(const std::string& number);
    void OnModem(const TERM::ModemProceeding& proceeding);
    void OnModem(const TERM::ModemInformation& information);
    void OnActivated();
    void OnDeactivated();
    void OnAbort(int code);
    void OnUserData(const std::vector<char>& octets);
    // Announces the receiving (transmitting) stream active with the switch
    // channel, or withdraws it after cutting the links that used it; nothing
    // when the announcement stands already.
    void OnChangeInputStream(bool active);
    void OnChangeOutputStream(bool active);
    void OnIoctlResponse(const LGCP::IoctlResponse& response);
    void OnRtpRadioEvent(const TERM::RtpRadioRequest& request);
    void OnVADEvent(const LGCP::VADEvent& event);
    void OnProtoZurkEvent(const ZURKGW::ProtoZurkPackets& packets);
    void OnSDEvent(const LGCP::SDEvent& event);
    void OnRtpEvent(const LGCP::RtpEvent& event);

    // ---- The engines' event records turned into signals, so that every slot
    // kind on the tone, voice-processing or RTP engine reports an event the
    // same way. A record that reports nothing gives an "ignored." line on
    // standard error and no signal.
    void processTonecEvent(const Hardware::TonecEventParams& params);
    // The tone generator has finished a DTMF string.
    void processToneGenEvent();
    void processVADEvent(const Hardware::DSProcVADEvent& event);
    void processToneFltEvent(const dsproc_tone_event* event);
    void processFlagsEvent(const dsproc_flags_event* event);
    void processBSSEvent(const dsproc_bss_event* event);
    void processSDEvent(const Hardware::DSProcSDEvent& event);
    void processRtpEvent(const rtp_event& event);

    // ---- The end of a release that IBeforeDestroy left pending: the slot
    // leaves its factory, the deferred destroy command (if any) is answered
    // and the slot is deleted, so the caller must not touch it afterwards.
    // Nothing when the slot is not being destroyed.
    void on_release();

    // ---- State.
    unsigned GetSlotNumber() const { return number_; }
    SlotFactory* GetSlotFactory() const { return factory_; }
    int GetReceiveChannel() { return IGetReceiveChannel(); }
    int GetTransmitChannel() { return IGetTransmitChannel(); }
    bool is_releasing() const { return releasing_; }
    bool GetInputStream() const { return inputStream_; }
    bool GetOutputStream() const { return outputStream_; }
    Slot* GetSource() const { return source_; }
    const std::vector<Slot*>& GetReceivers() const { return receivers_; }

    // ---- The logical links, kept by Connect and Disconnect only.
    // Makes `source` this slot's source.
    void LogicalConnect(Slot& source);
    // Cuts this slot from its source, if any.
    void LogicalDisconnect();

    // Run by the slot-table service when it destroys the slot: false when
    // IBeforeDestroy leaves the release pending; else the slot has left its
    // factory's list.
    bool BeforeDestroy();

private:
    friend class SlotFactory;
    friend class Slots;

    unsigned number_ = NoNumber;
    std::vector<Slot*> receivers_;
    Slot* source_ = nullptr;
    SlotFactory* factory_ = nullptr;
    bool inputStream_ = false;
    bool outputStream_ = false;
    bool releasing_ = false;
    // The release has ended (on_release): the slot is out of every list and
    // waits to be deleted.
    bool released_ = false;
    // The destroy command whose answer waits for the release; its seq may be
    // absent, as the command's was.
    std::optional<CtrlSrv::Seq> deferredDestroy_;
};

std::ostream& operator<<(std::ostream& os, const Slot& slot);
// A slot number as log lines show it: two digits at least, zero-filled; "na"
// for NoNumber; "i" and the number for any other number out of the table.
void PutSlotNumber(std::ostream& os, unsigned number);

#endif
