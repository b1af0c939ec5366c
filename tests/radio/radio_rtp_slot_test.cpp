// The radio RTP slots and their factory through the command server, on the
// simulated "/dev/rtp", "/dev/voice" and "/dev/rtp_ext": the create with its
// records, the declines (and the descriptors they leave), the capacity
// query, the controller's radio modifiers and the far end's packets.

#include "radio/radio_rtp_factory.h"
#include "radio/radio_rtp_slot.h"

#include "board/rtp_driver.h"
#include "board/sim/board.h"
#include "board/voice_driver.h"
#include "framework/manual_clock.h"
#include "tests/radio/radio_test_support.h"
#include "tests/slots/slot_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using slottest::Strings;
using Payload = TERM::Payload;
namespace Sim = Board::Sim;

// The descriptors the process holds.
int openDescriptors()
{
    // Entries of /proc/self/fd include "." and ".." and the descriptor opendir itself holds. The
    // count is only compared before and after, so that constant offset cancels.
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

// The packet is taken by value because sig_proto_pack takes a non-const pointer. A non-positive
// pack result yields an empty vector rather than a negative length.
std::vector<uint8_t> packed(sig_proto packet)
{
    unsigned char buffer[1024];
    int n = sig_proto_pack(&packet, buffer, sizeof buffer);
    return std::vector<uint8_t>(buffer, buffer + (n > 0 ? n : 0));
}

class RadioRtpTest : public slottest::SlotsTest {
protected:
    // Powers on the simulated RTP engine, voice codecs, extension device and tone engine, and
    // starts the two receiver services, before the factory is made.
    RadioRtpTest()
    {
        rtp.powerOn();
        voice.powerOn();
        ext.powerOn();
        Sim::board().toneEngine().powerOn();
        Hardware::TonecReceiverService::instance().init();
        Hardware::DSProcReceiverService::instance().init();
        factory = std::make_unique<RtpZURKFactory>();
        // Drops the extension requests made so far, so later checks see only those caused by the
        // test.
        ext.clearRequests();
    }
    // Deactivates the command server when each test ends.
    ~RadioRtpTest() override { server.Deactivate(); }

    // A radio create: G.729 to 127.0.0.1:40000 from port 65535 (the RTCP
    // socket takes any free port), SSRC 0x12345678, a zurk status.
    LGCP::Message create(unsigned slot, const std::function<void(LGCP::CreateRtpParams&)>& edit = nullptr)
    {
        // The edit callback runs after every default is set, so a test can override or omit any of
        // them.
        LGCP::Message message = slottest::message("seq 1 slot " + std::to_string(slot) + " ping");
        LGCP::CreateRtpParams& params = message.set_pdu().select_command().select_create().select_rtp();
        TERM::RtpParams& rtpParams = params.set_codecRTP();
        rtpParams.set_payload(Payload::ptG729);
        rtpParams.set_dhost().set_iaddr() = "127.0.0.1";
        rtpParams.set_dhost().set_port(40000);
        rtpParams.set_shost().set_iaddr() = "127.0.0.1";
        rtpParams.set_shost().set_port(65535);
        rtpParams.set_ssrc(0x12345678u);
        rtpParams.set_radio().set_status().select_zurk();
        params.set_txPayload(Payload::ptG729);
        params.set_rxPayload(Payload::ptG729);
        if (edit)
            edit(params);
        return message;
    }
    Strings send(const LGCP::Message& message)
    {
        // Frames the encoded message with TPKT, writes it to the controller's descriptor, and
        // returns whatever received() collects in reply. A short write fails the test but still
        // returns the answers.
        std::string bytes = testsupport::tpkt(testsupport::encode(message));
        EXPECT_EQ(::write(controller.lowlevel_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        return received();
    }
    // Gives nullptr when the slot number is free, or when its slot is not a radio RTP slot. Tests
    // use this to confirm a destroy removed the slot.
    RtpZURKSlot* radioSlot(unsigned number) { return dynamic_cast<RtpZURKSlot*>(Slots::instance().Find(number)); }

    // References to the simulated board's devices, fixed for the fixture's lifetime.
    Sim::RtpEngine& rtp = Sim::board().rtpEngine();
    Sim::VoiceCodecs& voice = Sim::board().voiceCodecs();
    Sim::RtpExt& ext = Sim::board().rtpExt();
    std::unique_ptr<RtpZURKFactory> factory;
};

// Channel number the simulated engine hands out first. It appears in the transmitter and receiver
// signals of a create.
constexpr int First = int(Sim::RtpEngine::FirstChannel);

TEST_F(RadioRtpTest, CreatesTheSessionAndAttachesTheRadioChannelToIt)
{
    // bss_enable and rx_delay go to the radio part, and the transmit payload is changed to µ-law
    // while receive stays G.729.
    EXPECT_EQ(send(create(3, [](LGCP::CreateRtpParams& p) {
                  p.set_codecRTP().set_radio().set_bss_enable(true);
                  p.set_codecRTP().set_radio().set_rx_delay(7);
                  p.set_txPayload(Payload::ptG711_Ulaw);
              })),
              (Strings{"seq 1 slot 3 success", "slot 3 signal transmitter active " + std::to_string(First),
                       "slot 3 signal receiver active " + std::to_string(First)}));
    auto begun = rtp.requests(RTP_BEGIN_SESSION);
    ASSERT_EQ(begun.size(), 1u);
    rtp_connection_params got = begun[0].as<rtp_connection_params>();
    EXPECT_EQ(got.dst_addr, htonl(0x7F000001));
    EXPECT_EQ(got.dst_port, 40000);
    EXPECT_EQ(got.src_port, 65535);
    // Standard RTP static payload numbers: 0 for the µ-law transmit payload, 18 for the G.729
    // receive payload.
    EXPECT_EQ(got.tx_pt, 0);
    EXPECT_EQ(got.rx_pt, 18);
    EXPECT_EQ(got.ssrc, 0x12345678u);
    auto added = rtp.requests(RTP_ADD_CHANNEL);
    ASSERT_EQ(added.size(), 1u);
    // bss in the added channel comes from the radio's bss_enable.
    EXPECT_EQ(added[0].as<rtp_channel_info>().bss, 1u);

    RtpZURKSlot* slot = radioSlot(3);
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(slot->GetName(), "rtp ext ZURK (GW)");
    ASSERT_NE(slot->control(), nullptr);
    EXPECT_EQ(slot->control()->type(), ZurkRadioControl::extensionAttach);
    EXPECT_TRUE(slot->control()->timerEnabled());
    // The radio channel is attached to the slot's own session descriptor,
    // which stays open as long as the slot.
    auto channels = ext.channels();
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_TRUE(channels[0].attached);
    EXPECT_EQ(channels[0].etype, rtp_ext_gateway_etype);
    EXPECT_EQ(channels[0].session.fd_rtp, slot->session().lowlevel_fd());
    EXPECT_EQ(channels[0].session.pid_rtp, int32_t(::getpid()));
    EXPECT_NE(log.text().find("rtp ext ZURK["), std::string::npos) << log.text();
}

TEST_F(RadioRtpTest, DeclinesWhatIsNotItsOwnAndClosesWhatItOpened)
{
    // Each case either spoils the message through edit or makes the simulated device fail through
    // fault. All must end in insufficientResources.
    struct Case {
        const char* what;
        std::function<void(LGCP::CreateRtpParams&)> edit;
        std::function<void()> fault;
    } cases[] = {
        {"ed-137 status", [](LGCP::CreateRtpParams& p) { p.set_codecRTP().set_radio().set_status().select_ed_137(); },
         nullptr},
        {"payload without a number", [](LGCP::CreateRtpParams& p) { p.set_codecRTP().set_payload(Payload::reserv_2); },
         nullptr},
        {"destination not an address",
         [](LGCP::CreateRtpParams& p) { p.set_codecRTP().set_dhost().set_iaddr() = "gateway.example"; }, nullptr},
        {"begin session fails", nullptr, [this] { rtp.failRequest(RTP_BEGIN_SESSION, EIO); }},
        {"add channel fails", nullptr, [this] { rtp.failRequest(RTP_ADD_CHANNEL, EIO); }},
        {"device absent", nullptr, [this] { rtp.failOpen(ENODEV); }},
    };
    // The first decline settles what the process opens once.
    send(create(4, cases[0].edit));
    for (const Case& c : cases) {
        if (c.fault)
            c.fault();
        // Counted after the fault is armed and before the create, so anything the failed create
        // leaves open shows up as a higher count.
        int before = openDescriptors();
        EXPECT_EQ(send(create(4, c.edit)), (Strings{"seq 1 slot 4 error insufficientResources"})) << c.what;
        // Nothing more than before (the simulated board may let go of one
        // of its own while its device is absent).
        EXPECT_LE(openDescriptors(), before) << c.what;
        EXPECT_TRUE(ext.channels().empty()) << c.what;
        // failOpen(0) lifts the open fault so the next case starts with the device present.
        rtp.failOpen(0);
    }
    // The log and error texts hold the reasons the cases above gave.
    EXPECT_NE(log.text().find("rtp do not created: address \"gateway.example\" is not a dotted quad"),
              std::string::npos)
        << log.text();
    EXPECT_NE(errors.text().find("begin session fail !!! "), std::string::npos);
    EXPECT_NE(errors.text().find("add channel fail !!!"), std::string::npos);
}

TEST_F(RadioRtpTest, WithoutAnSsrcEachSessionDrawsItsOwn)
{
    // With the SSRC omitted, each of the two sessions must get its own, differing value.
    auto noSsrc = [](LGCP::CreateRtpParams& p) { p.set_codecRTP().omit_ssrc(); };
    ASSERT_EQ(send(create(5, noSsrc)).at(0), "seq 1 slot 5 success");
    ASSERT_EQ(send(create(6, noSsrc)).at(0), "seq 1 slot 6 success");
    auto begun = rtp.requests(RTP_BEGIN_SESSION);
    ASSERT_EQ(begun.size(), 2u);
    EXPECT_NE(begun[0].as<rtp_connection_params>().ssrc, begun[1].as<rtp_connection_params>().ssrc);
}

TEST_F(RadioRtpTest, OnlyRtpAttachesTheOtherSessionWithoutAnExtensionChannel)
{
    // only_rtp names another process's session by descriptor and pid. The slot attaches to that
    // session, opens no extension channel and sets no status timer.
    ASSERT_EQ(send(create(7, [](LGCP::CreateRtpParams& p) {
                  TERM::RtpExtDescription& other =
                      p.set_codecRTP().set_rtp_e2m().set_mode().select_only_rtp();
                  other.set_fd(9);
                  other.set_pid(4242);
              })).at(0),
              "seq 1 slot 7 success");
    RtpZURKSlot* slot = radioSlot(7);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->control()->type(), ZurkRadioControl::rtpAttach);
    EXPECT_FALSE(slot->control()->hasExtension());
    EXPECT_FALSE(slot->control()->timerEnabled());
    auto attached = rtp.requests(RTP_ATTACH_SESSION);
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0].as<rtp_attach_session_params>().fd_rtp, 9);
    EXPECT_EQ(attached[0].as<rtp_attach_session_params>().pid_rtp, 4242);
    // Destroying an attached-only slot works too and removes it.
    EXPECT_EQ(send(slottest::message("seq 2 slot 7 destroy")), (Strings{"seq 2 slot 7 success"}));
    EXPECT_EQ(radioSlot(7), nullptr);
}

