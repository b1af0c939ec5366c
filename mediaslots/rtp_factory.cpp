/*
 * Builds RtpSlot objects for RTP creates and reports the voice engine's free channels. INewSlot
 * runs openSession, which checks the payload and addresses, binds the RTCP socket, begins the
 * session on the RTP device and adds a channel. It then hands the socket, the device and the
 * session record to a new RtpSlot. The source-description texts in RtpSlot::identity come from the
 * configuration read when instance() first builds the factory. IQuery refreshes the five capacity
 * counters that Query reports.
 */
#include "mediaslots/rtp_factory.h"

#include "board/device.h"
#include "board/device_paths.h"
#include "board/rtp_driver.h"
#include "board/voice_driver.h"
#include "framework/config/inifile.h"
#include "framework/fd.h"
#include "mediaslots/rtp_slot.h"
#include "platform/paths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <utility>

namespace {

// The RTP payload type of each TERM::Payload; -1 where it has none.
constexpr int payloadTypes[] = {8, 0, 4, 18, 136, 128, -1, -1, -1, -1, -1, -1, -1, 15};

// SSRC values of sessions whose controller gave none: unpredictable across
// runs, independent of anything else in the process that draws numbers.
uint32_t newSsrc()
{
    // Seeded once, on the first call, from std::random_device; every later call draws from the
    // same generator.
    static std::mt19937 generator{std::random_device{}()};
    return uint32_t(generator());
}

// The address of a dotted quad, in network order; false for any other text
// (inet_addr would make such a text 255.255.255.255, the broadcast address).
bool dottedQuad(const std::string& text, uint32_t& address)
{
    in_addr parsed{};
    // inet_pton accepts only the four-part decimal form, so a host name fails and `address` is
    // left untouched.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    address = parsed.s_addr;
    return true;
}

// Fields the create leaves out stay zero from the value-initialisation: packet_factor without
// pfactor, and vad and crate unless they are present and non-zero. Without shost the source
// address is 0 and the source port repeats the destination port, the same rule openSession uses
// for the RTCP port.
rtp_connection_params sessionRecord(const LGCP::CreateRtpParams& create, TERM::Payload::NamedNumber payload,
                                    uint32_t dstAddr, uint32_t srcAddr)
{
    const TERM::RtpParams& rtp = create.get_codecRTP();
    const TERM::HostAddress* shost = rtp.find_shost();
    rtp_connection_params session{};
    session.dst_addr = dstAddr;
    session.dst_port = uint16_t(rtp.get_dhost().get_port().getValue());
    session.src_addr = shost ? srcAddr : 0;
    session.src_port = shost ? uint16_t(shost->get_port().getValue()) : session.dst_port;
    if (const auto* pfactor = rtp.find_pfactor())
        session.packet_factor = uint16_t(pfactor->getValue());
    // Each direction may swap in plain G.711 through the two-argument translateCodec.
    session.rx_pt = uint16_t(RtpFactory::translateCodec(payload, create.get_rxPayload()));
    session.tx_pt = uint16_t(RtpFactory::translateCodec(payload, create.get_txPayload()));
    const auto* vad = rtp.find_vad();
    session.vad = vad && bool(*vad) ? 1 : 0;
    const auto* crate = rtp.find_crate();
    session.crate = crate && crate->getValue() != 0 ? 1 : 0;
    return session;
}

} // namespace

RtpFactory& RtpFactory::instance()
{
    // A function-local static, built on the first call; its constructor reads the configuration
    // and queries the device once.
    static RtpFactory factory;
    return factory;
}

RtpFactory::RtpFactory()
{
    IniFile::File config;
    // Without the file the identity texts keep their defaults, and the capacity query runs either
    // way.
    if (config.Open(Platform::path("/usr/local/etc/server.conf")))
        configure(config["rtcp"]);
    IQuery();
}

const char* RtpFactory::GetName() const
{
    return "RTP";
}

void RtpFactory::PutHeader(std::ostream& os) const
{
    os << "rtp[" << g723 << "," << g729 << "," << g711 << "," << universal << "]: ";
}

