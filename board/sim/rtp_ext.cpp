/*
 * Simulates a shared radio network across the opens of the device: each open has a Channel in
 * channels_, created by opened() and erased by closing(), and serve() moves it through init,
 * attach, detach and filter settings. Writes pass admitWrite(), then drain() takes every file's
 * written frames, captures them in sent_, and queue() fans each one out to every other attached
 * channel, appending the sender to that channel's pending list. taken() pops pending as reads
 * consume packets, so RX_STATUS always describes the next read. The public inspectors drain first,
 * so they see writes not yet processed, and rtpExtCommand() exposes inject, sent and channels as
 * text commands.
 */
#include "board/sim/rtp_ext.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace Board::Sim {

RtpExt::RtpExt()
    : Device("/dev/rtp_ext",
             {
                 {RTP_EXT_INIT, "RTP_EXT_INIT", Argument::Record, "etype:u16"},
                 {RTP_EXT_ATTACH, "RTP_EXT_ATTACH", Argument::Record, "fd_rtp:i32 pid_rtp:i32"},
                 {RTP_EXT_DETACH, "RTP_EXT_DETACH", Argument::None, ""},
                 {RTP_EXT_RX_STATUS, "RTP_EXT_RX_STATUS", Argument::Record, "ssrc:u32 addr:x4 -:u32"},
                 {RTP_EXT_SET_FILTER, "RTP_EXT_SET_FILTER", Argument::Record, "addr:x4 -:u32"},
                 {RTP_EXT_CLEAR_FILTER, "RTP_EXT_CLEAR_FILTER", Argument::None, ""},
             })
{
}

void RtpExt::reset()
{
    // Open files keep their entries but return to the power-on state; stations and captured
    // packets are forgotten.
    for (auto& [file, channel] : channels_)
        channel = Channel{};
    stations_.clear();
    sent_.clear();
}

void RtpExt::opened(OpenFile& file) { channels_[&file] = Channel{}; }

void RtpExt::closing(OpenFile& file) { channels_.erase(&file); }

void RtpExt::station(int32_t fdRtp, int32_t pidRtp, uint32_t ssrc, uint32_t addr)
{
    stations_[{fdRtp, pidRtp}] = rtp_ext_rx_status{ssrc, addr, 0};
}

rtp_ext_rx_status RtpExt::identity(const rtp_ext_attach_session_params& session) const
{
    auto found = stations_.find({session.fd_rtp, session.pid_rtp});
    if (found != stations_.end())
        return found->second;
    uint32_t n = static_cast<uint32_t>(session.fd_rtp);
    return rtp_ext_rx_status{0x1000 + n, htonl(0x0A000001 + n), 0};
}

int RtpExt::serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long)
{
    // operator[] gives a fresh Channel to a file that opened() never saw.
    Channel& channel = channels_[&file];
    switch (request.number) {
    case RTP_EXT_INIT:
        // INIT may repeat; it refreshes etype without touching the attachment or the filter.
        channel.inited = true;
        channel.etype = static_cast<rtp_ext_init_params*>(record)->etype;
        return 0;
    case RTP_EXT_ATTACH:
        // To change sessions, a channel must detach before attaching again.
        if (!channel.inited || channel.attached)
            return -EINVAL;
        channel.session = *static_cast<rtp_ext_attach_session_params*>(record);
        channel.attached = true;
        return 0;
    case RTP_EXT_DETACH:
        if (!channel.attached)
            return -EINVAL;
        channel.attached = false;
        channel.session = {};
        return 0;
    case RTP_EXT_RX_STATUS: {
        // Draining first puts packets written but not yet fanned out into pending; the status only
        // peeks, and taken() does the pop.
        drain();
        auto* status = static_cast<rtp_ext_rx_status*>(record);
        *status = channel.pending.empty() ? rtp_ext_rx_status{} : channel.pending.front();
        return 0;
    }
    case RTP_EXT_SET_FILTER:
        if (!channel.inited)
            return -EINVAL;
        channel.filtered = true;
        channel.filter = static_cast<rtp_ext_filter_params*>(record)->addr;
        return 0;
    case RTP_EXT_CLEAR_FILTER:
        if (!channel.inited)
            return -EINVAL;
        channel.filtered = false;
        channel.filter = 0;
        return 0;
    }
    return -ENOTTY;
}

int RtpExt::admitWrite(OpenFile& file, const void*, size_t length)
{
    // Writes need an initialised channel; the length must be 1 to MaxPacket octets.
    if (!channels_[&file].inited)
        return -EBADFD;
    if (length == 0 || length > MaxPacket)
        return -EINVAL;
    return 0;
}

// Each write is fanned out at once, so readers see it without waiting for an inspector call.
void RtpExt::written(OpenFile&) { drain(); }

void RtpExt::taken(OpenFile& file)
{
    auto found = channels_.find(&file);
    if (found != channels_.end() && !found->second.pending.empty())
        found->second.pending.pop_front();
}

// Takes what the gateway wrote on every channel, in the order of the
// channels: within one channel the order of its writes holds.
void RtpExt::drain()
{
    std::vector<uint8_t> frame;
    for (const auto& file : files()) {
        while (file->receive(frame)) {
            auto found = channels_.find(file.get());
            // Frames from unknown or unattached files are discarded and never captured.
            if (found == channels_.end() || !found->second.attached)
                continue; // an initialised channel without a session reaches nobody
            rtp_ext_rx_status sender = identity(found->second.session);
            sent_.push_back(Packet{sender.ssrc, sender.addr, frame});
            // At most KeptPackets are captured; the 4097th drops the oldest.
            if (sent_.size() > KeptPackets)
                sent_.pop_front();
            queue(file.get(), sender, frame);
        }
    }
    // What the closed files wrote is taken: forget them, so that neither the
    // read-outs nor the deliveries see a channel the gateway let go of.
    reap();
}

