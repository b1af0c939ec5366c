// The controller's commands against the media and radio slot kinds, in any
// order and with any parameters: creates of RTP, radio RTP, multi-channel
// controller, voice player and recorder, mixer input and output slots (with
// good and bad parameters), fixed-channel partners to connect them to
// (trunk, map, echo, external), connects, disconnects, activates,
// deactivates, ioctls, user data, queries and destroys, through the command
// server to the slot table on the simulated board. Between them the loop
// clock moves by script-chosen amounts (RTCP, radio status and connect
// timers fire), the engines report events and packets, the voice peers send
// and go away, mixer units vanish, and driver requests, reads, writes and
// opens fail on demand.
//
// Whatever the script, nothing may crash or leak, and after every command:
// the connection graph is consistent (see fuzzsupport::checkGraph), the
// voice factory and the mixer units list only slots of the table. At the end
// the controller is lost: every slot must be gone, with every device file
// and socket it held closed.
//
// The voice slots' TCP peers are loopback only: a listener the target holds
// (its connections accepted and kept until the script lets them go or the
// input ends) and a bound port that listens nowhere (connects are refused at
// once). The slow slot kinds that start programs (T.38 soft, modems) are
// left out.
//
// Script: four octets per command, [kind, slot, a, b]; slot numbers 0..7 so
// that commands meet the same slots often. Kind 21 with the slot octet's
// high bit moves the clock, kind 20 with it is an event of the board or the
// peers (bit 3 of the slot octet: a driver fault).

#include "asn1/coder_env.h"
#include "board/dsproc_receiver.h"
#include "board/hwmux.h"
#include "board/sim/board.h"
#include "board/sim/mcc.h"
#include "board/sim/mixer.h"
#include "board/sim/rtp_engine.h"
#include "board/sim/rtp_ext.h"
#include "board/sim/tone_engine.h"
#include "board/sim/voice_codecs.h"
#include "board/tonec_receiver.h"
#include "core/ctrl_server.h"
#include "framework/fd.h"
#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "fuzz/core/gateway_support.h"
#include "mediaslots/mcc_slot.h"
#include "mediaslots/mixer_factory.h"
#include "mediaslots/mixer_slot.h"
#include "mediaslots/rtp_factory.h"
#include "mediaslots/rtp_slot.h"
#include "mediaslots/voice_factory.h"
#include "mediaslots/voice_player.h"
#include "mediaslots/voice_recorder.h"
#include "platform/paths.h"
#include "radio/radio_rtp_factory.h"
#include "radio/radio_rtp_slot.h"
#include "slots/echo_slot.h"
#include "slots/ext_slot.h"
#include "slots/map_slot.h"
#include "slots/slots.h"
#include "slots/trunk_slot.h"
#include "tests/core/pair_link.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::PairLink;
using Payload = TERM::Payload;
namespace Sim = Board::Sim;

// A loopback socket of the target's own: a TCP listener, or a TCP socket
// bound without listening (a port where connects are refused).
struct LoopbackPort {
    explicit LoopbackPort(bool listening) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && ::listen(fd.lowlevel_fd(), 64) != 0))
            std::abort();
        socklen_t length = sizeof address;
        ::getsockname(fd.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    Fd fd;
    unsigned port = 0;
};