void RtpFactory::configure(IniFile::Section& section)
{
    RtpSlot::Identity& texts = RtpSlot::identity();
    for (IniFile::SubSection& block : section) {
        // Every subsection is read in order, so a later subsection that sets a key overrides an
        // earlier one. A key with no values is skipped.
        for (auto [name, text] : {std::pair{"cname", &texts.cname}, {"email", &texts.email}, {"phone", &texts.phone}}) {
            IniFile::Key& key = block[name];
            if (key.GetCount() > 0)
                *text = key.GetStr();
        }
    }
}

int RtpFactory::translateCodec(TERM::Payload::NamedNumber payload)
{
    unsigned index = unsigned(payload);
    // An index outside the table gives -1 instead of reading past it. The table has 14 entries, so
    // an index of 14 or more gives -1.
    return index < sizeof payloadTypes / sizeof payloadTypes[0] ? payloadTypes[index] : -1;
}

int RtpFactory::translateCodec(TERM::Payload::NamedNumber payload, TERM::Payload::NamedNumber override)
{
    // The override wins only when it differs from the payload and is one of the two plain G.711
    // payloads. Any other override, or one equal to the payload, leaves the payload's own number.
    if (override != payload
        && (override == TERM::Payload::ptG711_Alaw || override == TERM::Payload::ptG711_Ulaw))
        return translateCodec(override);
    return translateCodec(payload);
}

