/*
 * Counts the board's modems, creates modem slots, and runs the TCP server through which auth
 * records reach those slots. A query counts DSP modems by enumeration and collects the free hdlc
 * point-to-point interfaces. INewSlot turns a digital request into a slot on a free interface, and
 * any other request into a DSP slot; forget hands the interface back when either release path ends
 * a slot. Each accepted auth connection becomes an AuthClient. owners_ maps each session to the
 * client that claimed it and to its slot, so OnAuth routes incoming records to slots and SendAuth
 * sends a slot's records back only to that client.
 */
#include "mediaslots/modem_factory.h"

#include "board/device.h"
#include "board/device_paths.h"
#include "board/modem_driver.h"
#include "mediaslots/modem_dsp_slot.h"
#include "mediaslots/modem_hdlc_slot.h"
#include "mediaslots/modem_slot.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// A driver that never says ENODEV must not hold the loop.
constexpr int modemLimit = 4096;
constexpr int interfaceLimit = 256;
constexpr int authBacklog = 64;

// These are the makers INewSlot uses; setSlotKinds replaces them, and a null maker turns that kind
// of slot off.
ModemFactory::DspMaker dspMaker = &DspModemSlot::make;
ModemFactory::DigitalMaker digitalMaker = &HdlcModemSlot::make;

} // namespace

void ModemSettings::configure(IniFile::Section& section)
{
    // Every value of every key in every block is read. Repeated execdir or execoption entries
    // therefore add up, while a later authport, authclients or authtimeout replaces an earlier
    // one. A number outside its range is skipped and leaves the field as it was.
    for (IniFile::SubSection& block : section) {
        for (IniFile::Key& key : block) {
            for (IniFile::SubKey& value : key) {
                if (key.GetName() == "execdir")
                    programDirectories.push_back(value.GetStr());
                else if (key.GetName() == "execoption")
                    allowedOptions.push_back(value.GetStr());
                else if (key.GetName() == "authport" && value.GetInt(-1) >= 0 && value.GetInt(-1) <= 0xffff)
                    authPort = static_cast<unsigned short>(value.GetInt(-1));
                else if (key.GetName() == "authclients" && value.GetInt(-1) >= 1)
                    authClients = unsigned(value.GetInt(-1));
                else if (key.GetName() == "authtimeout" && value.GetInt(-1) >= 1)
                    authTimeout = unsigned(value.GetInt(-1));
            }
        }
    }
}

ModemSettings& ModemFactory::configured()
{
    // One settings object serves the whole process and is created on the first call. instance()
    // builds the factory from it on its own first call, and that constructor at once queries
    // devices and opens the auth listener with the settings of that moment.
    static Settings settings;
    return settings;
}

ModemFactory& ModemFactory::instance()
{
    static ModemFactory factory(configured());
    return factory;
}

void ModemFactory::setSlotKinds(DspMaker dsp, DigitalMaker digital)
{
    dspMaker = dsp;
    digitalMaker = digital;
}

ModemFactory::ModemFactory(const Settings& settings)
    : settings_(settings), listen_("ModemFactory::OnSocketEvent", &ModemFactory::OnSocketEvent, this,
                                   [this](std::ostream& os) {
                                       PutHeader(os);
                                       return true;
                                   })
{
    // Devices are counted before the listener opens. A failed Init leaves listener_ invalid, which
    // both listenerPort and watchListener check.
    IQuery();
    Init();
}

ModemFactory::~ModemFactory()
{
    for (AuthClient* client : authClients_)
        delete client;
}

void ModemFactory::PutHeader(std::ostream& os) const
{
    // For example, four enumerated modems and one live slot give modem[4,1]: as the header.
    os << "modem[" << modemCount_ << "," << modemSlots_.size() << "]: ";
}

void ModemFactory::IQuery()
{
    update_modemDevices();
    update_hdlcDevices();
}