// The number of descriptors the process has open.
size_t openDescriptors()
{
    size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

struct Gateway {
    Gateway()
    {
        fuzzsupport::quietGateway();
        // For looking into a finding: the gateway's log lines on stderr.
        if (std::getenv("MEDIA_COMMANDS_LOG")) {
            std::cerr.clear();
            std::clog.clear();
        }
        std::signal(SIGPIPE, SIG_IGN);
        // The phrase files live under a path root of the process's own,
        // removed at exit; a process killed before (fork mode ends its
        // workers so) leaves its folder for the next one to remove.
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        const std::string prefix = "kelvord-media-commands-";
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(temp, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && ::kill(pid_t(std::atol(name.c_str() + prefix.size())), 0) != 0 &&
                errno == ESRCH)
                std::filesystem::remove_all(entry.path(), ignored);
        }
        root = (temp / (prefix + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(root + "/usr/local/voice");
        std::ofstream(root + "/usr/local/voice/hello") << std::string(3000, '\x55');
        std::ofstream(root + "/usr/local/voice/empty");
        Platform::setRoot(root);
        std::atexit([] { std::error_code ignored; std::filesystem::remove_all(Platform::root(), ignored); });

        Sim::board().hal().powerOn();
        HwMux::instance();
        Hardware::TonecReceiverService::instance().init();
        Hardware::DSProcReceiverService::instance().init();
        trunk = std::make_unique<TrunkFactory>(0, 0);
        map = std::make_unique<MapFactory>();
        echo = std::make_unique<EchoFactory>();
        echo->MarkPresent(1);
        ext = std::make_unique<ExtFactory>();
        mcc = std::make_unique<MccFactory>();
        voice = std::make_unique<VoiceFactory>();
        mixers = std::make_unique<Mixer::MixerFactory>();
        rtp = std::make_unique<RtpFactory>();
        radio = std::make_unique<RtpZURKFactory>();
        server.Bind(&Slots::instance());
        link = new PairLink;
        server.Activate(link);

        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        udp = Fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::bind(udp.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(udp.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), &length);
        udpPort = ntohs(address.sin_port);
    }

    // Takes the connections the listener has and keeps them to the end of
    // the input; drops what came in on the UDP port.
    void serve()
    {
        for (;;) {
            Fd connection(::accept4(listener.fd.lowlevel_fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!connection.is_valid())
                break;
            accepted.push_back(std::move(connection));
        }
        char buffer[2048];
        while (::recv(udp.lowlevel_fd(), buffer, sizeof buffer, 0) > 0) {
        }
    }

    std::string root;
    Mux::ManualClock clock;
    std::unique_ptr<TrunkFactory> trunk;
    std::unique_ptr<MapFactory> map;
    std::unique_ptr<EchoFactory> echo;
    std::unique_ptr<ExtFactory> ext;
    std::unique_ptr<MccFactory> mcc;
    std::unique_ptr<VoiceFactory> voice;
    std::unique_ptr<Mixer::MixerFactory> mixers;
    std::unique_ptr<RtpFactory> rtp;
    std::unique_ptr<RtpZURKFactory> radio;
    CtrlSrv::Server server;
    PairLink* link = nullptr;
    LoopbackPort listener{true};
    LoopbackPort refusing{false};
    Fd udp;
    unsigned udpPort = 0;
    std::vector<Fd> accepted;
};

Gateway& gateway()
{
    static Gateway* instance = new Gateway;  // lives to the end, as the daemon's services do
    return *instance;
}

// A peer address: mostly the target's own loopback ports, now and then a
// text that is no dotted quad or a port out of the way.
void host(TERM::HostAddress& h, uint8_t v, unsigned listening)
{
    static const char* const bad[] = {"gateway.example", "127.0.0.1.5", "", "256.0.0.1"};
    const Gateway& g = gateway();
    switch (v & 7) {
    case 0:
    case 1:
    case 2:
        h.set_iaddr() = "127.0.0.1";
        h.set_port(int(listening));
        break;
    case 3:
        h.set_iaddr() = "127.0.0.1";
        h.set_port(int(g.refusing.port));
        break;
    case 4:
        h.set_iaddr() = "127.0.0.1";
        h.set_port(v & 0x80 ? 65535 : 0);
        break;
    default:
        h.set_iaddr() = bad[(v >> 3) & 3];
        h.set_port(int(listening));
        break;
    }
}

void rtpCreate(LGCP::CreateRtpParams& p, uint8_t a, uint8_t b, bool radio)
{
    const Gateway& g = gateway();
    TERM::RtpParams& r = p.set_codecRTP();
    static const Payload::NamedNumber payloads[] = {Payload::ptG729, Payload::ptG711_Alaw, Payload::ptG711_Ulaw,
                                                    Payload::ptG723, Payload::ptG711mcc_Alaw, Payload::reserv_2,
                                                    Payload::ptT38_UDP_TL, Payload::ptG728};
    r.set_payload(payloads[(a & 0x80) ? a & 7 : 0]);
    // The far end's RTP port: its RTCP port (one above) is the UDP socket
    // the target holds.
    host(r.set_dhost(), b, g.udpPort - 1);
    if (!(b & 0x40)) {
        r.set_shost().set_iaddr() = (b & 0x20) ? "localhost" : "127.0.0.1";
        // 65535 gives any free port; a fixed one collides between slots.
        r.set_shost().set_port((a & 0x10) ? 41000 + (a & 6) : 65535);
    }
    if (a & 0x01)
        r.set_ssrc(0x12345678u + (b & 3));
    if (a & 0x02)
        r.set_vad(b & 1);
    if (a & 0x04) {
        r.set_echo().set_canceller(b & 2);
        r.set_echo().set_suppressor(b & 4);
    }
    if (a & 0x08) {
        r.set_jitter().set_start(int(b) - 20);
        r.set_jitter().set_max(int(b & 0x3F));
        r.set_pfactor(int(b & 7) - 1);
    }
    p.set_txPayload(payloads[(a >> 5) & 3]);
    p.set_rxPayload(payloads[(a >> 4) & 3]);
    if (!radio)
        return;
    TERM::RtpRadioRequest& request = r.set_radio();
    if (b & 0x08) {
        request.set_status().select_ed_137();
    } else {
        TERM::ZurkRadioStatus& status = request.set_status().select_zurk();
        status.set_flags().set_prio(b & 7);
        status.set_flags().set_ptt(b & 0x10);
        status.set_freq().set_channel(int(a & 15));
        status.set_freq().set_frequency() = "145.5";
        status.set_standby_group(b);
    }
    if (a & 0x40)
        request.set_rx_delay(int(b) - 8);
    if (a & 0x20)
        request.set_bss_enable(b & 1);
    if (a & 0x80)
        request.set_ng_enable(b & 2);
    if (b & 0x04) {
        TERM::RtpE2M& e2m = r.set_rtp_e2m();
        e2m.set_slot(b & 7);
        e2m.set_channel(a & 3);
        if (b & 0x02) {
            TERM::RtpExtDescription& other = e2m.set_mode().select_only_rtp();
            other.set_fd(int(a & 15));
            other.set_pid(4242);
        } else {
            e2m.set_mode().select_both_rtp_and_rtp_ext();
        }
    }
}

// The shared DSP ioctls, and those of the RTP and radio slots: codec
// changes (a session restart), packet detection, the radio modifier.
void ioctl(LGCP::IoctlParams& p, uint8_t a, uint8_t b)
{
    if (a & 1) {
        fuzzsupport::dspIoctl(p, a >> 1, b);
        return;
    }
    switch ((a >> 1) % 6) {
    case 0:
        p.select_encoder_mode(LGCP::CodecMode::NamedNumber(b % 3));
        break;
    case 1:
        p.select_decoder_mode(LGCP::CodecMode::NamedNumber(b % 3));
        break;
    case 2:
        p.select_pd_enable().set_timeout(int(b) - 1);
        break;
    case 3:
        p.select_pd_disable();
        break;
    case 4:
        p.select_vad_disable();
        break;
    default: {
        TERM::RadioModifier& modifier = p.select_rtpExt();
        if (b & 0x80) {
            modifier.select_ed_137();
            break;
        }
        TERM::ZurkRadioModifier& zurk = modifier.select_zurk();
        zurk.set_addr().set_session_addr() = (b & 0x40) ? "no address" : "127.0.0.1";
        zurk.set_addr().set_session_ssrc(b & 3);
        TERM::RadioFlags& flags = zurk.set_params().select_gw_set_ptt().set_flags();
        flags.set_prio(b & 7);
        flags.set_ptt(b & 8);
        break;
    }
    }
}

LGCP::Message command(const uint8_t* op, unsigned seq)
{
    const Gateway& g = gateway();
    const uint8_t kind = op[0] % 22, slot = op[1] & 7, a = op[2], b = op[3];
    LGCP::Message message;
    message.set_seq(seq);
    message.set_slot(slot);
    LGCP::Command& c = message.set_pdu().select_command();
    switch (kind) {
    case 0:
        rtpCreate(c.select_create().select_rtp(), a, b, false);
        break;
    case 1:
        rtpCreate(c.select_create().select_rtp(), a, b, true);
        break;
    case 2: {
        LGCP::MccParams& p = c.select_create().select_mcc();
        p.set_type(LGCP::MccType::NamedNumber(a % 3));
        p.set_mode(LGCP::MccMode::NamedNumber(b & 1));
        break;
    }
    case 3:
        host(c.select_create().select_voice().select_record(), a, g.listener.port);
        break;
    case 4: {
        LGCP::PlayerParams_network& p = c.select_create().select_voice().select_player().select_network();
        host(p.set_host(), a, g.listener.port);
        p.set_id(int(b) - 1);
        break;
    }
    case 5: {
        static const char* const names[] = {"hello", "empty", "missing", "../hello", "", "hello/", ".", "a\nb"};
        LGCP::PlayerParams_file& p = c.select_create().select_voice().select_player().select_file();
        for (int i = 0; i < (a & 3); ++i)
            p.set_name().push_back(ASN1::IA5String(names[(a >> (2 + i)) & 7]));
        p.set_repeat(int(b) - 2);
        break;
    }
    case 6:
        fuzzsupport::mixerInParams(c.select_create().select_mixerIn(), a, b);
        break;
    case 7:
        fuzzsupport::mixerOutParams(c.select_create().select_mixerOut(), a, b);
        break;
    case 8: {
        LGCP::TrunkParams& p = c.select_create().select_trunk();
        p.set_trunk(a % 2);
        p.set_timeslot(b % 34);
        break;
    }
    case 9:
        fuzzsupport::mapParams(c.select_create().select_map(), a, b);
        break;
    case 10: {
        LGCP::EchoParams& p = c.select_create().select_echo();
        p.set_bus(a % 18);
        p.set_channel(b);
        break;
    }
    case 11: {
        LGCP::ExtParams& p = c.select_create().select_ext();
        p.set_transmitter(60 + a % 8);
        p.set_receiver(70 + b % 8);
        break;
    }
    case 12:
    case 13:
        c.select_connect(a & 7);
        break;
    case 14:
        c.select_disconnect();
        break;
    case 15:
        c.select_activate().select_empty();
        break;
    case 16:
        c.select_deactivate();
        break;
    case 17:
    case 18:
        ioctl(c.select_ioctl(), a, b);
        break;
    case 19:
        c.select_userData() = std::vector<char>(size_t(a) * 4 % 1100, char(b));
        break;
    case 20:
        c.select_query();
        break;
    default:
        c.select_destroy();
        break;
    }
    return message;
}

// The clock moves by a script-chosen amount, from a millisecond to about a
// minute, and the loop runs what fell due.
bool clockStep(const uint8_t* op)
{
    if (op[0] % 22 != 21 || !(op[1] & 0x80))
        return false;
    gateway().clock.advance((1 + op[2]) * (long long)(op[3] % 4 == 3 ? 250 : op[3] % 4 == 2 ? 40 : 1));
    for (int i = 0; i < 2; ++i)
        multiplexer.pass(0);
    return true;
}

// What the board and the peers do without a message: events and packets
// of the engines, frames and held channels of the multi-channel
// controller, mixer units vanishing and coming, the voice peers sending and
// going away. False for a command to send.
bool outsideEvent(const uint8_t* op)
{
    if (op[0] % 22 != 20 || !(op[1] & 0x80))
        return false;
    Gateway& g = gateway();
    Sim::SimulatedBoard& board = Sim::board();
    const uint8_t a = op[2], b = op[3];
    if (op[1] & 0x08) {
        // A driver fault: a request, reads, writes or opens of a media device
        // fail for a while (the next input's power-on clears it).
        Sim::Device* const media[] = {&board.rtpEngine(), &board.voiceCodecs(), &board.toneEngine(),
                                      &board.rtpExt(),    &board.mcc(),         &Sim::mixerEngine()};
        Sim::Device& device = *media[a % 6];
        const int times = 1 + (a >> 3) % 3;
        switch ((op[1] >> 4) & 7) {
        case 0:
        case 1:
        case 2:
        case 3: {
            const std::vector<Sim::RequestInfo>& table = device.requestTable();
            if (!table.empty())
                device.failRequest(table[b % table.size()].number, (b & 0x80) ? EINVAL : EIO, times);
            break;
        }
        case 4:
            device.failRead((b & 1) ? 0 : EIO, times);
            break;
        case 5:
            device.failWrite((b & 1) ? EAGAIN : EIO, times);
            break;
        case 6:
            device.failOpen((b & 1) ? 0 : EMFILE);
            break;
        default:
            device.setAbsent(b & 1);
            break;
        }
        return true;
    }
    std::vector<Slot*> live = Slots::instance().live();
    // A channel of a live slot, or none.
    const int channel = live.empty() ? -1 : live[b % live.size()]->GetTransmitChannel();
    switch (op[1] & 7) {
    case 0: {
        auto sessions = board.rtpEngine().sessions();
        if (!sessions.empty()) {
            auto at = std::next(sessions.begin(), long(b % sessions.size()));
            board.rtpEngine().event(at->first, a & 15, uint32_t(b) << 4, a >> 4);
        }
        break;
    }
    case 1: {
        auto sessions = board.rtpEngine().sessions();
        if (!sessions.empty()) {
            const std::vector<uint8_t> packet(size_t(a % 80), uint8_t(b));
            board.rtpEngine().inject(std::next(sessions.begin(), long(b % sessions.size()))->first, packet.data(),
                                     packet.size());
        }
        break;
    }
    case 2: {
        // A radio packet from the station of a session the creates name.
        std::vector<uint8_t> packet(size_t(a % 24), b);
        for (size_t i = 0; i < packet.size(); ++i)
            packet[i] = uint8_t(a * i + b);
        board.rtpExt().inject(0x12345678u + (b & 3), 0x7F000001u, packet);
        break;
    }
    case 3:
        if (channel >= 0)
            board.mcc().receive(uint32_t(channel), Sim::Mcc::Frame(size_t(1 + a % 600), b));
        break;
    case 4:
        if (channel >= 0)
            board.mcc().hold(uint32_t(channel), a & 1);
        break;
    case 5:
        // The peers go: with a reset or an orderly end of the stream.
        for (Fd& connection : g.accepted) {
            if (a & 1) {
                linger hard{1, 0};
                ::setsockopt(connection.lowlevel_fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
        }
        g.accepted.clear();
        break;
    case 6: {
        const std::vector<uint8_t> octets(size_t(a) * 16, b);
        for (Fd& connection : g.accepted)
            (void)::send(connection.lowlevel_fd(), octets.data(), octets.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        break;
    }
    default:
        if (a & 0x80)
            Sim::mixerEngine().removeUnit(a % 4);
        else
            Sim::mixerEngine().setUnit({a % 4, b % 33, 0, (b >> 3) % 8, Sim::MixerEngine::defaultFirstTimeslot(a % 4)});
        break;
    }
    for (int i = 0; i < 2; ++i)
        multiplexer.pass(0);
    return true;
}

bool inTable(const std::vector<Slot*>& live, Slot* slot)
{
    return std::find(live.begin(), live.end(), slot) != live.end();
}

// The factories' own lists name only slots of the table.
void checkLists(const Gateway& g)
{
    std::vector<Slot*> live = Slots::instance().live();
    for (RecordSlot* slot : g.voice->recorders())
        if (!inTable(live, slot))
            std::abort();
    for (PlaySlotGeneric* slot : g.voice->players())
        if (!inTable(live, slot))
            std::abort();
    // A device file per slot that owns one, none kept by a slot that went:
    // a session of "/dev/rtp" per RTP slot, an extension channel per radio
    // slot, a channel of the controller per MCC and voice slot.
    size_t rtp = 0, radio = 0, mcc = 0;
    for (Slot* slot : live) {
        rtp += dynamic_cast<RtpSlot*>(slot) != nullptr;
        radio += dynamic_cast<RtpZURKSlot*>(slot) != nullptr;
        // The MCC slot is no Slot to the outside (a private base): its name
        // tells.
        mcc += std::string(slot->GetName()) == "MCC" || dynamic_cast<VoiceSlot*>(slot);
    }
    Sim::SimulatedBoard& board = Sim::board();
    if (board.rtpEngine().openFiles() > rtp || board.rtpExt().openFiles() > radio || board.mcc().openFiles() > mcc)
        std::abort();
    if (g.mixers->units().size() > Mixer::MixerFactory::MaxUnits)
        std::abort();
    for (const Mixer::Mixer* unit : g.mixers->units())
        for (Mixer::MixerSlot* slot : unit->slots())
            if (!inTable(live, slot))
                std::abort();
}

// The open files of every device of the board, the closed ones forgotten.
std::vector<size_t> openFiles()
{
    std::vector<size_t> counts;
    for (Sim::Device* device : Sim::board().devices())
        counts.push_back(device->openFiles());
    return counts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Gateway& g = gateway();
    // The media devices as after power-on, their request logs emptied.
    Sim::SimulatedBoard& board = Sim::board();
    Sim::Device* const media[] = {&board.rtpEngine(), &board.voiceCodecs(), &board.toneEngine(),
                                  &board.rtpExt(),    &board.mcc(),         &Sim::mixerEngine()};
    for (Sim::Device* device : media)
        device->powerOn();
    const std::vector<size_t> files = openFiles();
    const size_t descriptors = openDescriptors();
    Fd controller = g.link->Connect();
    unsigned seq = 1;
    for (size_t at = 0; at + 4 <= size && seq <= 64; at += 4, ++seq) {
        if (!clockStep(data + at) && !outsideEvent(data + at))
            fuzzsupport::exchange(controller, command(data + at, seq));
        g.serve();
        fuzzsupport::checkGraph();
        checkLists(g);
    }
    fuzzsupport::loseController(controller);
    g.accepted.clear();
    if (!g.voice->recorders().empty() || !g.voice->players().empty())
        std::abort();
    // Every device file and socket a slot opened has gone with it. The
    // simulated board keeps its end of a closed open until it looks again
    // (openFiles() does), which is no descriptor of the gateway's.
    if (openFiles() != files || openDescriptors() != descriptors)
        std::abort();
    return 0;
}
