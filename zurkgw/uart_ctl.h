#ifndef KELVORD_ZURKGW_UART_CTL_H
#define KELVORD_ZURKGW_UART_CTL_H

// The serial line controller: carries the line-interface protocol over one
// serial line between the gateway and a line-interface board.
//
//   closed --TryOpen ok--> open --hang-up, read of 0, read error--> closed (timer)
//   closed --TryOpen fails or line held by 2+ users--> closed, reopen timer 20000 ms
//   closed (timer) --expiry--> TryOpen
//   any --Close--> closed, no timer
//
// Reading: one read of at most 4096 octets per readable event into the read
// buffer, handed to the channel at once. The channel keeps at most 64
// records while 4096 octets may hold over 200 frames (and noise adds failure
// records), so it parses only while its queue has room and parses on as
// records are taken: taking records until it gives none takes every frame of
// the read. A read always fits the channel's byte buffer: once the records
// are taken, no more than the part of a frame still arriving waits there.
// Every record with CONVERT_OK becomes a fresh ZURKGW packet through the
// bridge, and the listener gets the whole batch of the read in one call.
// Writing: packets become records through the bridge, the channel frames
// them into the write buffer, which nothing else touches, and a flush writes
// the buffer with one write call. What the line does not take at once (a
// short write, EAGAIN) waits in the unsent octets and goes out, in order, on
// POLLOUT before anything written later.
//
// Every log line is written only while the debug flag is set; the ones a
// board can trigger per frame go through the rate limit.

#include "framework/event.h"
#include "framework/fd.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"
#include "lineif/channel.h"
#include "lineif/record.h"
#include "messages/zurkgw.h"

#include <termios.h>

#include <functional>
#include <string>
#include <vector>

namespace zurkgw {

class IProtoZurkNotify {
public:
    IProtoZurkNotify() = default;
    virtual ~IProtoZurkNotify() = default;
    virtual void ProtoZurkNotify(const ZURKGW::ProtoZurkPackets&) {}
};

class ProtoZurkUartCtl {
public:
    struct ConfigTTY {
        std::string device;
        int baud = 115200;
        int dataBits = 8;
        int parity = 0; // 0 none, 1 odd, 2 even
        int stopBits = 1;
    };

    // The board's request for the number of users holding the line.
    static constexpr unsigned long lineUsersRequest = 0x54FF;
    // Asks the driver how many users hold the line: the request's result
    // (below 0 when refused) and the count in `users`. Replaceable, since the
    // board's serial driver is not on every machine.
    using LineUsers = std::function<int(int fd, int* users)>;

    static constexpr unsigned reopenDelay = 20000;
    static constexpr int bufferCapacity = 4096;
    static constexpr int bufferWriteLimit = 3072;
    // Unsent octets beyond which packets are refused: a board that stops
    // reading must not make the gateway's memory grow without end.
    static constexpr size_t backlogLimit = 16 * bufferCapacity;

    ProtoZurkUartCtl();
    // Restores the saved settings of a line still open.
    ~ProtoZurkUartCtl();
    ProtoZurkUartCtl(const ProtoZurkUartCtl&) = delete;
    ProtoZurkUartCtl& operator=(const ProtoZurkUartCtl&) = delete;

    void TryOpen();
    void Close();
    void Read();
    void ClearBuff() { used_ = 0; }
    void WriteBuff();
    void Write(const ZURKGW::ProtoZurkPackets& packets);
    void Write(const ZURKGW::ProtoZurkPacket& packet);
    void OnEvent(int fd, short revents);
    void OnTimeout(Timer*);

    ConfigTTY& config() { return config_; }
    void setListener(IProtoZurkNotify* listener) { listener_ = listener; }
    void setDebug(bool on) { debug_ = on; }
    void setLineUsers(LineUsers query) { lineUsers_ = std::move(query); }

    bool isOpen() const { return line_.is_valid(); }
    bool reopenPending() const { return reopen_.is_running(); }
    int bytesUsed() const { return used_; }
    size_t unsentBytes() const { return unsent_.size(); }
    const termios& appliedSettings() const { return applied_; }

    // The settings a configuration gives (raw, speed, size, parity, stop bits).
    static termios settingsFor(const ConfigTTY& config);

private:
    void Hangup(const char* why);
    // Takes the records of the channel, until it gives none, into the packet
    // list.
    void TakeRecords();
    // Writes the unsent octets as far as the line takes them; false when the
    // line failed (it is closed then).
    bool Drain();
    void Watch();
    void PutError(const char* what, const ZURKGW::ProtoZurkPacket& packet, const char* indent);

    Fd line_;
    Timer reopen_;
    Event readable_;
    termios applied_{};
    termios saved_{};
    ConfigTTY config_;
    lineif::s_proto_ctrl channel_;
    lineif::s_data_cmd received_{};
    lineif::s_data_cmd transmit_{};
    ZURKGW::ProtoZurkPackets packets_;
    IProtoZurkNotify* listener_ = nullptr;
    bool debug_ = false;
    // Apart, so that a read between a packet and its flush loses neither.
    unsigned char readBuffer_[bufferCapacity] = {};
    unsigned char buffer_[bufferCapacity] = {};
    int writeLimit_ = bufferWriteLimit;
    int capacity_ = bufferCapacity;
    int used_ = 0;
    std::vector<unsigned char> unsent_;
    LineUsers lineUsers_;
    LogRateLimit recordLimit_;
    LogRateLimit lineLimit_;
};

} // namespace zurkgw

#endif
