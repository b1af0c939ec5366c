#include "radio/radio_rtp_factory.h"

#include "board/device.h"
#include "board/device_paths.h"
#include "board/rtp_driver.h"
#include "board/rtp_ext_driver.h"
#include "board/voice_driver.h"
#include "framework/fd.h"
#include "mediaslots/rtp_factory.h"
#include "radio/radio_rtp_slot.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <random>

namespace {

// SSRC values of sessions whose controller gave none: from the kernel's
// seeded source, so that two gateways never start the same sequence.
uint32_t newSsrc()
{
    uint32_t value;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == ssize_t(sizeof value))
        return value;
    static std::mt19937 generator{std::random_device{}()};
    return uint32_t(generator());
}

// The address of a dotted quad, in network order; false for any other text
// (inet_addr would make such a text 255.255.255.255, the broadcast address).
} // namespace

RtpZURKFactory& RtpZURKFactory::instance()
{
    static RtpZURKFactory factory;
    return factory;
}

RtpZURKFactory::RtpZURKFactory()
{
    IQuery();
}

const char* RtpZURKFactory::GetName() const
{
    return "RTP Ext ZURK";
}

void RtpZURKFactory::PutHeader(std::ostream& os) const
{
    os << "rtp ext ZURK[" << g723 << "," << g729 << "," << g711 << "," << universal << "]: ";
}

Slot* RtpZURKFactory::INewSlot(const LGCP::CreateParams& params)
{
    const LGCP::CreateRtpParams* create = params.find_rtp();
    if (!create)
        return nullptr;
    const TERM::RtpParams& rtp = create->get_codecRTP();
    const TERM::RtpRadioRequest* radio = rtp.find_radio();
    const TERM::ZurkRadioStatus* status = radio ? radio->get_status().find_zurk() : nullptr;
    if (!status)
        return nullptr;
    PutHeader(std::clog);
    std::clog << "do create rtp ext ZURK: " << Slot::LogText(rtp) << std::endl;

    TERM::Payload::NamedNumber payload = rtp.get_payload();
    if (RtpFactory::translateCodec(payload) < 0) {
        PutHeader(std::clog);
        std::clog << "rtp do not created: payload " << Slot::LogText(rtp.get_payload()) << "not found" << std::endl;
        return nullptr;
    }
    const TERM::HostAddress& dhost = rtp.get_dhost();
    const TERM::HostAddress* shost = rtp.find_shost();
    uint32_t dstAddr = 0, srcAddr = 0;
    bool dstValid = RtpFactory::dottedQuad(dhost.get_iaddr(), dstAddr);
    if (!dstValid || (shost && !RtpFactory::dottedQuad(shost->get_iaddr(), srcAddr))) {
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

    rtp_connection_params session = RtpFactory::sessionRecord(*create, payload, dstAddr, srcAddr);
    const auto* ssrc = rtp.find_ssrc();
    session.ssrc = ssrc ? uint32_t(ssrc->getValue()) : newSsrc();

    if (Board::ioctl(device.lowlevel_fd(), RTP_BEGIN_SESSION, &session) == -1) {
        PutHeader(std::cerr);
        std::cerr << "begin session fail !!! " << std::endl;
        return nullptr;
    }
    const auto* bss = radio->find_bss_enable();
    rtp_channel_info info{-1, -1, -1, bss && bool(*bss) ? 1u : 0u};
    if (Board::ioctl(device.lowlevel_fd(), RTP_ADD_CHANNEL, &info) == -1) {
        PutHeader(std::cerr);
        std::cerr << "add channel fail !!!" << std::endl;
        return nullptr;
    }

    RtpZURKRadioGWSlot* slot;
    const TERM::RtpE2M* e2m = rtp.find_rtp_e2m();
    const auto* mode = e2m ? e2m->find_mode() : nullptr;
    if (const TERM::RtpExtDescription* other = mode ? mode->find_only_rtp() : nullptr) {
        rtp_attach_session_params attach{};
        attach.fd_rtp = int32_t(other->get_fd().getValue());
        attach.pid_rtp = int32_t(other->get_pid().getValue());
        slot = new RtpZURKRadioGWSlot(info.tdm, device, session, attach);
    } else {
        rtp_ext_init_params init{};
        init.etype = rtp_ext_gateway_etype;
        // The slot puts its own session descriptor into the record.
        rtp_ext_attach_session_params attach{};
        attach.fd_rtp = device.lowlevel_fd();
        attach.pid_rtp = int32_t(::getpid());
        slot = new RtpZURKRadioGWSlot(info.tdm, device, session, attach, init, true);
    }
    slot->SetRadioStatus(*status);

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = dstAddr;
    peer.sin_port = htons(uint16_t(dstPort + 1));
    slot->startRTPC(socket, peer);

    if (const TERM::RtpEcho* echo = rtp.find_echo(); echo && bool(echo->get_suppressor()))
        slot->echoCancel(bool(echo->get_canceller()));
    const auto* rxDelay = radio->find_rx_delay();
    const auto* txDelay = radio->find_tx_delay();
    if (rxDelay || txDelay)
        slot->configureDelays(rxDelay ? unsigned(rxDelay->getValue()) : 0, txDelay ? unsigned(txDelay->getValue()) : 0);
    if (bss)
        slot->enableBSS(bool(*bss));
    if (const auto* ng = radio->find_ng_enable())
        slot->enableNG(bool(*ng));
    return slot;
}

void RtpZURKFactory::IQuery()
{
    g729 = g723 = g711 = 0;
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

void RtpZURKFactory::Query(LGCP::Resources& resources)
{
    IQuery();
    resources.set_rtp_g729(int(g729));
    resources.set_rtp_g723(int(g723));
    resources.set_rtp_g711(int(g711));
    resources.set_rtp_g711mcc(int(g711mcc));
    resources.set_universal(int(universal));
}