TEST_F(RadioRtpTest, TheQueryReportsTheVoiceEngineAndKeepsTheLastMultiChannelCounts)
{
    // Query copies the voice engine's capacities into the factory's public counters.
    voice.setCapacity(VOICE_CODEC_G729, 3);
    voice.setCapacity(VOICE_CODEC_G711MCC, 5);
    voice.setCapacity(VOICE_CODEC_UNIVERSAL, 6);
    LGCP::Resources resources;
    factory->Query(resources);
    EXPECT_EQ(factory->g729, 3u);
    EXPECT_EQ(factory->g711mcc, 5u);
    EXPECT_EQ(factory->universal, 6u);
    voice.setCapacity(VOICE_CODEC_G729, 0);
    voice.setCapacity(VOICE_CODEC_G711MCC, 0);
    // After the capacity request fails, g729 follows the device to 0, but the multi-channel counts
    // keep their last values. resources also reports the kept g711mcc.
    voice.failRequest(VOICE_GET_CAPACITY, EIO, 5);
    factory->Query(resources);
    EXPECT_EQ(factory->g729, 0u);
    EXPECT_EQ(factory->g711mcc, 5u);
    EXPECT_EQ(factory->universal, 6u);
    EXPECT_EQ(resources.get_rtp_g711mcc().getValue(), 5);
    // With the device absent, Query logs an error naming the device and still keeps the last
    // universal count.
    voice.failOpen(ENODEV);
    factory->Query(resources);
    EXPECT_EQ(factory->universal, 6u);
    EXPECT_NE(errors.text().find("device \""), std::string::npos);
    voice.failOpen(0);
}