void ModemFactory::update_modemDevices()
{
    // The count is reset first, so a failed open reports zero modems.
    modemCount_ = 0;
    Fd device(Board::open(GetModemDevName(), O_RDWR));
    if (!device.is_valid()) {
        int error = errno;
        PutHeader(std::cerr);
        std::cerr << "fail to open \"" << GetModemDevName() << "\" : " << std::strerror(error) << std::endl;
        return;
    }
    // Enumeration starts from -1, and each MDM_ENUM returns the id after the one passed. For
    // example, answers 0, 2, 5 and then ENODEV give modemCount_ 3 with no log line; any other
    // error is logged and keeps the count reached so far.
    int id = -1;
    while (modemCount_ < modemLimit) {
        int next = Board::ioctlValue(device.lowlevel_fd(), MDM_ENUM, static_cast<unsigned long>(id));
        if (next < 0) {
            int error = errno;
            if (error != ENODEV) {
                PutHeader(std::cerr);
                std::cerr << "enum fail: " << std::strerror(error) << std::endl;
            }
            break;
        }
        id = next;
        ++modemCount_;
    }
}

void ModemFactory::update_hdlcDevices()
{
    // The free list is rebuilt from scratch on every query, while interfaces_ keeps the interfaces
    // that slots hold.
    freeInterfaces_.clear();
    Fd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.is_valid())
        return;
    // Names are probed in order, and the first hdlcN that is missing or fails either ioctl ends
    // the scan, so hdlc0, hdlc1 and hdlc3 give at most the first two.
    for (int n = 0; n < interfaceLimit; ++n) {
        ifreq request;
        std::memset(&request, 0, sizeof request);
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "hdlc%d", n);
        if (Board::netIoctl(socket.lowlevel_fd(), SIOCGIFINDEX, &request) < 0 ||
            Board::netIoctl(socket.lowlevel_fd(), SIOCGIFFLAGS, &request) < 0)
            break;
        // Only interfaces that are point-to-point and not loopback count.
        if (!(request.ifr_flags & IFF_POINTOPOINT) || (request.ifr_flags & IFF_LOOPBACK))
            continue;
        std::string name = request.ifr_name;
        // An interface a live digital modem slot holds still shows
        // point-to-point, but is not free.
        bool held = std::any_of(interfaces_.begin(), interfaces_.end(),
                                [&](const auto& entry) { return entry.second == name; });
        if (!held)
            freeInterfaces_.push_back(name);
    }
    if (!freeInterfaces_.empty()) {
        std::clog << "found point-o-point devices:";
        for (const std::string& name : freeInterfaces_)
            std::clog << " " << name;
        std::clog << std::endl;
    }
}

void ModemFactory::Init()
{
    INet4::Addr address(settings_.authAddress);
    address.port(settings_.authPort);
    Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    // If the socket, the address check or bind fails, the error is logged with errno and the
    // function returns; the Fd closes the socket.
    if (!socket.is_valid() || !address.IsValid() || ::bind(socket.lowlevel_fd(), address, address.size()) < 0) {
        int error = errno;
        PutHeader(std::cerr);
        std::cerr << "fail to bind auth socket: " << std::strerror(error) << std::endl;
        return;
    }
    if (::listen(socket.lowlevel_fd(), authBacklog) < 0) {
        int error = errno;
        PutHeader(std::cerr);
        std::cerr << "fail to listen auth socket: " << std::strerror(error) << std::endl;
        return;
    }
    if (!socket.NonBlock()) {
        int error = errno;
        PutHeader(std::cerr);
        std::cerr << "can't set socket to non block mode: " << std::strerror(error) << std::endl;
        return;
    }
    // Only a socket that passed every step becomes the listener and is watched by listen_.
    listener_ = std::move(socket);
    listen_.Watch(listener_);
}

unsigned short ModemFactory::listenerPort() const
{
    // This reports the port actually bound, e.g. the port the system chose when authPort is 0;
    // without a listener it returns 0.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (!listener_.is_valid() || ::getsockname(listener_.lowlevel_fd(), reinterpret_cast<sockaddr*>(&bound), &length) < 0)
        return 0;
    return ntohs(bound.sin_port);
}

