// A radio channel through the real kelvord binary on the simulated board:
// the controller creates a radio RTP slot, a far end on the board's
// RTP-extension device talks to it, and what each side sends reaches the
// other. The far end's packets are written here octet by octet from the
// packet layout (header: type, priority and flags; addresses last octet
// first), not with the gateway's own packer.

#include "asn1/coder_env.h"
#include "messages/lgcp.h"
#include "messages/term.h"
#include "tests/daemon/kelvord_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kelvordtest;

constexpr unsigned RadioSlot = 5;

// A radio create: G.729 to 127.0.0.1:40000 from port 65535, so that the
// RTCP socket takes any free port; a zurk status with priority 3 on channel
// 7 and the remote channel 1/2.
LGCP::Message radioCreate(unsigned seq, unsigned slot)
{
    LGCP::Message message;
    LGCP::CreateRtpParams& params = rtpCreate(message, seq, slot);
    TERM::RtpParams& rtp = params.set_codecRTP();
    rtp.set_ssrc(0x5A5A0001u);
    TERM::ZurkRadioStatus& status = rtp.set_radio().set_status().select_zurk();
    status.set_flags().set_prio(3);
    status.set_freq().set_channel(7);
    status.set_remote().set_no(1);
    status.set_remote().set_ch(2);
    params.set_txPayload(TERM::Payload::ptG729);
    params.set_rxPayload(TERM::Payload::ptG729);
    return message;
}

// The controller's modifier: the talker 10.7.0.5 (SSRC 0x77) with priority
// 2, as a transmit announcement while `ptt`, else as plain flags.
LGCP::Message talker(unsigned seq, bool ptt)
{
    LGCP::Message message;
    TERM::ZurkRadioModifier& modifier =
        command(message, seq, RadioSlot).select_ioctl().select_rtpExt().select_zurk();
    modifier.set_addr().set_session_addr() = "10.7.0.5";
    modifier.set_addr().set_session_ssrc(0x77);
    TERM::RadioFlags* flags;
    if (ptt) {
        TERM::RadioCommandWMTrans& trans = modifier.set_params().select_wm_trans();
        trans.set_ip() = "10.7.0.5";
        trans.set_ssrc(0x77);
        flags = &trans.set_flags();
    } else {
        flags = &modifier.set_params().select_wm_flags().set_flags();
    }
    flags->set_prio(2);
    flags->set_ptt(ptt);
    return message;
}

// The rtpExt signals received so far, decoded.
std::vector<LGCP::Message> radioSignals(const Controller& controller)
{
    std::vector<LGCP::Message> found;
    for (const std::string& frame : controller.signalFrames) {
        LGCP::Message message;
        ASN1::CoderEnv env(ASN1::CoderEnv::PER);
        if (ASN1::decode(frame.data(), frame.data() + frame.size(), &env, message, true) &&
            message.get_pdu().get_signal().rtpExt_isSelected())
            found.push_back(message);
    }
    return found;
}

// Waits until `count` rtpExt signals have come.
bool awaitRadioSignals(Controller& controller, size_t count)
{
    return eventually([&] {
        controller.receive(1, 20);
        return radioSignals(controller).size() >= count;
    });
}