TEST_F(RadioRtpTest, ModifiersGoToTheFarEndAndFarEndPacketsToTheController)
{
    ASSERT_EQ(send(create(8)).at(0), "seq 1 slot 8 success");
    ext.clearSent();
    auto modifier = [&](bool zurk) {
        LGCP::Message message = slottest::message("seq 2 slot 8 ping");
        TERM::RadioModifier& radio = message.set_pdu().select_command().select_ioctl().select_rtpExt();
        if (!zurk) {
            radio.select_ed_137();
            return message;
        }
        TERM::ZurkRadioModifier& m = radio.select_zurk();
        m.set_addr().set_session_addr() = "10.3.0.1";
        m.set_addr().set_session_ssrc(0xC1);
        m.set_params().select_wm_flags();
        return message;
    };
    // An ed-137 modifier is refused as unsupported, and nothing is written to the far end.
    EXPECT_EQ(send(modifier(false)), (Strings{"seq 2 slot 8 error unsupported"}));
    EXPECT_TRUE(ext.sent().empty());
    EXPECT_EQ(send(modifier(true)), (Strings{"seq 2 slot 8 success"}));
    EXPECT_FALSE(ext.sent().empty());
    // A write that fails is answered with success all the same.
    ext.failWrite(EIO, 10);
    EXPECT_EQ(send(modifier(true)), (Strings{"seq 2 slot 8 success"}));

    // Cleared so that only messages caused by the injected packet are counted.
    messages.clear();
    sig_proto p;
    sig_proto_init(&p);
    p.type = GW_FLAG;
    p.priority = 3;
    // The injected packet comes from the same address and SSRC the modifier named.
    ASSERT_EQ(ext.inject(0xC1, addressOf("10.3.0.1"), packed(p)), 1u);
    received();
    int signals = 0;
    for (const LGCP::Message& message : messages) {
        const LGCP::Signal* signal = message.get_pdu().find_signal();
        if (signal && signal->find_rtpExt()) {
            ++signals;
            EXPECT_EQ(message.get_slot().getValue(), 8);
            // A far-end packet becomes an unsolicited signal on the slot, so it carries no
            // sequence number.
            EXPECT_FALSE(message.seq_isPresent());
        }
    }
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(send(slottest::message("seq 3 slot 8 destroy")), (Strings{"seq 3 slot 8 success"}));
    EXPECT_EQ(radioSlot(8), nullptr);
}