unsigned RtpExt::queue(const OpenFile* from, const rtp_ext_rx_status& sender, const std::vector<uint8_t>& octets)
{
    unsigned took = 0;
    for (const auto& file : files()) {
        // The writer does not hear itself; inject() passes nullptr, so every attached channel is
        // considered.
        if (file.get() == from)
            continue;
        auto found = channels_.find(file.get());
        if (found == channels_.end() || !found->second.attached)
            continue;
        Channel& channel = found->second;
        // Both addresses are in network byte order; a mismatch is counted and not delivered.
        if (channel.filtered && channel.filter != sender.addr) {
            ++channel.filteredOut;
            continue;
        }
        // pending grows only when deliver() accepts, so it stays in step with the packets a read
        // can return.
        if (deliver(*file, octets.data(), octets.size())) {
            channel.pending.push_back(sender);
            ++took;
        }
    }
    return took;
}

unsigned RtpExt::inject(uint32_t ssrc, uint32_t addr, const std::vector<uint8_t>& octets)
{
    // Earlier writes are queued ahead of the injected packet; an empty or oversized one reaches
    // nobody and returns 0.
    drain();
    if (octets.empty() || octets.size() > MaxPacket)
        return 0;
    return queue(nullptr, rtp_ext_rx_status{ssrc, addr, 0}, octets);
}

const std::deque<RtpExt::Packet>& RtpExt::sent()
{
    drain();
    return sent_;
}

void RtpExt::clearSent()
{
    // Draining first means earlier writes are captured and then cleared, instead of showing up
    // after the clear.
    drain();
    sent_.clear();
}

std::vector<RtpExt::Channel> RtpExt::channels()
{
    drain();
    std::vector<Channel> out;
    // Walking files() rather than channels_ (ordered by pointer) gives the order of opening.
    for (const auto& file : files()) {
        auto found = channels_.find(file.get());
        if (found != channels_.end())
            out.push_back(found->second);
    }
    return out;
}

namespace {

std::string dotted(uint32_t addr)
{
    // addr is already in network byte order, so it goes straight into in_addr; if inet_ntop fails
    // the text stays empty.
    in_addr a{addr};
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

} // namespace

void rtpExtCommandUsage(std::ostream& out)
{
    out << "rtpext inject <ssrc> <a.b.c.d> <hex octets>\n"
        << "rtpext sent\n"
        << "rtpext channels\n";
}

bool rtpExtCommand(RtpExt& device, const std::vector<std::string>& words, std::ostream& out, std::string& error)
{
    if (words.empty() || words[0] != "rtpext")
        return false;
    // A missing subcommand becomes an empty string and falls through to the usage error.
    const std::string what = words.size() > 1 ? words[1] : "";
    if (what == "inject" && words.size() == 5) {
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hex and leading-0 octal; end catches trailing junk, and
        // values above 32 bits are refused.
        unsigned long long ssrc = std::strtoull(words[2].c_str(), &end, 0);
        in_addr addr{};
        const std::string& hex = words[4];
        if (words[2].empty() || *end != '\0' || ssrc > 0xFFFFFFFFull)
            error = "an ssrc is a number of 32 bits";
        else if (inet_pton(AF_INET, words[3].c_str(), &addr) != 1)
            error = "an address is a.b.c.d";
        else if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2 * RtpExt::MaxPacket
                 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            error = "a packet is 1 to 1024 pairs of hex digits";
        // The command was recognised, so the answer is true even though it failed.
        if (!error.empty())
            return true;
        std::vector<uint8_t> octets;
        // Each pair of digits is one octet, e.g. "0aFF" gives 0x0A, 0xFF.
        for (size_t i = 0; i < hex.size(); i += 2)
            octets.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        // Prints how many channels queued the packet.
        out << "reached " << device.inject(static_cast<uint32_t>(ssrc), addr.s_addr, octets) << '\n';
    } else if (what == "sent" && words.size() == 2) {
        for (const RtpExt::Packet& packet : device.sent()) {
            char head[64];
            std::snprintf(head, sizeof head, "ssrc=0x%08X addr=", static_cast<unsigned>(packet.ssrc));
            out << head << dotted(packet.addr) << ' ';
            for (uint8_t octet : packet.octets) {
                char two[3];
                std::snprintf(two, sizeof two, "%02X", octet);
                out << two;
            }
            out << '\n';
        }
        // Listing clears the capture, so each call shows only what was written since the previous
        // one.
        device.clearSent();
    } else if (what == "channels" && words.size() == 2) {
        for (const RtpExt::Channel& channel : device.channels()) {
            out << "inited=" << (channel.inited ? "yes" : "no") << " etype=" << channel.etype
                << " attached=" << (channel.attached ? "yes" : "no");
            if (channel.attached)
                out << " fd_rtp=" << channel.session.fd_rtp << " pid_rtp=" << channel.session.pid_rtp;
            out << " filter=" << (channel.filtered ? dotted(channel.filter) : "none")
                << " filtered_out=" << channel.filteredOut << " pending=" << channel.pending.size() << '\n';
        }
    } else {
        error = "usage: rtpext inject <ssrc> <a.b.c.d> <hex octets> | rtpext sent | rtpext channels";
    }
    return true;
}

} // namespace Board::Sim