// The lines of the device's request log naming `request`.
std::vector<std::string> logged(const Kelvord& gateway, const std::string& request)
{
    std::vector<std::string> lines;
    std::string text = board(gateway, "log rtp_ext 200");
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.find(request) != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

// Whether the far end was sent a packet ending in these octets (the gateway's
// status announcements come in between, once a second).
bool farEndGot(const Kelvord& gateway, const std::string& hex)
{
    std::string sent = board(gateway, "rtpext sent");
    return sent.find(' ' + hex + '\n') != std::string::npos;
}

// The gateway with its controller, which has created the radio slot.
class KelvordRadio : public ::testing::Test {
protected:
    void SetUp() override
    {
        gateway.start();
        ASSERT_TRUE(gateway.ready()) << gateway.err();
        link = std::make_unique<Controller>(gateway.port);
        ASSERT_TRUE(link->connected);
        link->send(radioCreate(1, RadioSlot));
        ASSERT_EQ(link->receive(1), Strings{"seq 1 slot 5 success"});
    }
    // In the sanitizer build the daemon reports there what went wrong in it.
    void TearDown() override
    {
        std::string err = gateway.err();
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
        EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
    }

    Kelvord gateway;
    std::unique_ptr<Controller> link;
};

TEST_F(KelvordRadio, CarriesRadioSignallingBetweenTheControllerAndTheFarEnd)
{
    Controller& controller = *link;
    std::string channels = board(gateway, "rtpext channels");
    EXPECT_NE(channels.find("inited=yes etype=4919 attached=yes"), std::string::npos) << channels;
    EXPECT_NE(channels.find("filter=none"), std::string::npos) << channels;

    // The far end presses PTT: type 3, priority 2 with the p flag.
    EXPECT_EQ(board(gateway, "rtpext inject 0x77 10.7.0.5 03240000"), "reached 1\n");
    ASSERT_TRUE(awaitRadioSignals(controller, 1)) << gateway.err();
    const LGCP::Message signal = radioSignals(controller).front();
    EXPECT_EQ(signal.get_slot().getValue(), long(RadioSlot));
    EXPECT_FALSE(signal.seq_isPresent());
    const TERM::RtpRadioRequest& request = signal.get_pdu().get_signal().get_rtpExt();
    // The status is the radio state the create gave.
    ASSERT_TRUE(request.get_status().zurk_isSelected());
    EXPECT_EQ(request.get_status().get_zurk().get_flags().get_prio().getValue(), 3);
    EXPECT_EQ(request.get_status().get_zurk().get_freq().get_channel().getValue(), 7);
    ASSERT_TRUE(request.request_isPresent() && request.get_request().zurk_isSelected());
    const TERM::ZurkRadioModifier& heard = request.get_request().get_zurk();
    EXPECT_EQ(std::string(heard.get_addr().get_session_addr()), "10.7.0.5");
    EXPECT_EQ(heard.get_addr().get_session_ssrc().getValue(), 0x77);
    ASSERT_TRUE(heard.get_params().gw_set_ptt_isSelected()) << heard.get_params().getSelectionName();
    EXPECT_TRUE(heard.get_params().get_gw_set_ptt().get_flags().get_ptt());
    EXPECT_EQ(heard.get_params().get_gw_set_ptt().get_flags().get_prio().getValue(), 2);
    // The far end's request alone sets no filter: the controller decides.
    EXPECT_TRUE(logged(gateway, "RTP_EXT_SET_FILTER").empty());

    // The controller gives the radio to that talker: the far end is told
    // (type 130, priority 2 with p; 10.7.0.5 last octet first; SSRC 0x77),
    // and the device passes only the talker from now on.
    controller.send(talker(2, true));
    EXPECT_EQ(controller.receive(1), Strings{"seq 2 slot 5 success"});
    EXPECT_TRUE(farEndGot(gateway, "822400000500070A00000077"));
    EXPECT_EQ(logged(gateway, "RTP_EXT_SET_FILTER"), Strings{"RTP_EXT_SET_FILTER addr=0A070005 -> 0"});
    EXPECT_EQ(board(gateway, "rtpext inject 0x78 10.7.0.6 03240000"), "reached 0\n");
    EXPECT_EQ(board(gateway, "rtpext inject 0x77 10.7.0.5 01240000"), "reached 1\n");
    ASSERT_TRUE(awaitRadioSignals(controller, 2));

    // PTT released: the far end hears plain flags, the filter goes.
    controller.send(talker(3, false));
    EXPECT_EQ(controller.receive(1), Strings{"seq 3 slot 5 success"});
    EXPECT_TRUE(farEndGot(gateway, "81200000"));
    EXPECT_EQ(logged(gateway, "RTP_EXT_CLEAR_FILTER").size(), 1u);
    EXPECT_EQ(board(gateway, "rtpext inject 0x78 10.7.0.6 03240000"), "reached 1\n");
    ASSERT_TRUE(awaitRadioSignals(controller, 3));

    EXPECT_EQ(controller.exchange({"seq 4 slot 5 destroy"}, 1), Strings{"seq 4 slot 5 success"});
    EXPECT_EQ(board(gateway, "rtpext channels"), "");
    EXPECT_EQ(logged(gateway, "RTP_EXT_DETACH"), Strings{"RTP_EXT_DETACH -> 0"});
    EXPECT_EQ(controller.exchange({"seq 5 ping"}, 1), Strings{"seq 5 success"});
}

// Radio slots destroyed at different moments, each beside a second radio
// slot that lives on: with far-end packets still queued for it, right after
// a modifier, pipelined with its create, and after a codec change. The
// gateway answers every destroy, the survivor still carries both ways, and
// nothing of the destroyed slots stays open on the device.
TEST_F(KelvordRadio, DestroysRadioSlotsAtAnyMomentAndServesOn)
{
    Controller& controller = *link;
    unsigned seq = 10;
    auto create = [&](unsigned slot) {
        controller.send(radioCreate(++seq, slot));
        return controller.receive(1) == Strings{"seq " + std::to_string(seq) + " slot " + std::to_string(slot) + " success"};
    };
    auto destroy = [&](unsigned slot) {
        ++seq;
        return controller.exchange({"seq " + std::to_string(seq) + " slot " + std::to_string(slot) + " destroy"}, 1) ==
               Strings{"seq " + std::to_string(seq) + " slot " + std::to_string(slot) + " success"};
    };
    // The survivor's modifier is written to the device after each destroy.
    auto survivorSpeaks = [&] {
        controller.send(talker(++seq, false));
        return controller.receive(1) == Strings{"seq " + std::to_string(seq) + " slot 5 success"};
    };

    ASSERT_TRUE(create(6));
    for (int i = 0; i < 20; ++i)
        board(gateway, "rtpext inject 0x90 10.9.0.1 03240000");
    EXPECT_TRUE(destroy(6)) << "with packets queued";
    EXPECT_TRUE(survivorSpeaks()) << gateway.err();

    ASSERT_TRUE(create(7));
    controller.send(talker(++seq, true));
    EXPECT_EQ(controller.receive(1).size(), 1u);
    EXPECT_TRUE(destroy(7)) << "right after a modifier";
    EXPECT_TRUE(survivorSpeaks()) << gateway.err();

    LGCP::Message again = radioCreate(++seq, 8);
    controller.send(again);
    ++seq;
    controller.send({"seq " + std::to_string(seq) + " slot 8 destroy"});
    EXPECT_EQ(controller.receive(2),
              (Strings{"seq " + std::to_string(seq - 1) + " slot 8 success",
                       "seq " + std::to_string(seq) + " slot 8 success"}))
        << "pipelined with its create";
    EXPECT_TRUE(survivorSpeaks()) << gateway.err();

    ASSERT_TRUE(create(9));
    LGCP::Message mode;
    command(mode, ++seq, 9).select_ioctl().select_encoder_mode(LGCP::CodecMode::alaw);
    controller.send(mode);
    EXPECT_EQ(controller.receive(1), Strings{"seq " + std::to_string(seq) + " slot 9 success"});
    EXPECT_TRUE(destroy(9)) << "after a codec change";
    EXPECT_TRUE(survivorSpeaks()) << gateway.err();

    // The survivor alone is left, and it still hears the far end.
    std::string channels = board(gateway, "rtpext channels");
    EXPECT_EQ(std::count(channels.begin(), channels.end(), '\n'), 1) << channels;
    size_t before = radioSignals(controller).size();
    EXPECT_EQ(board(gateway, "rtpext inject 0x77 10.7.0.5 03240000"), "reached 1\n");
    EXPECT_TRUE(awaitRadioSignals(controller, before + 1));
    EXPECT_TRUE(destroy(RadioSlot));
    EXPECT_EQ(board(gateway, "rtpext channels"), "");
}

// The far end adjusts the standby to "not set" (octet 255), which the
// controller link cannot encode: a flood of such packets writes a line now
// and then, naming the message's kind, not the message each time; the
// gateway serves on and carries the next packet it can.
TEST_F(KelvordRadio, AFloodOfPacketsTheLinkCannotEncodeWritesABoundedLog)
{
    Controller& controller = *link;
    const size_t before = gateway.err().size();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(board(gateway, "rtpext inject 0x77 10.7.0.5 0D240000FFFFFFFF"), "reached 1\n");
    EXPECT_EQ(controller.exchange({"seq 2 ping"}, 1), Strings{"seq 2 success"});
    const std::string err = gateway.err().substr(before);
    size_t lines = 0;
    for (size_t at = err.find("send fail: encode error! signal rtpExt slot 5"); at != std::string::npos;
         at = err.find("send fail: encode error!", at + 1))
        ++lines;
    EXPECT_GE(lines, 1u) << err;
    // One a second at most, however long the flood takes on a loaded machine.
    EXPECT_LE(lines, 20u) << err;
    EXPECT_LT(err.size(), 4096u) << err;

    EXPECT_EQ(board(gateway, "rtpext inject 0x77 10.7.0.5 03240000"), "reached 1\n");
    EXPECT_TRUE(awaitRadioSignals(controller, 1)) << gateway.err().substr(before);
}

} // namespace