TEST_F(RadioRtpTest, ACodecChangeReattachesTheRadioChannelToTheNewSession)
{
    ASSERT_EQ(send(create(9)).at(0), "seq 1 slot 9 success");
    RtpZURKSlot* slot = radioSlot(9);
    ASSERT_NE(slot, nullptr);
    // Sends an encoder-mode ioctl. A codec change restarts the RTP session, and the radio channel
    // must follow the session to its new descriptor.
    auto change = [&](LGCP::CodecMode::NamedNumber mode) {
        LGCP::Message message = slottest::message("seq 3 slot 9 ping");
        message.set_pdu().select_command().select_ioctl().select_encoder_mode(mode);
        return send(message);
    };
    EXPECT_EQ(change(LGCP::CodecMode::alaw), (Strings{"seq 3 slot 9 success"}));
    auto channels = ext.channels();
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_TRUE(channels[0].attached);
    EXPECT_EQ(channels[0].session.fd_rtp, slot->session().lowlevel_fd());

    // A restart that fails leaves the radio channel detached.
    rtp.failRequest(RTP_BEGIN_SESSION, EIO);
    Strings answers = change(LGCP::CodecMode::ulaw);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), "seq 3 slot 9 error unsupported");
    for (const auto& channel : ext.channels())
        EXPECT_FALSE(channel.attached);
    // The slot whose restart failed still goes at a destroy.
    EXPECT_EQ(send(slottest::message("seq 4 slot 9 destroy")), (Strings{"seq 4 slot 9 success"}));
    EXPECT_EQ(radioSlot(9), nullptr);
}

// A destroy stops the session and the radio channel and answers at once.
TEST_F(RadioRtpTest, ADestroyEndsTheSlot)
{
    // The destroy is answered with success, and the slot number no longer finds a slot.
    ASSERT_EQ(send(create(10)).at(0), "seq 1 slot 10 success");
    EXPECT_EQ(send(slottest::message("seq 2 slot 10 destroy")), (Strings{"seq 2 slot 10 success"}));
    EXPECT_EQ(radioSlot(10), nullptr);
}

