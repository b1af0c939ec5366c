#ifndef KELVORD_BOARD_SIM_RTP_EXT_H
#define KELVORD_BOARD_SIM_RTP_EXT_H

#include "board/rtp_ext_driver.h"
#include "board/sim/device.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace Board::Sim {

// "/dev/rtp_ext": the RTP-extension driver, which carries radio signalling
// packets beside the voice of RTP sessions.
//
// Every open is a channel: init marks it initialised with its etype, attach
// ties it to an RTP session (named by the session's descriptor number and
// process id), detach unties it. The attached channels share one radio
// network: a packet written on one of them is queued for every other
// attached channel, with the sender's SSRC and IPv4 address, as a packet
// arriving from the far end of an RTP session would be. Each session's
// identity is given by the test (station()); an unnamed session gets SSRC
// 0x1000 plus its descriptor number and the address 10.0.0.1 plus it.
//
// A channel's filter is applied at delivery: while one is set only packets
// of the filtered address are queued for it; the others are dropped and
// counted. The receive-status request describes the head of the channel's
// queue (zeros when it is empty); a read takes that head.
//
// Packets can be injected from outside (inject(), the control socket's
// "rtpext inject") and every packet written is captured (sent(), "rtpext
// sent").
class RtpExt : public Device {
public:
    // One radio packet with its sender.
    struct Packet {
        uint32_t ssrc = 0;
        uint32_t addr = 0; // network byte order
        std::vector<uint8_t> octets;
    };
    // The state of one open, for inspection.
    struct Channel {
        bool inited = false;
        uint16_t etype = 0;
        bool attached = false;
        rtp_ext_attach_session_params session{};
        bool filtered = false;
        uint32_t filter = 0; // network byte order
        unsigned long filteredOut = 0;
        // What the gateway has not read yet, in the order its reads return it.
        std::deque<rtp_ext_rx_status> pending;
    };

    // Kept captured packets; older ones are forgotten.
    static constexpr size_t KeptPackets = 4096;
    // A packet is never longer than the gateway's read buffer.
    static constexpr size_t MaxPacket = 1024;

    RtpExt();

    // Names the sender identity of the session with this descriptor number
    // and process id.
    void station(int32_t fdRtp, int32_t pidRtp, uint32_t ssrc, uint32_t addr);
    // Queues a packet from (ssrc, addr) for every attached channel, filters
    // applied; returns how many took it.
    unsigned inject(uint32_t ssrc, uint32_t addr, const std::vector<uint8_t>& octets);
    // Every packet written by an attached channel, oldest first.
    const std::deque<Packet>& sent();
    void clearSent();
    // The channels of the opens still held, in the order of opening.
    std::vector<Channel> channels();

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;
    void opened(OpenFile& file) override;
    void closing(OpenFile& file) override;
    int admitWrite(OpenFile& file, const void* data, size_t length) override;
    void written(OpenFile& file) override;
    void taken(OpenFile& file) override;

private:
    void drain();
    rtp_ext_rx_status identity(const rtp_ext_attach_session_params& session) const;
    unsigned queue(const OpenFile* from, const rtp_ext_rx_status& sender, const std::vector<uint8_t>& octets);

    std::map<const OpenFile*, Channel> channels_;
    std::map<std::pair<int32_t, int32_t>, rtp_ext_rx_status> stations_;
    std::deque<Packet> sent_;
};

// The control-socket commands of the device, all under "rtpext":
//   rtpext inject <ssrc> <a.b.c.d> <hex octets>   a packet from that sender
//   rtpext sent                                   the packets written since
//                                                 the last call, taken
//   rtpext channels                               each open's state
// False when the words are none of them; otherwise true, with the answer's
// lines in `out` and `error` set when it failed.
bool rtpExtCommand(RtpExt& device, const std::vector<std::string>& words, std::ostream& out, std::string& error);
void rtpExtCommandUsage(std::ostream& out);

} // namespace Board::Sim

#endif
