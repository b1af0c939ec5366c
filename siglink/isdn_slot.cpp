#include "siglink/isdn_slot.h"

#include "board/device.h"
#include "board/mcc_driver.h"
#include "framework/error.h"
#include "siglink/link_records.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

const char* const device = "/dev/mcc/ctl";

// Reads one event may make while a signal interrupts them; after that the
// frame waits for the next poll, which reports it again.
constexpr unsigned ReadAttempts = 4;

// Where a frame goes that the packet pool has no buffer for: it must still
// leave the channel, which would stay readable otherwise. The channel's
// frames are at most its packet size.
unsigned char discard[4096];

} // namespace

IsdnSlot::IsdnSlot(const Fd& channel, ISDN::LAPD* lapd)
    : timeslot_(Board::ioctl(channel.lowlevel_fd(), MCC_TIMESLOT, nullptr)), lapd_(lapd)
{
    if (timeslot_ < 0)
        timeslot_ = -1;
    lapd_->BindNotify(this);
    lapd_->hdlc(this);
    event_.Bind("IsdnSlot::OnEvent", &IsdnSlot::OnEvent, this);
    event_.Schedule(Fd(channel.dup()), POLLIN | POLLOUT);
    add_protocol_tail(lapd_);
}

IsdnSlot::~IsdnSlot()
{
    // The descriptor goes first, so that the engine being deleted writes
    // nowhere; the stack deletes the engine.
    event_.Release();
}

bool IsdnSlot::IActivate(const TERM::TermActivateParams&)
{
    activate();
    return true;
}

bool IsdnSlot::IDeactivate()
{
    deactivate();
    return true;
}

bool IsdnSlot::IUserData(const std::vector<char>& octets)
{
    Siglink::sendDown(*this, octets, dropLines_);
    return true;
}

bool IsdnSlot::Ioctl(const LGCP::IoctlParams&)
{
    return false;
}

bool IsdnSlot::IOnOutputStream()
{
    return true;
}

bool IsdnSlot::IOnInputStream()
{
    return true;
}

int IsdnSlot::IGetTransmitChannel()
{
    return timeslot_;
}

int IsdnSlot::IGetReceiveChannel()
{
    return timeslot_;
}

const char* IsdnSlot::GetName() const
{
    return "MCC";
}

// ---- the channel

void IsdnSlot::OnEvent(int fd, short revents)
{
    if (revents & POLLIN) {
        if (!read_frame(fd) || !event_.IsActive())
            return;
    } else if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        lost("channel hung up");
        return;
    }
    if ((revents & POLLOUT) && !ready_) {
        ready_ = true;
        event_.SetEvents(POLLIN);
        lapd_->on_hdlc_ready();
    }
}

bool IsdnSlot::read_frame(int fd)
{
    Packet frame;
    const bool pooled = frame.reserve_head(0);
    unsigned char* into = pooled ? frame.tail() : discard;
    size_t room = pooled ? frame.tailroom() : sizeof discard;
    ssize_t n = -1;
    int error = EINTR;
    for (unsigned attempt = 0; n < 0 && error == EINTR && attempt < ReadAttempts; ++attempt) {
        n = Board::read(fd, into, room);
        error = n < 0 ? errno : 0;
    }
    if (n > 0 && !pooled) {
        std::ostringstream who;
        who << static_cast<const Slot&>(*this);
        drops_.report(who.str(), unsigned(n));
        return true;
    }
    if (n > 0) {
        frame.put(unsigned(n));
        receive(frame);
        return true;
    }
    if (n < 0 && (error == EAGAIN || error == EINTR))
        return true;
    // End of file or a failed read: the driver lost the channel.
    errno = error;
    lost(n == 0 ? "end of file" : "read error");
    return false;
}

void IsdnSlot::lost(const char* why)
{
    Errno error;
    std::cerr << static_cast<const Slot&>(*this) << ": " << why;
    if (error.value() != 0 && std::string(why) == "read error")
        std::cerr << ": " << error;
    std::cerr << std::endl;
    event_.Release();
    ready_ = false;
    unsigned before = deactivations_;
    deactivate();
    // A link that was down already reports nothing: the controller still
    // learns that the slot is gone.
    if (deactivations_ == before)
        OnDeactivated();
}

bool IsdnSlot::hdlc_transmit(Packet& frame)
{
    if (frame.length() == 0)
        return true;
    if (!event_.IsActive())
        return false;
    for (;;) {
        const Packet& octets = frame;
        ssize_t n = Board::write(event_.lowlevel_fd(), octets.data(), octets.length());
        if (n >= 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            ready_ = false;
            event_.SetEvents(POLLIN | POLLOUT);
        }
        return false;
    }
}

bool IsdnSlot::is_open() const
{
    return event_.IsActive();
}

bool IsdnSlot::is_ready() const
{
    return ready_;
}

// ---- the stack

void IsdnSlot::on_activated(Protocol*)
{
    UpdateISDN_Statistics();
    OnActivated();
}

void IsdnSlot::on_deactivated(Protocol*, Protocol_status)
{
    ++deactivations_;
    UpdateISDN_Statistics();
    OnDeactivated();
}

void IsdnSlot::on_message(Packet& p)
{
    OnUserData(Siglink::octetsOf(p));
}

void IsdnSlot::transmit(Packet&) {}

void IsdnSlot::OnLAPD_FlowStatusChange(ISDN::LAPD*) {}

void IsdnSlot::UpdateISDN_Statistics()
{
    LGCP::IoctlResponse response;
    if (Siglink::isdnLinkInfo(*lapd_, response))
        OnIoctlResponse(response);
}

// ---- factory

IsdnFactory& IsdnFactory::instance()
{
    static IsdnFactory factory;
    return factory;
}

const char* IsdnFactory::GetName() const
{
    return "ISDN";
}

void IsdnFactory::PutHeader(std::ostream& os) const
{
    os << "mcc/isdn: ";
}

Slot* IsdnFactory::INewSlot(const LGCP::CreateParams& params)
{
    const LGCP::IsdnParams* isdn = params.find_isdn();
    if (!isdn)
        return nullptr;
    Fd channel(Board::open(device, O_RDWR | O_NONBLOCK));
    if (!channel.is_valid()) {
        Errno error;
        PutHeader(std::cerr);
        std::cerr << "fail to open MCC device: " << error << std::endl;
        return nullptr;
    }
    bool bri = isdn->get_type() == LGCP::IsdnType::bri;
    auto lapd = std::make_unique<ISDN::LAPD>(ISDN::Side::user, 0);
    if (bri)
        lapd->change_to_bri();
    lapd->set_linkno(unsigned(isdn->get_trunk().getValue()));
    lapd->set_log(unsigned(isdn->get_log().getValue()));
    lapd->set_side(isdn->get_side().network_isSelected() ? ISDN::Side::network : ISDN::Side::user);
    mcc_alloc_params alloc{bri ? MCC_TYPE_BRI : MCC_TYPE_DATA, 512, 0, 1, 1};
    if (Board::ioctl(channel.lowlevel_fd(), MCC_ALLOCATE, &alloc) < 0) {
        Errno error;
        PutHeader(std::cerr);
        std::cerr << "MCC_ALLOCATE fail: " << error << std::endl;
        return nullptr;
    }
    // The slot's event keeps its own duplicate; this one closes on return.
    return new IsdnSlot(channel, lapd.release());
}

void IsdnFactory::Query(LGCP::Resources&) {}
