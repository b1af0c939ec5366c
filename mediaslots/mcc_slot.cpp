/*
 * Opens and allocates one channel of the multi-channel controller and serves it as a slot whose
 * octets pass through unchanged. The factory opens the control device non-blocking, maps the
 * requested type to a driver type (SS7 mode overrides it), allocates the channel and hands the
 * descriptor to a new MccSlot. The slot asks the driver for the channel's timeslot and registers
 * for input. On readiness it reads up to 64 chunks of at most 1024 octets and raises each chunk as
 * user data, and a hang-up the driver confirms ends its registration. Query reports the
 * controller's free channels, or zeros when it cannot ask.
 */
#include "mediaslots/mcc_slot.h"

#include "board/device.h"
#include "board/mcc_driver.h"
#include "framework/error.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <iostream>

namespace {
// This device is opened anew for each slot and each resource query.
const char* const mccDevice = "/dev/mcc/ctl";
}

// ---- Slot

MccSlot::MccSlot(const Fd& fd) : channel(Board::ioctl(fd.lowlevel_fd(), MCC_TIMESLOT, nullptr))
{
    event_.Bind("MccSlot::OnEvent", &MccSlot::OnEvent, this);
    // The registration keeps its own duplicate of fd, so the slot can outlive the factory's Fd.
    event_.Schedule(fd, POLLIN);
}

bool MccSlot::IUserData(const std::vector<char>& octets)
{
    // One write per command, an empty one too; the controller is not told
    // of a frame the channel did not take.
    (void)Board::write(event_.lowlevel_fd(), octets.data(), octets.size());
    // Always true, whatever the write returned.
    return true;
}

bool MccSlot::IOnOutputStream()
{
    return true;
}

bool MccSlot::IOnInputStream()
{
    return true;
}

int MccSlot::IGetTransmitChannel()
{
    // One timeslot serves both directions, so the slot links both ways through the same channel.
    return channel;
}

int MccSlot::IGetReceiveChannel()
{
    return channel;
}

const char* MccSlot::GetName() const
{
    return "MCC";
}

void MccSlot::OnEvent(int, short revents)
{
    if (revents & POLLIN) {
        DoRead();
    } else if ((revents & (POLLHUP | POLLERR)) && Board::hungUp(event_.lowlevel_fd())) {
        Gone();
    }
}

void MccSlot::Gone()
{
    // The driver went away: nothing will come again, and polling a hung-up
    // descriptor would wake the loop on every pass. The slot stays for the
    // controller to destroy.
    std::cerr << "mcc: " << *this << ": channel gone" << std::endl;
    event_.Release();
}

void MccSlot::DoRead()
{
    for (unsigned reads = 0; reads < ReadsPerEvent;) {
        // A fresh buffer for each read, shrunk to the count, because each chunk is passed on as
        // its own vector.
        std::vector<char> buffer(ReadSize);
        ssize_t count = Board::read(event_.lowlevel_fd(), buffer.data(), buffer.size());
        if (count > 0) {
            buffer.resize(size_t(count));
            OnUserData(buffer);
            ++reads;
        } else if (count < 0 && errno == EINTR) {
            // EINTR retries without counting toward ReadsPerEvent.
            continue;
        } else {
            // Only a 0 or a failure other than EAGAIN asks the driver whether the channel hung up.
            if ((count == 0 || errno != EAGAIN) && Board::hungUp(event_.lowlevel_fd()))
                Gone();
            // EAGAIN: the channel is empty. Other failures, and a driver that
            // answers 0, end this readiness; the next one reads again.
            return;
        }
    }
}

// ---- Factory

MccFactory& MccFactory::instance()
{
    static MccFactory factory;
    return factory;
}

const char* MccFactory::GetName() const
{
    return "MCC";
}

void MccFactory::PutHeader(std::ostream& os) const
{
    os << "mcc: ";
}

Slot* MccFactory::INewSlot(const LGCP::CreateParams& params)
{
    const LGCP::MccParams* mcc = params.find_mcc();
    if (!mcc)
        return nullptr;
    // Non-blocking, so that DoRead's loop ends on EAGAIN instead of stalling the loop.
    Fd fd(Board::open(mccDevice, O_RDWR | O_NONBLOCK));
    if (!fd) {
        Errno error;
        PutHeader(std::cerr);
        std::cerr << "fail to open MCC device: " << error << std::endl;
        return nullptr;
    }
    uint32_t type;
    switch (int(mcc->get_type())) {
    case LGCP::MccType::data:
        type = MCC_TYPE_DATA;
        break;
    case LGCP::MccType::bri:
        type = MCC_TYPE_BRI;
        break;
    case LGCP::MccType::transparent:
        type = MCC_TYPE_TRANSPARENT;
        break;
    default:
        return nullptr;
    }
    // SS7 mode replaces whichever type was chosen above.
    if (mcc->get_mode() == LGCP::MccMode::ss7)
        type = MCC_TYPE_SS7;
    PutHeader(std::clog);
    std::clog << "MCC_ALLOCATE type=" << type << std::endl;
    mcc_alloc_params alloc{type, 512, 0, 1, 1};
    if (Board::ioctl(fd.lowlevel_fd(), MCC_ALLOCATE, &alloc) < 0) {
        Errno error;
        PutHeader(std::cerr);
        std::cerr << "MCC_ALLOCATE fail: " << error << std::endl;
        return nullptr;
    }
    // The caller gets the Slot base; the MccSlot is reached through it.
    return &(new MccSlot(fd))->slot();
}

void MccFactory::Query(LGCP::Resources& resources)
{
    // Zeros are set first, so a failed open or request leaves 0, 0, 0.
    resources.set_mcc_data(0);
    resources.set_mcc_bri(0);
    resources.set_mcc_trans(0);
    Fd fd(Board::open(mccDevice, O_RDONLY));
    uint32_t words[4] = {0, 0, 0, 0};
    // Only the first three words are reported.
    if (fd && Board::ioctl(fd.lowlevel_fd(), MCC_GET_RESOURCES, words) >= 0) {
        resources.set_mcc_data(int(words[0]));
        resources.set_mcc_bri(int(words[1]));
        resources.set_mcc_trans(int(words[2]));
    }
}
