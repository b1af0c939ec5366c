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

namespace {

// The RTP payload type of each TERM::Payload; -1 where it has none.
constexpr int payloadTypes[] = {8, 0, 4, 18, 136, 128, -1, -1, -1, -1, -1, -1, -1, 15};

// SSRC values of sessions whose controller gave none: unpredictable across
// runs, independent of anything else in the process that draws numbers.
uint32_t newSsrc()
{
    static std::mt19937 generator{std::random_device{}()};
    return uint32_t(generator());
}

// The address of a dotted quad, in network order; false for any other text.
} // namespace

RtpFactory& RtpFactory::instance()
{
    static RtpFactory factory;
    return factory;
}

RtpFactory::RtpFactory()
{
    IniFile::File config;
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
    return index < sizeof payloadTypes / sizeof payloadTypes[0] ? payloadTypes[index] : -1;
}

int RtpFactory::translateCodec(TERM::Payload::NamedNumber payload, TERM::Payload::NamedNumber override)
{
    if (override != payload
        && (override == TERM::Payload::ptG711_Alaw || override == TERM::Payload::ptG711_Ulaw))
        return translateCodec(override);
    return translateCodec(payload);
}

bool RtpFactory::dottedQuad(const std::string& text, uint32_t& address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    address = parsed.s_addr;
    return true;
}

rtp_connection_params RtpFactory::sessionRecord(const LGCP::CreateRtpParams& create, TERM::Payload::NamedNumber payload,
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
    session.rx_pt = uint16_t(translateCodec(payload, create.get_rxPayload()));
    session.tx_pt = uint16_t(translateCodec(payload, create.get_txPayload()));
    const auto* vad = rtp.find_vad();
    session.vad = vad && bool(*vad) ? 1 : 0;
    const auto* crate = rtp.find_crate();
    session.crate = crate && crate->getValue() != 0 ? 1 : 0;
    return session;
}

Slot* RtpFactory::INewSlot(const LGCP::CreateParams& params)
{
    const LGCP::CreateRtpParams* create = params.find_rtp();
    if (!create || create->get_codecRTP().radio_isPresent())
        return nullptr;
    const TERM::RtpParams& rtp = create->get_codecRTP();
    PutHeader(std::clog);
    std::clog << "do create rtp: " << Slot::LogText(rtp) << std::endl;

    TERM::Payload::NamedNumber payload = rtp.get_payload();
    if (translateCodec(payload) < 0) {
        PutHeader(std::clog);
        std::clog << "rtp do not created: payload " << Slot::LogText(rtp.get_payload()) << "not found" << std::endl;
        return nullptr;
    }
    const TERM::HostAddress& dhost = rtp.get_dhost();
    const TERM::HostAddress* shost = rtp.find_shost();
    uint32_t dstAddr = 0, srcAddr = 0;
    bool dstValid = dottedQuad(dhost.get_iaddr(), dstAddr);
    if (!dstValid || (shost && !dottedQuad(shost->get_iaddr(), srcAddr))) {
        // inet_addr() would take such a text as 255.255.255.255 and stream
        // to the broadcast address.
        PutHeader(std::clog);
        std::clog << "rtp do not created: address " << Slot::LogText(dstValid ? shost->get_iaddr() : dhost.get_iaddr())
                  << " is not a dotted quad" << std::endl;
        return nullptr;
    }

    Fd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!socket.is_valid()) {
        PutHeader(std::clog);
        std::clog << "rtp do not created: can not create socket [errno=" << std::strerror(errno) << "]" << std::endl;
        return nullptr;
    }
    int on = 1;
    ::setsockopt(socket.lowlevel_fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    uint16_t dstPort = uint16_t(dhost.get_port().getValue());
    uint16_t srcPort = shost ? uint16_t(shost->get_port().getValue()) : dstPort;
    uint16_t rtcpPort = uint16_t(srcPort + 1);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(rtcpPort);
    if (::bind(socket.lowlevel_fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        PutHeader(std::clog);
        std::clog << "rtp do not created: can not bind socket [errno=" << std::strerror(errno) << ", port=" << rtcpPort
                  << "]" << std::endl;
        return nullptr;
    }

    Fd device(Board::open(GetRtpDevName(), O_RDONLY));
    if (!device.is_valid()) {
        PutHeader(std::cerr);
        std::cerr << "device \"" << GetRtpDevName() << "\" open fail: " << std::strerror(errno) << std::endl;
        return nullptr;
    }

    rtp_connection_params session = sessionRecord(*create, payload, dstAddr, srcAddr);
    const auto* ssrc = rtp.find_ssrc();
    session.ssrc = ssrc ? uint32_t(ssrc->getValue()) : newSsrc();

    if (Board::ioctl(device.lowlevel_fd(), RTP_BEGIN_SESSION, &session) == -1) {
        PutHeader(std::cerr);
        std::cerr << "begin session fail !!! " << std::endl;
        return nullptr;
    }
    rtp_channel_info info{-1, -1, -1, 0};
    if (Board::ioctl(device.lowlevel_fd(), RTP_ADD_CHANNEL, &info) == -1) {
        PutHeader(std::cerr);
        std::cerr << "add channel fail !!!" << std::endl;
        return nullptr;
    }

    auto* slot = new RtpSlot(info.tdm, device, session);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = dstAddr;
    peer.sin_port = htons(uint16_t(dstPort + 1));
    slot->startRTPC(socket, peer);

    if (const TERM::RtpEcho* echo = rtp.find_echo(); echo && bool(echo->get_suppressor()))
        slot->echoCancel(bool(echo->get_canceller()));
    return slot;
}

void RtpFactory::IQuery()
{
    g729 = g723 = g711 = g711mcc = universal = 0;
    Fd device(Board::open(GetVoiceDevName(), O_RDONLY));
    if (!device.is_valid()) {
        PutHeader(std::cerr);
        std::cerr << "device \"" << GetVoiceDevName() << "\" open fail: " << std::strerror(errno) << std::endl;
        return;
    }
    for (auto [codec, counter] : {std::pair{VOICE_CODEC_G729, &g729}, {VOICE_CODEC_G723, &g723},
                                  {VOICE_CODEC_G711, &g711}, {VOICE_CODEC_G711MCC, &g711mcc},
                                  {VOICE_CODEC_UNIVERSAL, &universal}}) {
        int32_t id = codec;
        int free = Board::ioctl(device.lowlevel_fd(), VOICE_GET_CAPACITY, &id);
        if (free > 0)
            *counter = uint32_t(free);
    }
}

void RtpFactory::Query(LGCP::Resources& resources)
{
    IQuery();
    resources.set_rtp_g729(int(g729));
    resources.set_rtp_g723(int(g723));
    resources.set_rtp_g711(int(g711));
    resources.set_rtp_g711mcc(int(g711mcc));
    resources.set_universal(int(universal));
}