// The radio RTP slot on the test clock, which must run before the slot's
// status timer is set.
class RadioRtpTimerTest : public RadioRtpTest {
protected:
    // Moves the manual clock and then drains received(), so due timers fire and their messages are
    // handled before the test checks.
    void advance(long long ms)
    {
        clock.advance(ms);
        received();
    }
    // The packets the slot's channel wrote since the last call, unpacked.
    std::vector<sig_proto> announced()
    {
        // Unpacks every packet written since the last call, then clears the record so the next
        // call sees only new packets.
        std::vector<sig_proto> packets;
        for (const Sim::RtpExt::Packet& p : ext.sent()) {
            sig_proto unpacked;
            sig_proto_init(&unpacked);
            EXPECT_EQ(sig_proto_unpack(&unpacked, p.octets.data(), int(p.octets.size())), 0);
            packets.push_back(unpacked);
        }
        ext.clearSent();
        return packets;
    }

    // A fixture member, so it is constructed before the test body sends any create and the slot's
    // timer is set on this clock.
    Mux::ManualClock clock;
};

// The create's status is the radio state from IAfterCreate on; being no
// single packet kind it sends nothing then, and the status timer announces
// it a second later and every second after, until the slot goes.
TEST_F(RadioRtpTimerTest, TheStatusTimerAnnouncesTheRadioStateOfTheCreate)
{
    ASSERT_EQ(send(create(11, [](LGCP::CreateRtpParams& p) {
                  TERM::ZurkRadioStatus& status = p.set_codecRTP().set_radio().set_status().select_zurk();
                  status.set_flags().set_prio(4);
                  status.set_flags().set_sh(true);
                  status.set_freq().set_channel(7);
                  status.set_freq().set_frequency() = "145.5";
                  status.set_remote().set_no(1);
                  status.set_remote().set_ch(2);
                  status.set_standby_state_channel(TERM::RadioStandby::active);
                  status.set_standby_group(9);
                  status.set_standby_state_receiver(TERM::RadioStandby::standby);
              })).at(0),
              "seq 1 slot 11 success");
    RtpZURKSlot* slot = radioSlot(11);
    ASSERT_NE(slot, nullptr);
    // The radio state already holds the create's status right after the create.
    const ZurkRadioState& state = slot->control()->radioState();
    EXPECT_EQ(state.priority, 4u);
    EXPECT_EQ(state.flag_sh, 1u);
    EXPECT_EQ(state.channel_id, 7);
    EXPECT_EQ(state.rc_interface, 1);
    EXPECT_EQ(state.standby_group, 9);
    EXPECT_TRUE(announced().empty());
    // At 999 ms nothing has been sent. The first announcement comes only at a full second.
    advance(999);
    EXPECT_TRUE(announced().empty());

    for (int second = 0; second < 2; ++second) {
        // The first pass reaches 1000 ms with one more millisecond, and the second pass adds a
        // whole second.
        advance(second == 0 ? 1 : 1000);
        std::vector<sig_proto> packets = announced();
        // Each announcement is four packets in a fixed order: flags, channel, remote channel,
        // standby.
        ASSERT_EQ(packets.size(), 4u) << "second " << second;
        EXPECT_EQ(packets[0].type, uint32_t(WM_FLAG));
        EXPECT_EQ(packets[0].priority, 4u);
        EXPECT_EQ(packets[0].flag_sh, 1u);
        EXPECT_EQ(packets[0].flag_p, 0u);
        EXPECT_EQ(packets[1].type, uint32_t(WM_CHAN));
        EXPECT_EQ(packets[1].wm_chan.id, 7u);
        EXPECT_FLOAT_EQ(packets[1].wm_chan.freq, 145.5f);
        EXPECT_EQ(packets[2].type, uint32_t(WM_SELECT_RC_CHAN));
        EXPECT_EQ(packets[2].wm_select_rc_chan.interface, 1u);
        EXPECT_EQ(packets[2].wm_select_rc_chan.channel, 2u);
        EXPECT_EQ(packets[3].type, uint32_t(WM_STANDBY));
        // A standby state of active goes out as 0.
        EXPECT_EQ(packets[3].wm_standby.state, 0u);
        EXPECT_EQ(packets[3].wm_standby.group, 9u);
    }

    EXPECT_EQ(send(slottest::message("seq 2 slot 11 destroy")), (Strings{"seq 2 slot 11 success"}));
    // Three more seconds after the destroy bring no packets, which shows the timer stopped with
    // the slot.
    advance(3000);
    EXPECT_TRUE(announced().empty());
}

} // namespace