Slot* ModemFactory::INewSlot(const LGCP::CreateParams& params)
{
    const TERM::ModemParams* modem = params.find_modem();
    if (!modem)
        return nullptr;
    const auto* ddm = modem->find_ddm();
    ModemSlot* slot = nullptr;
    // The digital kind is picked only when ddm is non-empty, a free interface exists and a maker
    // is set. The front interface leaves the free list and is recorded only when the maker returns
    // a slot. A null result then gives no slot at all, with no fall-back to the DSP maker.
    if (ddm && !ddm->empty() && !freeInterfaces_.empty() && digitalMaker) {
        std::string interface = freeInterfaces_.front();
        slot = digitalMaker(*modem, interface);
        if (slot) {
            freeInterfaces_.erase(freeInterfaces_.begin());
            interfaces_[slot] = interface;
        }
    } else if (dspMaker) {
        slot = dspMaker(*modem);
    }
    // Every created slot of either kind goes on modemSlots_, which FindModemByDsp and OnAuth
    // search.
    if (slot)
        modemSlots_.push_back(slot);
    return slot;
}

void ModemFactory::Query(LGCP::Resources& resources)
{
    // Each query enumerates again, and the digital count is the number of free interfaces, not of
    // held ones.
    IQuery();
    resources.set_modem(modemCount_);
    resources.set_digital_modems() = int(freeInterfaces_.size());
}

std::string ModemFactory::interfaceOf(const ModemSlot* slot) const
{
    auto found = interfaces_.find(slot);
    return found == interfaces_.end() ? std::string() : found->second;
}

void ModemFactory::forget(ModemSlot* slot)
{
    // Both release paths end here: the slot leaves the list, its sessions leave owners_, and any
    // interface it held goes back at the end of the free list.
    modemSlots_.erase(std::remove(modemSlots_.begin(), modemSlots_.end(), slot), modemSlots_.end());
    // The session ends with its slot: the next call on the modem may come on
    // another connection.
    for (auto entry = owners_.begin(); entry != owners_.end();)
        entry = entry->second.slot == slot ? owners_.erase(entry) : std::next(entry);
    auto found = interfaces_.find(slot);
    if (found != interfaces_.end()) {
        freeInterfaces_.push_back(found->second);
        interfaces_.erase(found);
    }
}

void ModemFactory::ReleaseModemSlot(ModemSlot* slot)
{
    forget(slot);
}

void ModemFactory::IForceDelete(Slot& slot)
{
    // Every slot INewSlot makes is a ModemSlot, which this static_cast relies on.
    forget(static_cast<ModemSlot*>(&slot));
}

ModemSlot* ModemFactory::FindModemByDsp(int modemId) const
{
    // The first slot whose modem_id matches is returned.
    for (ModemSlot* slot : modemSlots_)
        if (slot->modem_id() == modemId)
            return slot;
    return nullptr;
}

void ModemFactory::OnSocketEvent(int, short revents)
{
    // An error on the listener closes it for good: watchListener needs a valid listener, so it is
    // never watched again.
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        PutHeader(std::cerr);
        std::cerr << "auth server socket error." << std::endl;
        listen_.Stop();
        listener_.close();
        return;
    }
    if (!(revents & POLLIN))
        return;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    Fd connection(::accept4(listen_.lowlevel_fd(), reinterpret_cast<sockaddr*>(&peer), &length,
                            SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection.is_valid()) {
        const int error = errno;
        // A failed accept is logged only when Pause(error) returns false, the error is neither
        // EAGAIN nor EWOULDBLOCK, and limit_ lets the line pass.
        if (!listen_.Pause(error) && error != EAGAIN && error != EWOULDBLOCK && limit_.pass()) {
            PutHeader(std::cerr);
            std::cerr << "fail to set nonblock mode." << limit_.held() << std::endl;
        }
        return;
    }
    INet4::Addr address(peer);
    auto* client = new AuthClient(std::move(connection), address, *this, clientLines_, settings_.authTimeout);
    if (!client->Activate()) {
        // No descriptor left for the loop's duplicate: the connection goes
        // at once, and the listener waits as after a failed accept.
        const int error = errno;
        delete client;
        // A shortage error is passed on as it is, and any other error becomes EMFILE.
        listen_.Pause(Control::ListenWatch::IsShortage(error) ? error : EMFILE);
        return;
    }
    // The client is kept only after Activate succeeds. From then on the list owns it, and the
    // destructor or OnAuthSocketDisconnect deletes it.
    authClients_.push_back(client);
    if (connectLines_.pass()) {
        PutHeader(std::cerr);
        std::cerr << "incoming auth connection from " << address.GetString() << connectLines_.held() << std::endl;
    }
    // For example, with authClients 8 the eighth connection stops the watch; watchListener in
    // OnAuthSocketDisconnect starts it again once the count drops below 8.
    if (authClients_.size() >= settings_.authClients) {
        // The queue of the listener holds the next ones until a connection
        // ends: polled on, the listener would only wake the loop.
        listen_.Stop();
        if (fullLines_.pass()) {
            PutHeader(std::cerr);
            std::cerr << "auth connections at their limit of " << settings_.authClients << ", new ones wait"
                      << fullLines_.held() << std::endl;
        }
    }
}

