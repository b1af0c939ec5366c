#include "zurkgw/uart_ctl.h"

#include "asn1/value.h"
#include "lineif/dump.h"
#include "lineif/proto.h"
#include "zurkgw/bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace zurkgw {

namespace {

int askLineUsers(int fd, int* users)
{
    return ::ioctl(fd, ProtoZurkUartCtl::lineUsersRequest, users);
}

speed_t speedFor(int baud)
{
    switch (baud) {
    case 75: return B75;
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

const char* statusName(int status)
{
    const char* name = lineif::proto_find_name_by_id(lineif::proto_status_const_name, status);
    return name ? name : "";
}

} // namespace

ProtoZurkUartCtl::ProtoZurkUartCtl() : lineUsers_(askLineUsers)
{
    // Level 2: the gateway never checks the boards' sequence numbers.
    lineif::proto_chan_open(&channel_, 2);
    channel_.mode = lineif::PROTO_MODE_GATEWAY;
}

ProtoZurkUartCtl::~ProtoZurkUartCtl()
{
    // A line left open gets its own settings back, as Close gives them.
    Close();
    lineif::proto_chan_close(&channel_);
}

termios ProtoZurkUartCtl::settingsFor(const ConfigTTY& config)
{
    termios t;
    std::memset(&t, 0, sizeof t);
    const speed_t speed = speedFor(config.baud);
    t.c_iflag = IGNPAR;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = speed | (config.dataBits == 7 ? CS7 : CS8) | CREAD | CLOCAL;
    if (config.parity == 1)
        t.c_cflag |= PARENB | PARODD;
    else if (config.parity == 2)
        t.c_cflag |= PARENB;
    if (config.stopBits == 2)
        t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return t;
}

void ProtoZurkUartCtl::TryOpen()
{
    line_.open(config_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (line_.is_valid() && lineUsers_) {
        int users = 0;
        if (lineUsers_(line_.lowlevel_fd(), &users) >= 0 && users > 1)
            line_.close();
    }
    if (!line_.is_valid()) {
        reopen_.set(reopenDelay, &ProtoZurkUartCtl::OnTimeout, this);
        return;
    }
    ::tcgetattr(line_.lowlevel_fd(), &saved_);
    applied_ = settingsFor(config_);
    ::tcflush(line_.lowlevel_fd(), TCOFLUSH);
    ::tcflush(line_.lowlevel_fd(), TCIFLUSH);
    ::tcsetattr(line_.lowlevel_fd(), TCSANOW, &applied_);
    // Octets of a line that went away belong to the board that was there.
    unsent_.clear();
    readable_.Bind("ProtoZurkTTY::OnEvent", &ProtoZurkUartCtl::OnEvent, this);
    readable_.Schedule(line_, POLLIN);
}

void ProtoZurkUartCtl::Watch()
{
    // The mask only: rescheduling would move the event behind every other.
    readable_.SetEvents(POLLIN | (unsent_.empty() ? 0 : POLLOUT));
}

void ProtoZurkUartCtl::Close()
{
    reopen_.reset();
    readable_.Release();
    if (line_.is_valid()) {
        ::tcflush(line_.lowlevel_fd(), TCOFLUSH);
        ::tcflush(line_.lowlevel_fd(), TCIFLUSH);
        ::tcsetattr(line_.lowlevel_fd(), TCSANOW, &saved_);
        line_.close();
    }
    unsent_.clear();
}

// A line that hung up or failed stays ready for ever: keeping it would spin
// the loop. It is closed and tried again like a line that never opened.
void ProtoZurkUartCtl::Hangup(const char* why)
{
    if (debug_ && lineLimit_.pass())
        std::clog << "zurkgw: TTY " << why << ", reopening in " << reopenDelay << " ms" << lineLimit_.held()
                  << std::endl;
    Close();
    reopen_.set(reopenDelay, &ProtoZurkUartCtl::OnTimeout, this);
}

void ProtoZurkUartCtl::Read()
{
    if (!line_.is_valid())
        return;
    ssize_t got;
    do
        got = ::read(line_.lowlevel_fd(), readBuffer_, size_t(capacity_));
    while (got < 0 && errno == EINTR);
    if (got == 0)
        return Hangup("end of file");
    if (got < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            Hangup(std::strerror(errno));
        return;
    }
    packets_.set_packets().clear();
    lineif::proto_chan_write_input(&channel_, readBuffer_, int(got));
    TakeRecords();
    if (!packets_.get_packets().empty() && listener_ != nullptr)
        listener_->ProtoZurkNotify(packets_);
}

// The channel runs dry: every record but one waiting for the rest of a frame
// consumes buffered octets, and a waiting one ends its parsing until more
// octets come, so the records taken are bounded by the octets it holds.
void ProtoZurkUartCtl::TakeRecords()
{
    while (lineif::proto_chan_read_output(&channel_, &received_, 1) == 1) {
        if (received_.cmdStatus != lineif::CONVERT_OK) {
            if (debug_ && recordLimit_.pass())
                std::clog << "zurkgw: error unpacked message = " << std::hex << received_.msgID << std::dec
                          << " status = '" << statusName(received_.cmdStatus) << "'(" << received_.cmdStatus
                          << ")" << recordLimit_.held() << std::endl;
            continue;
        }
        if (received_.msgID == lineif::GW_REMOTE_KEEP_ALIVE) {
            if (debug_ && recordLimit_.pass())
                std::clog << "zurkgw: remote keep-alive skipped" << recordLimit_.held() << std::endl;
            continue;
        }
        // A fresh packet per record: nothing of the one before may reach it.
        ZURKGW::ProtoZurkPacket packet;
        std::string why;
        if (!ProtoZurkEncodeASN(received_, packet, &why)) {
            if (debug_ && recordLimit_.pass())
                std::clog << "zurkgw: message " << std::hex << received_.msgID << std::dec
                          << " not for the controller: " << why << recordLimit_.held() << std::endl;
            continue;
        }
        packets_.set_packets().push_back(packet);
    }
}

// Octets of packets written one by one and not yet flushed go out first, in
// the same write.
void ProtoZurkUartCtl::Write(const ZURKGW::ProtoZurkPackets& packets)
{
    for (const auto& packet : packets.get_packets())
        Write(packet);
    WriteBuff();
}

void ProtoZurkUartCtl::PutError(const char* what, const ZURKGW::ProtoZurkPacket& packet, const char* indent)
{
    char dump[2048];
    dump[0] = '\0';
    lineif::sprintf_data_cmd(dump, sizeof dump, &transmit_, 1);
    std::clog << "zurkgw: error " << what << " for msgID  = " << std::hex << packet.get_msgID().asInt() << std::dec
              << "\n"
              << indent << "ASN=\n"
              << ASN1::logText(packet) << "\n"
              << indent << "Proto=" << dump << indent << "BufferCurrSize=" << used_ << indent
              << "BufferUpperBound=" << writeLimit_ << std::endl;
}

void ProtoZurkUartCtl::Write(const ZURKGW::ProtoZurkPacket& packet)
{
    std::string why;
    if (!ProtoZurkDecodeASN(packet, transmit_, &why)) {
        if (debug_) {
            PutError("decode asn", packet, "");
            std::clog << "zurkgw: " << why << std::endl;
        }
        return;
    }
    // A board that stopped reading: refuse whole packets rather than grow
    // without end or cut a frame.
    if (unsent_.size() >= backlogLimit) {
        if (debug_ && lineLimit_.pass())
            std::clog << "zurkgw: TTY full, " << unsent_.size() << " octets unsent, packet for msgID  = "
                      << std::hex << packet.get_msgID().asInt() << std::dec << " dropped" << lineLimit_.held()
                      << std::endl;
        return;
    }
    // Bytes at the write limit go out first, so that the packet still fits.
    if (used_ >= writeLimit_)
        WriteBuff();
    lineif::proto_chan_write_output(&channel_, &transmit_, 1);
    int fetched = 0;
    for (;;) {
        const int n = lineif::proto_chan_read_input(&channel_, buffer_ + used_, capacity_ - used_);
        fetched += n;
        used_ += n;
        if (used_ < capacity_)
            break;
        // A full buffer is written and the rest of the frames fetched: they
        // would otherwise wait in the channel until the next packet.
        WriteBuff();
    }
    if (fetched > 0) {
        if (lineif::proto_chan_read_written_output(&channel_, &received_, 1) < 1 ||
            received_.cmdStatus == lineif::CONVERT_OK)
            return;
        if (debug_)
            std::clog << "zurkgw: error valid packed message for msgID  = " << std::hex << transmit_.msgID
                      << std::dec << " status = '" << statusName(received_.cmdStatus) << "'("
                      << received_.cmdStatus << ")" << std::endl;
        return;
    }
    if (debug_)
        PutError("packed message", packet, " ");
}

void ProtoZurkUartCtl::WriteBuff()
{
    if (used_ >= 1 && used_ <= capacity_) {
        unsent_.insert(unsent_.end(), buffer_, buffer_ + used_);
        if (line_.is_valid() && Drain())
            Watch();
        else if (!line_.is_valid())
            unsent_.clear();
    }
    used_ = 0;
}

bool ProtoZurkUartCtl::Drain()
{
    size_t done = 0;
    while (!unsent_.empty()) {
        const ssize_t n = ::write(line_.lowlevel_fd(), unsent_.data() + done, unsent_.size() - done);
        if (n > 0) {
            // One write per flush or POLLOUT: the rest waits for the next POLLOUT.
            done += size_t(n);
            break;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        const int error = n < 0 ? errno : 0;
        if (debug_ && lineLimit_.pass())
            std::clog << "zurkgw: TTY write error = " << error << lineLimit_.held() << std::endl;
        Hangup("write failed");
        return false;
    }
    unsent_.erase(unsent_.begin(), unsent_.begin() + long(done));
    return true;
}

void ProtoZurkUartCtl::OnEvent(int, short revents)
{
    if (revents & POLLOUT) {
        if (!Drain())
            return;
        if (unsent_.empty())
            Watch();
    }
    if (revents & POLLIN) {
        Read();
        if (!line_.is_valid())
            return;
    }
    if (revents & (POLLHUP | POLLERR | POLLNVAL))
        Hangup("hung up");
}

void ProtoZurkUartCtl::OnTimeout(Timer*)
{
    TryOpen();
}

} // namespace zurkgw
