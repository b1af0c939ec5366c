#include "board/hdlc.h"

#include "board/device.h"
#include "board/hwmux.h"
#include "board/mcc_driver.h"
#include "core/traces.h"
#include "framework/diag/ext.h"
#include "framework/error.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <iostream>
#include <string>

namespace {

const char* const device = "/dev/mcc/ctl";

// The controller channel's allocation in each mode: HDLC framing of the
// channel type that the mode needs, frames of up to 512 octets.
mcc_alloc_params allocation(uint32_t mode)
{
    mcc_alloc_params params{};
    params.type = mode == HDLC::SS7 ? MCC_TYPE_SS7 : mode == HDLC::BRI ? MCC_TYPE_BRI : MCC_TYPE_DATA;
    params.packet_size = 512;
    params.reserved = 0;
    params.rx_threshold = 1;
    params.tx_threshold = 4;
    return params;
}

// Where a frame goes when the packet pool has no buffer for it: it must still
// leave the driver, or the descriptor would stay readable for ever.
unsigned char scratch[packet_max_size];

// Reads in a row that a signal may interrupt before the event gives up; the
// frame then waits for the next poll, which reports it again.
constexpr unsigned readAttempts = 4;

} // namespace

GenericHDLC::~GenericHDLC() = default;

HDLC::Notify::~Notify() = default;

HDLC::HDLC()
{
    unbind();
}

HDLC::~HDLC() = default;

void HDLC::unbind()
{
    class Stub : public Notify {
    public:
        void on_hdlc_receive(Packet&) override {}
        void on_hdlc_error(Cause::Type) override {}
        void on_hdlc_ready() override {}
    };
    static Stub stub;
    listener_ = &stub;
}

void HDLC::PutHeader(std::ostream& os) const
{
    os << "hdlc [" << traceTrunk_ << '/' << params_.timeslot << "]: ";
}

void HDLC::trace(const char* what) const
{
    if (traces.signalling.hdlc)
        std::clog << ext::header(this) << what << std::endl;
}

bool HDLC::activate()
{
    deactivate();
    stats_ = Statistics();
    ++generation_;

    Fd channel(Board::open(device, O_RDWR | O_NONBLOCK));
    if (!channel) {
        Errno error;
        std::cerr << ext::header(this) << "fail to open MCC device: " << error << std::endl;
        return false;
    }
    mcc_alloc_params params = allocation(params_.mode);
    if (Board::ioctl(channel.lowlevel_fd(), MCC_ALLOCATE, &params) < 0) {
        Errno error;
        std::cerr << ext::header(this) << "MCC_ALLOCATE fail: " << error << std::endl;
        return false;
    }
    int switchChannel = Board::ioctl(channel.lowlevel_fd(), MCC_TIMESLOT, nullptr);
    if (switchChannel < 0) {
        Errno error;
        std::cerr << ext::header(this) << "MCC_TIMESLOT fail: " << error << std::endl;
        return false;
    }

    // A channel the slot has not given yet (NoChannel) reaches the switch as
    // -1, which it refuses with a line of its own; so do the other failures.
    HwMux& mux = HwMux::instance();
    int rx = int(params_.rxChannel);
    mux.Connect(switchChannel, params_.mode == BRI ? int(params_.txChannel) : rx);
    mux.Connect(rx, switchChannel);

    m_event.Bind("HDLC::OnEvent", &HDLC::on_event, this);
    m_event.Schedule(channel, POLLIN | POLLOUT);
    ready_ = false;
    trace("activated");
    return true;
}

void HDLC::deactivate()
{
    m_event.Release();
    ready_ = false;
    trace("deactivated");
}

void HDLC::on_event(int, short events)
{
    const unsigned generation = generation_;
    // An error or hang-up is met by the read, which closes the channel: left
    // alone it would be reported again on every pass.
    if (events & (POLLIN | POLLERR | POLLHUP))
        do_read();
    // The read's callbacks may have closed the channel, or opened another one
    // that this poll did not look at.
    if (generation != generation_ || !is_open())
        return;
    if ((events & POLLOUT) && !ready_) {
        ready_ = true;
        m_event.SetEvents(POLLIN);
        listener_->on_hdlc_ready();
    }
}

void HDLC::do_read()
{
    trace("do_read");
    if (!m_event.IsActive()) {
        std::clog << ext::header(this) << "do_read: !m_event.IsActive()" << std::endl;
        return;
    }
    unsigned interrupted = 0;
    for (;;) {
        Packet frame;
        const bool pooled = frame.reserve_head(0);
        ssize_t n = pooled ? Board::read(m_event.lowlevel_fd(), frame.tail(), frame.tailroom())
                           : Board::read(m_event.lowlevel_fd(), scratch, sizeof scratch);
        // A signal is no fault of the channel.
        if (n < 0 && errno == EINTR) {
            if (++interrupted < readAttempts)
                continue;
            return;
        }
        interrupted = 0;
        if (n > 0 && !pooled) {
            drops_.report("hdlc [" + std::to_string(traceTrunk_) + '/' + std::to_string(params_.timeslot) + ']',
                          unsigned(n));
            continue;
        }
        if (n > 0) {
            frame.put(unsigned(n));
            if (traces.signalling.hdlc)
                std::clog << "HDLC[" << traceTrunk_ << "]: rx " << frame << std::endl;
            ++stats_.rxSU;
            listener_->on_hdlc_receive(frame);
            frame.clear();
            if (!is_open())
                return;
            continue;
        }
        if (n < 0 && errno == EAGAIN)
            return;
        Errno error;
        std::cerr << ext::header(this) << "read error: ";
        if (n == 0)
            std::cerr << "end of file";
        else
            std::cerr << error;
        std::cerr << std::endl;
        deactivate();
        listener_->on_hdlc_error(Notify::Cause::ReadError);
        return;
    }
}

bool HDLC::hdlc_transmit(Packet& frame)
{
    if (frame.empty())
        return true;
    if (!is_open()) {
        ++stats_.txDiscard;
        return false;
    }
    if (traces.signalling.hdlc)
        std::clog << "HDLC[" << traceTrunk_ << "]: tx " << frame << std::endl;
    // Read in place: a frame shared with a sender's retransmission queue is
    // not copied for the write.
    const Packet& octets = frame;
    for (;;) {
        if (Board::write(m_event.lowlevel_fd(), octets.data(), octets.length()) >= 0) {
            ++stats_.txSU;
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            ready_ = false;
            m_event.SetEvents(POLLIN | POLLOUT);
            return false;
        }
        ++stats_.txError;
        return false;
    }
}