void ModemFactory::watchListener()
{
    // Only a valid listener that is neither watched nor paused, with room for another client, is
    // watched again.
    if (listener_.is_valid() && !listen_.IsWatching() && !listen_.IsPaused() &&
        authClients_.size() < settings_.authClients)
        listen_.Watch(listener_);
}

void ModemFactory::OnAuthSocketDisconnect(AuthClient* client)
{
    if (disconnectLines_.pass()) {
        PutHeader(std::clog);
        std::clog << "auth client " << client->GetAddr().GetString() << " disconnected." << disconnectLines_.held()
                  << std::endl;
    }
    authClients_.erase(std::remove(authClients_.begin(), authClients_.end(), client), authClients_.end());
    // The client's sessions are dropped so another connection can claim them, and the client is
    // deleted before the listener may resume.
    for (auto entry = owners_.begin(); entry != owners_.end();)
        entry = entry->second.client == client ? owners_.erase(entry) : std::next(entry);
    delete client;
    watchListener();
}

bool ModemFactory::claimSession(AuthClient& client, int32_t session, const ModemSlot* slot)
{
    auto found = owners_.find(session);
    // A session with no owner, or whose owner has disconnected, goes to the asking client with
    // this slot, replacing the old entry.
    if (found == owners_.end() || !found->second.client->IsConnected()) {
        owners_[session] = SessionOwner{&client, slot};
        return true;
    }
    // The owner asking again keeps the session; any other client is refused and logged.
    if (found->second.client == &client)
        return true;
    if (refusals_.pass()) {
        PutHeader(std::cerr);
        std::cerr << "auth request for session " << uint32_t(session) << " from " << client.GetAddr().GetString()
                  << " refused: the session belongs to " << found->second.client->GetAddr().GetString()
                  << refusals_.held() << std::endl;
    }
    return false;
}

void ModemFactory::OnAuth(AuthClient& client, const ModemAuth::Record& record)
{
    for (ModemSlot* slot : modemSlots_) {
        // The first slot whose EqAuthId accepts the session gets the record. Only
        // ATTR_AUTH_REQUEST claims ownership, so records of other types reach the slot without the
        // owner check.
        if (!slot->EqAuthId(record.session()))
            continue;
        if (record.type() == ModemAuth::ATTR_AUTH_REQUEST && !claimSession(client, record.session(), slot))
            return;
        slot->OnAuth(record);
        return;
    }
    // When no slot matched, the record is dropped with a rate-limited log line.
    if (limit_.pass()) {
        PutHeader(std::cerr);
        std::cerr << "receive auth request for unknown session " << uint32_t(record.session()) << limit_.held()
                  << std::endl;
    }
}

void ModemFactory::SendAuth(ModemSlot& slot, const ModemAuth::Record& record)
{
    auto found = owners_.find(record.session());
    // A reply goes only to the session's owner, only for the slot that owns the session, and only
    // while that owner is connected; otherwise it is logged and dropped.
    if (found == owners_.end() || found->second.slot != &slot || !found->second.client->IsConnected()) {
        PutHeader(std::clog);
        std::clog << "send error: unknown auth " << uint32_t(record.session()) << " session." << std::endl;
        return;
    }
    found->second.client->Send(record);
}
