// The RTP slot kind through the command server, on the simulated "/dev/rtp"
// and "/dev/voice": creates, codec changes, events, the stop, and the RTCP
// datagrams a loopback listener receives.

#include "mediaslots/rtp_factory.h"
#include "mediaslots/rtp_slot.h"

#include "board/sim/control.h"
#include "board/tonec_driver.h"
#include "tests/slots/slot_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using slottest::Strings;
using Payload = TERM::Payload;
namespace Sim = Board::Sim;

// A UDP socket on the loopback address that takes what the slots send.
class Listener {
public:
    Listener()
    {
        // The socket is non-blocking so that take() returns once the queue is empty instead of
        // waiting for a datagram.
        fd_ = Fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0));
        // The zeroed port asks the kernel for any free port, and getsockname below reads back the
        // port that was chosen.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(fd_.lowlevel_fd(), reinterpret_cast<sockaddr*>(&address), &size);
        // port() answers with this port; create() aims RTP at port - 1, so the slot's RTCP (RTP
        // port + 1) lands here.
        port_ = ntohs(address.sin_port);
    }
    unsigned port() const { return port_; }
    // The datagrams waiting, as "SDES 12345678 <items>" / "BYE 12345678 <reason>".
    Strings take()
    {
        // Each datagram gives one line, in arrival order; nothing received gives an empty list.
        Strings out;
        unsigned char buffer[2048];
        ssize_t n;
        // The loop ends when recv returns -1 on an empty queue (EAGAIN from the non-blocking
        // socket) or 0.
        while ((n = ::recv(fd_.lowlevel_fd(), buffer, sizeof buffer, 0)) > 0) {
            char ssrc[16];
            // Octets 4 to 7 of an RTCP header hold the SSRC; printed as eight hex digits,
            // 0x12345678 gives "12345678".
            std::snprintf(ssrc, sizeof ssrc, "%02x%02x%02x%02x", buffer[4], buffer[5], buffer[6], buffer[7]);
            // The RTCP packet type is in octet 1: 202 is SDES. Any other type is labelled BYE.
            std::string text = std::string(buffer[1] == 202 ? "SDES " : "BYE ") + ssrc;
            // In a BYE the octet after the SSRC is the reason's length and the reason follows it;
            // a bare 8-octet BYE gets no reason.
            if (buffer[1] == 203 && n > 8)
                text += " " + std::string(reinterpret_cast<char*>(buffer) + 9, buffer[8]);
            // SDES items start at octet 8 as type, length, then text. The next item sits at at + 2
            // + length, so "gw@kelvord" (type 1, length 10) at 8 gives "1:gw@kelvord" and moves to
            // 20. A type of 0 or the datagram's end stops the walk.
            for (ssize_t at = 8; buffer[1] == 202 && at + 1 < n && buffer[at] != 0; at += 2 + buffer[at + 1])
                text += " " + std::to_string(buffer[at]) + ":" +
                        std::string(reinterpret_cast<char*>(buffer) + at + 2, buffer[at + 1]);
            out.push_back(text);
        }
        return out;
    }

private:
    Fd fd_;
    unsigned port_ = 0;
};

// Each test gets simulated RTP, voice and tone engines, both receiver services, a fixed SDES
// identity and a fresh factory. It also gets a loopback listener that plays the remote peer.
class RtpSlotTest : public slottest::SlotsTest {
protected:
    RtpSlotTest()
    {
        // Members are built before this body runs, so rtp, voice, tone and peer already exist when
        // the engines are powered on.
        rtp.powerOn();
        voice.powerOn();
        tone.powerOn();
        Hardware::TonecReceiverService::instance().init();
        Hardware::DSProcReceiverService::instance().init();
        // The identity is set before the factory is made; these three texts are the SDES items the
        // first test expects at the peer.
        RtpSlot::identity() = RtpSlot::Identity{"gw@kelvord", "noc@example.net", "+1 555 0100"};
        factory = std::make_unique<RtpFactory>();
    }
    // The server is deactivated so no slot or session outlives the test.
    ~RtpSlotTest() override { server.Deactivate(); }

