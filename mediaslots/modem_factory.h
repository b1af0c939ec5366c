#ifndef KELVORD_MEDIASLOTS_MODEM_FACTORY_H
#define KELVORD_MEDIASLOTS_MODEM_FACTORY_H

#include "framework/config/inifile.h"
#include "framework/event.h"
#include "framework/fd.h"
#include "framework/log_rate_limit.h"
#include "mediaslots/auth_link.h"
#include "slots/slot_factory.h"

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class ModemSlot;

// The settings of the modem factory and its slots.
struct ModemSettings {
    // Where the dial-in server connects.
    std::string authAddress = "127.0.0.1";
    // 0 lets the system choose (tests).
    unsigned short authPort = 52000;
    // The directories a create's `execfile` may name a program in
    // (resolved, under the path root); a program elsewhere is not run.
    std::vector<std::string> programDirectories = {"/usr/local/sbin/", "/usr/local/bin/"};
    // The PPP daemon's options that run a program or load code, refused
    // in `execargs` unless listed here.
    std::vector<std::string> allowedOptions;
    // How long the fax receiver waits before it runs, in ms: the modem
    // engine settles the call first (tests shorten it).
    unsigned faxReceiverDelay = 1000;

    // Reads section "modem": every "execdir" adds a program directory,
    // every "execoption" allows an option, "authport" moves the listener.
    // The last block decides; what is absent keeps its default.
    void configure(IniFile::Section& section);
};

// The factory of the dial-in modem slots ("Modem").
//
// It holds what the modem slots share: the number of DSP modems of
// "/dev/mctl" (resource `modem`), the free point-to-point generic HDLC
// interfaces hdlc0..hdlc255 (resource `digital-modems`; the scan stops at the
// first gap), the listener of the local dial-in server on 127.0.0.1:52000 with
// its accepted connections, and the lists of the slots it made, through which
// the dial-in server's records reach the slot whose modem id equals the
// record's session id.
//
// A create with `ddm` present and not empty takes the first free interface
// for a digital modem slot; every other create makes a DSP modem slot (its
// modem is allocated when its stream first starts, so a create succeeds even
// on a board without a free modem).
//
// The answers of the controller (ACCEPT and IP) go only to the connection
// that sent the slot's REQUEST: another local client cannot collect a user's
// settings by claiming a session id.
class ModemFactory : public SlotFactory, private AuthClient::Owner {
public:
    using Settings = ModemSettings;

    using DspMaker = ModemSlot* (*)(const TERM::ModemParams& params);
    using DigitalMaker = ModemSlot* (*)(const TERM::ModemParams& params, const std::string& interface);

    static ModemFactory& instance();
    explicit ModemFactory(const Settings& settings = Settings());
    // The settings instance() is built with: start-up reads section "modem"
    // into them before it makes the factories.
    static Settings& configured();
    ~ModemFactory() override;

    // The slot kinds: DspModemSlot and HdlcModemSlot unless set otherwise
    // (tests); without them a create makes no slot.
    static void setSlotKinds(DspMaker dsp, DigitalMaker digital);

    const char* GetName() const override { return "Modem"; }
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    void Query(LGCP::Resources& resources) override;
    void IForceDelete(Slot& slot) override;

    // A slot hands itself back when it is released; an interface it held is
    // free again, at the end of the list.
    void ReleaseModemSlot(ModemSlot* slot);
    // A record from a slot to the connection that sent the slot's REQUEST.
    void SendAuth(ModemSlot& slot, const ModemAuth::Record& record);
    void OnSocketEvent(int fd, short revents);
    ModemSlot* FindModemByDsp(int modemId) const;

    const Settings& settings() const { return settings_; }
    int modemCount() const { return modemCount_; }
    const std::vector<std::string>& freeInterfaces() const { return freeInterfaces_; }
    const std::vector<ModemSlot*>& modemSlots() const { return modemSlots_; }
    const std::vector<AuthClient*>& authClients() const { return authClients_; }
    bool listening() const { return listener_.is_valid(); }
    // The port the listener is bound to (a setting of port 0 lets the system choose); 0 without one.
    unsigned short listenerPort() const;
    // The interface a digital modem slot holds; empty for a DSP modem slot.
    std::string interfaceOf(const ModemSlot* slot) const;

    void PutHeader(std::ostream& os) const;

private:
    void IQuery();
    void update_modemDevices();
    void update_hdlcDevices();
    void Init();
    void OnAuth(AuthClient& client, const ModemAuth::Record& record) override;
    void OnAuthSocketDisconnect(AuthClient* client) override;
    void forget(ModemSlot* slot);

    Settings settings_;
    std::vector<ModemSlot*> modemSlots_;
    std::map<const ModemSlot*, std::string> interfaces_;
    // The connection whose REQUEST reached each slot last.
    std::map<const ModemSlot*, AuthClient*> requesters_;
    int modemCount_ = 0;
    Fd listener_;
    Event listenerEvent_;
    std::vector<AuthClient*> authClients_;
    std::vector<std::string> freeInterfaces_;
    LogRateLimit limit_;
};

#endif
