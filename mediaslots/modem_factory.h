#ifndef KELVORD_MEDIASLOTS_MODEM_FACTORY_H
#define KELVORD_MEDIASLOTS_MODEM_FACTORY_H

#include "control/listen_watch.h"
#include "framework/config/inifile.h"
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
    // The dial-in connections served at once. Each dial-in call in progress
    // holds one, and the board's four E1 trunks carry at most 124 calls, so
    // a genuine dial-in server never needs more; further connections wait in
    // the listener's queue until one ends.
    unsigned authClients = 128;
    // How long a dial-in connection may go without a complete record, in ms,
    // from its start or its last record, before it is closed.
    unsigned authTimeout = 30000;

    // Reads section "modem": every "execdir" adds a program directory,
    // every "execoption" allows an option, "authport" moves the listener,
    // "authclients" and "authtimeout" (ms) bound the dial-in connections.
    // The last block decides; what is absent or out of range keeps its
    // default.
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
// The dial-in listener serves at most `authClients` connections at once:
// at the limit it is no longer polled, and the next connection waits in the
// listener's queue until one ends. An accept that finds the system short of
// descriptors or memory follows the controller port's rule (ListenWatch):
// no polling for a while, then again. A connection that completes no record
// within `authTimeout` is closed. The lines about connections coming and
// going are rate-limited together, whatever their number.
//
// The connection whose REQUEST first names a session (a modem id that a
// slot has) owns it while both live: a REQUEST for that session from any
// other connection is refused with a line naming both peers and reaches
// neither the slot nor the controller, and the answers of the controller
// (ACCEPT and IP) go to the owner only. Another local program can neither
// take over a dial-in user's session nor collect the user's settings.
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
    // Whether the listener is polled now (not at the limit, not paused).
    bool acceptingNow() const { return listen_.IsWatching(); }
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
    // Polls the listener again when a connection may be taken.
    void watchListener();
    // Whether a REQUEST from `client` may reach the slot; the first one
    // makes the client the session's owner.
    bool claimSession(AuthClient& client, int32_t session, const ModemSlot* slot);

    // The owner of a session, and the slot its REQUEST reached.
    struct SessionOwner {
        AuthClient* client;
        const ModemSlot* slot;
    };

    Settings settings_;
    std::vector<ModemSlot*> modemSlots_;
    std::map<const ModemSlot*, std::string> interfaces_;
    std::map<int32_t, SessionOwner> owners_;
    int modemCount_ = 0;
    Fd listener_;
    Control::ListenWatch listen_;
    std::vector<AuthClient*> authClients_;
    std::vector<std::string> freeInterfaces_;
    LogRateLimit limit_;
    // Lines any local program can cause once per connection.
    LogRateLimit connectLines_;
    LogRateLimit disconnectLines_;
    LogRateLimit clientLines_;
    LogRateLimit refusals_;
    LogRateLimit fullLines_;
};

#endif