    // A create of the alternative rtp: G.729 to the listener's port - 1,
    // SSRC 0x12345678, shost 127.0.0.1:65535 (so the RTCP socket takes any
    // free port); `edit` changes it.
    LGCP::Message create(unsigned slot, const std::function<void(LGCP::CreateRtpParams&)>& edit = nullptr)
    {
        // The text sets the sequence number 1 and the slot; the pdu is then replaced by the create
        // command built below.
        LGCP::Message message = slottest::message("seq 1 slot " + std::to_string(slot) + " ping");
        LGCP::CreateRtpParams& params = message.set_pdu().select_command().select_create().select_rtp();
        TERM::RtpParams& rtpParams = params.set_codecRTP();
        rtpParams.set_payload(Payload::ptG729);
        rtpParams.set_dhost().set_iaddr() = "127.0.0.1";
        // RTCP goes to the destination port + 1, which is the listener's own port.
        rtpParams.set_dhost().set_port(int(peer.port() - 1));
        rtpParams.set_shost().set_iaddr() = "127.0.0.1";
        rtpParams.set_shost().set_port(65535);
        rtpParams.set_ssrc(0x12345678u);
        params.set_txPayload(Payload::ptG729);
        params.set_rxPayload(Payload::ptG729);
        if (edit)
            edit(params);
        return message;
    }
    LGCP::Message ioctl(unsigned slot, const std::function<void(LGCP::IoctlParams&)>& select)
    {
        // Sequence number 2 tells ioctl answers ("seq 2 ...") apart from the create's "seq 1".
        LGCP::Message message = slottest::message("seq 2 slot " + std::to_string(slot) + " ping");
        select(message.set_pdu().select_command().select_ioctl());
        return message;
    }
    Strings send(const LGCP::Message& message)
    {
        // The encoded message is framed with a TPKT header and written to the controller socket.
        // received() then collects the answers and signals that the server sends back.
        std::string bytes = testsupport::tpkt(testsupport::encode(message));
        EXPECT_EQ(::write(controller.lowlevel_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        return received();
    }
    std::string board(const std::string& line) { return Sim::command(Sim::board(), line); }
    // The RTP engine's requests since the last call, as text.
    Strings requests()
    {
        // Reading and then clearing means each call shows only the requests made since the
        // previous one.
        Strings lines = rtp.requestLines();
        rtp.clearRequests();
        return lines;
    }
    // A missing slot, or one of another kind, gives nullptr.
    RtpSlot* slotAt(unsigned number) { return dynamic_cast<RtpSlot*>(Slots::instance().Find(number)); }

    Sim::RtpEngine& rtp = Sim::board().rtpEngine();
    Sim::VoiceCodecs& voice = Sim::board().voiceCodecs();
    Sim::ToneEngine& tone = Sim::board().toneEngine();
    Listener peer;
    std::unique_ptr<RtpFactory> factory;
};

// First is the channel the simulated engine gives the first session. It shows up in the active
// signals, in the board's "rtp" line and in the sessions map.
constexpr int First = int(Sim::RtpEngine::FirstChannel);

TEST_F(RtpSlotTest, CreatesASessionWithTheRecordsAsTheDriverReadsThem)
{
    EXPECT_EQ(send(create(3, [](LGCP::CreateRtpParams& p) {
                  p.set_codecRTP().set_pfactor(2);
                  p.set_codecRTP().set_vad(true);
                  p.set_codecRTP().set_crate(5);
                  p.set_rxPayload(Payload::ptG711_Alaw);
              })),
              (Strings{"seq 1 slot 3 success", "slot 3 signal transmitter active " + std::to_string(First),
                       "slot 3 signal receiver active " + std::to_string(First)}));
    // Exactly one session is begun for one create.
    auto begun = rtp.requests(RTP_BEGIN_SESSION);
    ASSERT_EQ(begun.size(), 1u);
    // Addresses in network order, ports and the rest native.
    rtp_connection_params expected{};
    expected.dst_addr = htonl(0x7F000001);
    expected.dst_port = uint16_t(peer.port() - 1);
    expected.src_addr = htonl(0x7F000001);
    expected.src_port = 65535;
    // The rx payload was set to A-law (RTP type 8), and tx stays G.729 (RTP type 18).
    expected.rx_pt = 8;
    expected.tx_pt = 18;
    expected.packet_factor = 2;
    expected.vad = 1;
    expected.crate = 1;
    expected.ssrc = 0x12345678;
    rtp_connection_params got = begun[0].as<rtp_connection_params>();
    // The whole record is compared byte by byte; on a mismatch the request's text is printed.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << begun[0].text();
    auto added = rtp.requests(RTP_ADD_CHANNEL);
    ASSERT_EQ(added.size(), 1u);
    rtp_channel_info info = added[0].as<rtp_channel_info>();
    EXPECT_EQ(info.tdm, -1);
    EXPECT_EQ(info.dev_no, -1);
    EXPECT_EQ(info.chn, -1);
    EXPECT_EQ(info.bss, 0u);
    // The board's status shows the session on channel First with its payload types, with input and
    // pd both off.
    EXPECT_EQ(board("rtp"), "tdm " + std::to_string(First) + " rx_pt 8 tx_pt 18 input off pd off\nok\n");
    // The source description reached the peer's RTP port + 1.
    EXPECT_EQ(peer.take(), (Strings{"SDES 12345678 1:gw@kelvord 3:noc@example.net 4:+1 555 0100"}));
    EXPECT_NE(log.text().find("rtp[20,30,60,120]: do create rtp: "), std::string::npos) << log.text();
}

TEST_F(RtpSlotTest, MapsPayloadsAndRefusesTheOnesWithoutANumber)
{
    struct Case {
        Payload::NamedNumber payload, tx, rx;
        int txPt, rxPt;  // -1: refused
    } cases[] = {
        {Payload::ptG729, Payload::ptG729, Payload::ptG711_Alaw, 18, 8},
        {Payload::ptG729, Payload::ptG711_Ulaw, Payload::ptG711mcc_Alaw, 0, 18},
        {Payload::ptG711_Alaw, Payload::ptG711_Ulaw, Payload::ptG711_Alaw, 0, 8},
        {Payload::ptG723, Payload::ptG723, Payload::ptG723, 4, 4},
        {Payload::ptG711mcc_Alaw, Payload::ptG711mcc_Alaw, Payload::ptG711mcc_Ulaw, 136, 136},
        {Payload::ptG711mcc_Ulaw, Payload::ptG711mcc_Ulaw, Payload::ptG711mcc_Ulaw, 128, 128},
        {Payload::ptG728, Payload::ptG728, Payload::ptG728, 15, 15},
        {Payload::reserv_3, Payload::ptG711_Alaw, Payload::ptG711_Alaw, -1, -1},
        {Payload::ptT38_UDP_TL, Payload::ptT38_UDP_TL, Payload::ptT38_UDP_TL, -1, -1},
        {Payload::ptT38_TCP_TPKT, Payload::ptG711_Alaw, Payload::ptG711_Alaw, -1, -1},
    };
    for (const Case& c : cases) {
        // Requests are cleared so that each row sees only the BEGIN_SESSION of its own create.
        rtp.clearRequests();
        Strings answers = send(create(5, [&](LGCP::CreateRtpParams& p) {
            p.set_codecRTP().set_payload(c.payload);
            p.set_txPayload(c.tx);
            p.set_rxPayload(c.rx);
        }));
        ASSERT_FALSE(answers.empty());
        // A refused row must answer insufficientResources without ever asking the driver for a
        // session.
        if (c.txPt < 0) {
            EXPECT_EQ(answers[0], "seq 1 slot 5 error insufficientResources") << c.payload;
            EXPECT_TRUE(rtp.requests(RTP_BEGIN_SESSION).empty());
            continue;
        }
        EXPECT_EQ(answers[0], "seq 1 slot 5 success") << c.payload;
        auto begun = rtp.requests(RTP_BEGIN_SESSION);
        ASSERT_EQ(begun.size(), 1u);
        EXPECT_EQ(begun[0].as<rtp_connection_params>().tx_pt, c.txPt) << c.payload;
        EXPECT_EQ(begun[0].as<rtp_connection_params>().rx_pt, c.rxPt) << c.payload;
        // Destroying slot 5 frees it for the next row's create.
        send(slottest::message("seq 9 slot 5 destroy"));
    }
    // At least one refused row leaves this log line.
    EXPECT_NE(log.text().find("rtp do not created: payload "), std::string::npos);
}

TEST_F(RtpSlotTest, DeclinesWhatIsNotItsOwnOrCannotBeMade)
{
    // A radio request belongs to the radio factory: declined without a line.
    EXPECT_EQ(send(create(4, [](LGCP::CreateRtpParams& p) { p.set_codecRTP().set_radio().set_status().select_ed_137(); }))[0],
              "seq 1 slot 4 error insufficientResources");
    // The radio decline leaves no "do create rtp" line in the log.
    EXPECT_EQ(log.text().find("do create rtp"), std::string::npos);

    // An address that is not a dotted quad would stream to 255.255.255.255.
    EXPECT_EQ(send(create(4, [](LGCP::CreateRtpParams& p) { p.set_codecRTP().set_dhost().set_iaddr() = "gw.example"; }))[0],
              "seq 1 slot 4 error insufficientResources");
    EXPECT_NE(log.text().find("is not a dotted quad"), std::string::npos);

    // The driver refuses the session: nothing stays open.
    EXPECT_EQ(board("fail rtp RTP_BEGIN_SESSION EIO"), "ok\n");
    EXPECT_EQ(send(create(4))[0], "seq 1 slot 4 error insufficientResources");
    EXPECT_NE(errors.text().find("begin session fail !!! "), std::string::npos);
    // Here the session begins, but adding its channel fails with ENOSPC.
    EXPECT_EQ(board("fail rtp RTP_ADD_CHANNEL ENOSPC"), "ok\n");
    EXPECT_EQ(send(create(4))[0], "seq 1 slot 4 error insufficientResources");
    EXPECT_NE(errors.text().find("add channel fail !!!"), std::string::npos);
    // Neither failure leaves the RTP device open.
    EXPECT_EQ(rtp.openFiles(), 0u);

    // With the device marked absent, the open itself fails.
    EXPECT_EQ(board("absent rtp on"), "ok\n");
    EXPECT_EQ(send(create(4))[0], "seq 1 slot 4 error insufficientResources");
    EXPECT_NE(errors.text().find("device \"/dev/rtp\" open fail: "), std::string::npos);
    // None of the failed creates sent an SDES to the peer.
    EXPECT_TRUE(peer.take().empty());
}

TEST_F(RtpSlotTest, BindsRtcpOnTheLocalPortPlusOne)
{
    // Without shost the local RTP port is dhost's: RTCP on the listener's
    // port + 1... taken by nobody here, so find a free one first.
    Listener probe;
    // free is a port the kernel just found free; the slot's RTCP socket is expected to take it.
    unsigned free = probe.port();
    probe = Listener();
    EXPECT_EQ(send(create(6, [&](LGCP::CreateRtpParams& p) {
                  p.set_codecRTP().omit_shost();
                  p.set_codecRTP().set_dhost().set_port(int(free - 1));
              }))[0],
              "seq 1 slot 6 success");
    auto begun = rtp.requests(RTP_BEGIN_SESSION);
    ASSERT_EQ(begun.size(), 1u);
    // Without shost, the source address goes to the driver as 0 and the source port is the
    // destination port, free - 1.
    EXPECT_EQ(begun[0].as<rtp_connection_params>().src_addr, 0u);
    EXPECT_EQ(begun[0].as<rtp_connection_params>().src_port, free - 1);
    int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(free));
    // Binding port free on any address fails with EADDRINUSE, which shows the slot's RTCP socket
    // holds (free - 1) + 1.
    EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(errno, EADDRINUSE);
    ::close(other);
}

TEST_F(RtpSlotTest, ChangesTheCodecByRestartingTheSession)
{
    send(create(3));
    // The creation's SDES and requests are drained so the checks below see only what the ioctls
    // cause.
    peer.take();
    requests();
    auto encoder = [&](LGCP::CodecMode::NamedNumber mode) {
        return send(ioctl(3, [&](LGCP::IoctlParams& p) { p.select_encoder_mode(mode); }));
    };
    auto decoder = [&](LGCP::CodecMode::NamedNumber mode) {
        return send(ioctl(3, [&](LGCP::IoctlParams& p) { p.select_decoder_mode(mode); }));
    };
    EXPECT_EQ(encoder(LGCP::CodecMode::alaw), Strings{"seq 2 slot 3 success"});
    Strings lines = requests();
    // A restart makes two requests; the second adds the channel again on channel First.
    ASSERT_EQ(lines.size(), 2u);
    // alaw turns the tx payload type into 8.
    EXPECT_EQ(rtp.sessions().at(First).params.tx_pt, 8);
    EXPECT_NE(lines[1].find("tdm=" + std::to_string(First) + " dev_no=-1 chn=-1 bss=0"), std::string::npos) << lines[1];
    // The first session ended with the restart: one session remains.
    EXPECT_EQ(rtp.openFiles(), 1u);
    EXPECT_NE(log.text().find("do restart RTP session (change tx payload):"), std::string::npos);
    EXPECT_NE(log.text().find(" - OK"), std::string::npos);

    // The same value touches nothing.
    EXPECT_EQ(encoder(LGCP::CodecMode::alaw), Strings{"seq 2 slot 3 success"});
    // Asking again for the current mode makes no driver request.
    EXPECT_TRUE(requests().empty());
    EXPECT_NE(log.text().find(" - Nothing to do"), std::string::npos);
    // lbrc: the payload type of the creation (rx 18), not the current one.
    EXPECT_EQ(decoder(LGCP::CodecMode::ulaw), Strings{"seq 2 slot 3 success"});
    EXPECT_EQ(encoder(LGCP::CodecMode::lbrc), Strings{"seq 2 slot 3 success"});
    // lbrc brings back the creation's type 18 for tx; the earlier ulaw decoder change left rx at
    // 0.
    EXPECT_EQ(rtp.sessions().at(First).params.tx_pt, 18);
    EXPECT_EQ(rtp.sessions().at(First).params.rx_pt, 0);
    EXPECT_EQ(decoder(LGCP::CodecMode::lbrc), Strings{"seq 2 slot 3 success"});
    EXPECT_EQ(rtp.sessions().at(First).params.rx_pt, 18);

    // Events come from the new session.
    EXPECT_EQ(board("rtpevent " + std::to_string(First) + " 1 4 300"), "ok\n");
    EXPECT_EQ(received(), Strings{"slot 3 signal rtp"});

    // A failed restart keeps the parameters of the last session, tells the
    // controller the stream is gone, and nothing later succeeds.
    requests();
    // The simulator makes the restart's BEGIN_SESSION fail.
    EXPECT_EQ(board("fail rtp RTP_BEGIN_SESSION EIO"), "ok\n");
    // The abort signal comes before the error answer to the ioctl.
    EXPECT_EQ(encoder(LGCP::CodecMode::ulaw), (Strings{"slot 3 signal abort", "seq 2 slot 3 error unsupported"}));
    EXPECT_NE(errors.text().find("fail to restart RTP session!"), std::string::npos);
    // tx_pt stays 18, the value of the last good session rather than the ulaw that was asked for.
    EXPECT_EQ(slotAt(3)->params().tx_pt, 18);
    EXPECT_FALSE(slotAt(3)->hasSession());
    // Without a session, every later ioctl answers unsupported, whatever it asks.
    EXPECT_EQ(encoder(LGCP::CodecMode::lbrc), Strings{"seq 2 slot 3 error unsupported"});
    EXPECT_EQ(send(ioctl(3, [](LGCP::IoctlParams& p) { p.select_pd_disable(); })),
              Strings{"seq 2 slot 3 error unsupported"});
    // The failed restart leaves no RTP file open.
    EXPECT_EQ(rtp.openFiles(), 0u);
}

TEST_F(RtpSlotTest, TurnsEventRecordsIntoRtpSignals)
{
    send(create(3));
    std::string tdm = std::to_string(First);
    // Three records make only two signals, so the record " 7 0 0" produces no rtp signal.
    for (const char* line : {" 1 4 300", " 7 0 0", " 1 5 301"})
        EXPECT_EQ(board("rtpevent " + tdm + line), "ok\n");
    EXPECT_EQ(received(), (Strings{"slot 3 signal rtp", "slot 3 signal rtp"}));
    // The last signal comes from " 1 5 301": its pd value is 5 and its timeout 301.
    const LGCP::Signal& signal = messages.back().get_pdu().get_signal();
    EXPECT_EQ(signal.get_rtp().get_pd().get_value().getValue(), 5);
    EXPECT_EQ(signal.get_rtp().get_pd().get_timeout().getValue(), 301);
    // One line per record, through the rate limit: the first shows.
    EXPECT_NE(log.text().find("rtp[" + tdm + "]: rtp event:  type=1"), std::string::npos) << log.text();

    // A short record is dropped with a line; the next whole one still comes.
    EXPECT_EQ(board("rtpevent " + tdm + " raw 0000000100000002"), "ok\n");
    EXPECT_EQ(board("rtpevent " + tdm + " 1 6 302"), "ok\n");
    // The whole record sent after the short one still gives a signal, so the short one did not
    // stop the watch.
    EXPECT_EQ(received(), Strings{"slot 3 signal rtp"});
    EXPECT_NE(log.text().find("short record of 8 octets dropped"), std::string::npos);

    // A read error is told; a zero read (the driver gone) ends the watch
    // instead of spinning.
    EXPECT_EQ(board("fail rtp read EIO"), "ok\n");
    EXPECT_EQ(board("rtpevent " + tdm + " 1 6 302"), "ok\n");
    received();
    EXPECT_NE(errors.text().find("fail to read from rtp: "), std::string::npos);
    // The raw "-" record and the one after it only show that the loop goes on; what comes back is
    // not checked.
    EXPECT_EQ(board("rtpevent " + tdm + " raw -"), "ok\n");
    EXPECT_EQ(board("rtpevent " + tdm + " 1 6 303"), "ok\n");
    received();
}

TEST_F(RtpSlotTest, StopsTheSessionInOrderAndSaysByeOnDestroy)
{
    send(create(3));
    // A test slot is made so it can be connected to the RTP slot as a source.
    EXPECT_EQ(send(slottest::message("seq 2 slot 4 create test 80 81"))[0], "seq 2 slot 4 success");
    peer.take();
    requests();
    // A source connected: the session's input on and off.
    send(slottest::message("seq 3 slot 4 connect 3"));
    send(slottest::message("seq 4 slot 3 disconnect"));
    // The connect turns the session's input on, and the disconnect turns it off.
    EXPECT_EQ(requests(), (Strings{"RTP_INPUT_ON -> 0", "RTP_INPUT_OFF -> 0"}));

    EXPECT_EQ(send(ioctl(3, [](LGCP::IoctlParams& p) { p.select_pd_enable().set_timeout(250); })),
              Strings{"seq 2 slot 3 success"});
    auto pd = rtp.requests(RTP_SET_EVENT_PD);
    ASSERT_EQ(pd.size(), 1u);
    rtp_pd_params words = pd[0].as<rtp_pd_params>();
    // The timeout of 250 appears twice in the nine words handed to the driver.
    EXPECT_EQ(std::vector<uint32_t>(words.words, words.words + 9), (std::vector<uint32_t>{1, 0, 250, 0, 0, 250, 0, 0, 0}));
    EXPECT_NE(log.text().find("RTP SET EVENT PD timeout=250"), std::string::npos);
    requests();

    // pd was enabled before the destroy, so the stop also resets the pd event.
    EXPECT_EQ(send(slottest::message("seq 5 slot 3 destroy"))[0], "seq 5 slot 3 success");
    Strings lines = requests();
    ASSERT_EQ(lines.size(), 4u);
    // The three stop requests go in this order, and the pd reset comes after them.
    EXPECT_EQ(lines[0], "RTP_STOP_1 -> 0");
    EXPECT_EQ(lines[1], "RTP_STOP_2 -> 0");
    EXPECT_EQ(lines[2], "RTP_STOP_3 -> 0");
    EXPECT_EQ(lines[3], "RTP_RESET_EVENT_PD value=1 -> 0");
    // The destroy sends the peer a BYE carrying the reason "session end".
    EXPECT_EQ(peer.take(), Strings{"BYE 12345678 session end"});
    EXPECT_EQ(rtp.openFiles(), 0u);
    // The channel's HAL output ends up disabled.
    EXPECT_EQ(hal.output(First).mode, Sim::Hal::Mode::Disabled);
}

TEST_F(RtpSlotTest, AnswersTheDspAlternativesAndRefusesTheRest)
{
    // Echo as the create asks: only with the suppressor on.
    send(create(3, [](LGCP::CreateRtpParams& p) {
        p.set_codecRTP().set_echo().set_suppressor(true);
        p.set_codecRTP().set_echo().set_canceller(false);
    }));
    // Suppressor on with canceller off gives exactly one CHANNEL_LMS_OFF.
    EXPECT_EQ(tone.requests(CHANNEL_LMS_OFF).size(), 1u);
    // Tone requests are cleared so slot 5's checks see only its own.
    tone.clearRequests();
    send(create(5, [](LGCP::CreateRtpParams& p) {
        p.set_codecRTP().set_echo().set_suppressor(false);
        p.set_codecRTP().set_echo().set_canceller(true);
        p.set_codecRTP().set_shost().set_port(65535);
    }));
    // With the suppressor off, the canceller flag alone asks for neither LMS request.
    EXPECT_TRUE(tone.requests(CHANNEL_LMS_ON).empty());
    EXPECT_TRUE(tone.requests(CHANNEL_LMS_OFF).empty());

    EXPECT_EQ(send(ioctl(3, [](LGCP::IoctlParams& p) { p.select_dtmf_enable(true); })), Strings{"seq 2 slot 3 success"})
        << errors.text();
    // Both receivers hear the session's channel.
    std::string tdm = std::to_string(First);
    // A DTMF digit on the session's channel reaches slot 3 as a tonec signal once DTMF is enabled.
    EXPECT_EQ(board("dtmf " + tdm + " 5"), "ok\n");
    EXPECT_EQ(received(), Strings{"slot 3 signal tonec"});
    EXPECT_EQ(send(ioctl(3, [](LGCP::IoctlParams& p) { p.select_vad_enable(true); })), Strings{"seq 2 slot 3 success"});
    // Likewise, a VAD record on the channel gives a vad signal after vad_enable.
    EXPECT_EQ(board("vad " + tdm + " 1 -"), "ok\n");
    EXPECT_EQ(received(), Strings{"slot 3 signal vad"});
    for (auto select : std::vector<std::function<void(LGCP::IoctlParams&)>>{
             [](LGCP::IoctlParams& p) { p.select_dtmf_disable(); },
             [](LGCP::IoctlParams& p) { p.select_dtmf_reject_disable(); },
             [](LGCP::IoctlParams& p) { p.select_tone_gen_disable(); },
             [](LGCP::IoctlParams& p) { p.select_delays(); },
         })
        EXPECT_EQ(send(ioctl(3, select)), Strings{"seq 2 slot 3 error unsupported"});
    // Activate, deactivate and userData are refused as well.
    for (const char* command : {"seq 2 slot 3 activate", "seq 2 slot 3 deactivate", "seq 2 slot 3 userData"})
        EXPECT_EQ(send(slottest::message(command)), Strings{"seq 2 slot 3 error unsupported"});

    // pd-enable that the driver refuses answers unsupported.
    EXPECT_EQ(board("fail rtp RTP_SET_EVENT_PD EINVAL"), "ok\n");
    EXPECT_EQ(send(ioctl(3, [](LGCP::IoctlParams& p) { p.select_pd_enable().set_timeout(9); })),
              Strings{"seq 2 slot 3 error unsupported"});
    EXPECT_NE(errors.text().find("RTP SET EVENT PD fail: errno=\""), std::string::npos);
}

TEST_F(RtpSlotTest, ReportsTheVoiceEngineCapacityPerCodec)
{
    voice.clearRequests();
    // The voice simulator is told to answer 7 for id 2 and 0 for id 65; the other ids keep the
    // simulator's own values.
    EXPECT_EQ(board("capacity 2 7"), "ok\n");
    EXPECT_EQ(board("capacity 65 0"), "ok\n");
    LGCP::Resources resources;
    // Query asks the voice device once for each id, in the order checked below.
    factory->Query(resources);
    Strings ids;
    for (const auto& request : voice.requests(VOICE_GET_CAPACITY))
        ids.push_back(std::to_string(request.as<int32_t>()));
    EXPECT_EQ(ids, (Strings{"4", "2", "1", "8", "65"}));
    EXPECT_EQ(resources.get_rtp_g729().getValue(), 30);
    // The 7 set for id 2 comes back as the G.723 counter.
    EXPECT_EQ(resources.get_rtp_g723().getValue(), 7);
    EXPECT_EQ(resources.get_rtp_g711().getValue(), 60);
    EXPECT_EQ(resources.get_rtp_g711mcc().getValue(), 40);
    // Every counter starts again from 0: a codec that has none left says so.
    EXPECT_EQ(resources.get_universal().getValue(), 0);
    // With the voice device absent, a second Query gives 0 for the counters, including those that
    // had values before, and logs the open failure.
    EXPECT_EQ(board("absent voice on"), "ok\n");
    factory->Query(resources);
    EXPECT_EQ(resources.get_rtp_g711mcc().getValue(), 0);
    EXPECT_NE(errors.text().find("device \"/dev/voice\" open fail: "), std::string::npos);
}

} // namespace

namespace {

// The texts of the source description are the deployment's: section "rtcp"
// of the configuration file; what it leaves out keeps its value.
TEST(RtpFactoryConfig, ReadsTheSourceDescriptionTextsFromSectionRtcp)
{
    testsupport::TempDir root;
    // Paths such as usr/local/etc resolve under the temporary directory while scoped lives.
    testsupport::ScopedRoot scoped{root.path()};
    root.write("usr/local/etc/server.conf", "[rtcp]\ncname = gw7@site.example\nphone = +1 555 0199\n");
    // The identity is cleared so that only what the file sets can show, and email stays empty.
    RtpSlot::identity() = RtpSlot::Identity{};
    testsupport::Capture errors{std::cerr};
    // Building the factory is what reads section "rtcp" into the shared identity.
    RtpFactory factory;
    EXPECT_EQ(RtpSlot::identity().cname, "gw7@site.example");
    EXPECT_EQ(RtpSlot::identity().email, "");
    EXPECT_EQ(RtpSlot::identity().phone, "+1 555 0199");
}

} // namespace