bool RtpFactory::openSession(const LGCP::CreateRtpParams& create, const std::string& header, uint32_t (*drawSsrc)(),
                             bool reuseAddress, uint32_t bss, OpenedSession& out)
{
    const TERM::RtpParams& rtp = create.get_codecRTP();
    TERM::Payload::NamedNumber payload = rtp.get_payload();
    // Refused before any socket or device is opened, so nothing needs closing here.
    if (translateCodec(payload) < 0) {
        std::clog << header << "rtp do not created: payload " << Slot::LogText(rtp.get_payload()) << "not found"
                  << std::endl;
        return false;
    }
    const TERM::HostAddress& dhost = rtp.get_dhost();
    const TERM::HostAddress* shost = rtp.find_shost();
    uint32_t dstAddr = 0, srcAddr = 0;
    bool dstValid = dottedQuad(dhost.get_iaddr(), dstAddr);
    // If the destination is valid, the failure must be the source, which then exists; so the log
    // shows shost's text in that case and the destination's otherwise.
    if (!dstValid || (shost && !dottedQuad(shost->get_iaddr(), srcAddr))) {
        std::clog << header << "rtp do not created: address "
                  << Slot::LogText(dstValid ? shost->get_iaddr() : dhost.get_iaddr()) << " is not a dotted quad"
                  << std::endl;
        return false;
    }

    Fd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!socket.is_valid()) {
        std::clog << header << "rtp do not created: can not create socket [errno=" << std::strerror(errno) << "]"
                  << std::endl;
        return false;
    }
    // Lets the RTCP port be bound again soon after an earlier session on it closed; a failure of
    // setsockopt is ignored.
    if (reuseAddress) {
        int on = 1;
        ::setsockopt(socket.lowlevel_fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    uint16_t dstPort = uint16_t(dhost.get_port().getValue());
    uint16_t srcPort = shost ? uint16_t(shost->get_port().getValue()) : dstPort;
    // RTCP sits on the RTP port plus one: a local RTP port of 5004 binds 5005.
    uint16_t rtcpPort = uint16_t(srcPort + 1);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Bound on every local interface; the source address only goes to the driver.
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(rtcpPort);
    if (::bind(socket.lowlevel_fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::clog << header << "rtp do not created: can not bind socket [errno=" << std::strerror(errno)
                  << ", port=" << rtcpPort << "]" << std::endl;
        return false;
    }

    Fd device(Board::open(GetRtpDevName(), O_RDONLY));
    if (!device.is_valid()) {
        std::cerr << header << "device \"" << GetRtpDevName() << "\" open fail: " << std::strerror(errno) << std::endl;
        return false;
    }

    rtp_connection_params session = sessionRecord(create, payload, dstAddr, srcAddr);
    const auto* ssrc = rtp.find_ssrc();
    // A create's SSRC is used as given; otherwise the caller's drawSsrc supplies one, which
    // INewSlot sets to newSsrc.
    session.ssrc = ssrc ? uint32_t(ssrc->getValue()) : drawSsrc();
    if (Board::ioctl(device.lowlevel_fd(), RTP_BEGIN_SESSION, &session) == -1) {
        std::cerr << header << "begin session fail !!! " << std::endl;
        return false;
    }
    // The record goes to the driver by pointer and is stored in out after the call. Whatever the
    // driver writes back therefore travels to the slot, including the tdm field that INewSlot
    // uses.
    rtp_channel_info channel{-1, -1, -1, bss};
    if (Board::ioctl(device.lowlevel_fd(), RTP_ADD_CHANNEL, &channel) == -1) {
        std::cerr << header << "add channel fail !!!" << std::endl;
        return false;
    }

    // The descriptors move into out only after every step has succeeded, so a failed call leaves
    // out as it was.
    out.socket = std::move(socket);
    out.device = std::move(device);
    out.params = session;
    out.channel = channel;
    out.peer = sockaddr_in{};
    out.peer.sin_family = AF_INET;
    out.peer.sin_addr.s_addr = dstAddr;
    // The far end's RTCP port follows the same plus-one rule as the local bind: 5004 gives 5005.
    out.peer.sin_port = htons(uint16_t(dstPort + 1));
    return true;
}

Slot* RtpFactory::INewSlot(const LGCP::CreateParams& params)
{
    const LGCP::CreateRtpParams* create = params.find_rtp();
    // Returning null leaves creates that are not RTP, or that ask for radio, to other factories.
    if (!create || create->get_codecRTP().radio_isPresent())
        return nullptr;
    const TERM::RtpParams& rtp = create->get_codecRTP();
    std::ostringstream header;
    PutHeader(header);
    std::clog << header.str() << "do create rtp: " << Slot::LogText(rtp) << std::endl;

    OpenedSession opened;
    // This factory asks for address reuse and passes 0 as bss.
    if (!openSession(*create, header.str(), newSsrc, true, 0, opened))
        return nullptr;
    // The slot takes the device descriptor that carries the session. The socket is handed over
    // separately, so the slot can send its SDES at once.
    auto* slot = new RtpSlot(opened.channel.tdm, opened.device, opened.params);
    slot->startRTPC(opened.socket, opened.peer);
    // The canceller flag is passed to echoCancel only when the create asks for a suppressor.
    if (const TERM::RtpEcho* echo = rtp.find_echo(); echo && bool(echo->get_suppressor()))
        slot->echoCancel(bool(echo->get_canceller()));
    return slot;
}

void RtpFactory::askCapacity(const std::string& header, uint32_t& g729, uint32_t& g723, uint32_t& g711,
                             uint32_t& g711mcc, uint32_t& universal)
{
    Fd device(Board::open(GetVoiceDevName(), O_RDONLY));
    if (!device.is_valid()) {
        std::cerr << header << "device \"" << GetVoiceDevName() << "\" open fail: " << std::strerror(errno)
                  << std::endl;
        return;
    }
    // Each codec is asked separately, and the answer is the ioctl's return value. A zero or
    // negative answer leaves the counter as it was.
    for (auto [codec, counter] : {std::pair{VOICE_CODEC_G729, &g729}, {VOICE_CODEC_G723, &g723},
                                  {VOICE_CODEC_G711, &g711}, {VOICE_CODEC_G711MCC, &g711mcc},
                                  {VOICE_CODEC_UNIVERSAL, &universal}}) {
        int32_t id = codec;
        int free = Board::ioctl(device.lowlevel_fd(), VOICE_GET_CAPACITY, &id);
        if (free > 0)
            *counter = uint32_t(free);
    }
}

void RtpFactory::IQuery()
{
    // Zeroing first means that a device that cannot be opened, or a codec with no positive answer,
    // reports 0 rather than an older count.
    g729 = g723 = g711 = g711mcc = universal = 0;
    std::ostringstream header;
    PutHeader(header);
    askCapacity(header.str(), g729, g723, g711, g711mcc, universal);
}

void RtpFactory::Query(LGCP::Resources& resources)
{
    // Every report asks the device afresh instead of using the counts from construction.
    IQuery();
    resources.set_rtp_g729(int(g729));
    resources.set_rtp_g723(int(g723));
    resources.set_rtp_g711(int(g711));
    resources.set_rtp_g711mcc(int(g711mcc));
    resources.set_universal(int(universal));
}
