// The radio control and its two ends against the simulated RTP-extension
// device, on the test clock: the requests each scenario issues and the
// packets each end writes.
#include "board/device.h"
#include "board/device_paths.h"
#include "board/sim/board.h"
#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "radio/radio_control_ends.h"
#include "tests/radio/radio_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Board::Sim::RtpExt;
using Lines = std::vector<std::string>;

const uint32_t gwSsrc = 0xA1, wsSsrc = 0xB1, farSsrc = 0xC1;
const uint32_t gwAddr = addressOf("10.1.0.1"), wsAddr = addressOf("10.2.0.1"), farAddr = addressOf("10.3.0.1");
const rtp_ext_attach_session_params gwSession{11, 100}, wsSession{12, 200};
const rtp_ext_init_params etype{rtp_ext_gateway_etype};

// What a listener was told: the type and talker of the channel state at
// each report.
struct Reports : IZurkRadioControlNotify {
    explicit Reports(ZurkRadioControl& listened) : control(&listened) { listened.Bind(this); }
    const ZurkRadioControl* control;
    std::vector<std::pair<int, uint32_t>> got;
    void ZurkRadioControlNotify(TERM::RtpRadioRequest const&) override
    {
        got.emplace_back(control->channelState().type, control->channelState().session_addr);
    }
};

std::vector<uint8_t> packed(sig_proto packet)
{
    unsigned char buffer[1024];
    int n = sig_proto_pack(&packet, buffer, sizeof buffer);
    return std::vector<uint8_t>(buffer, buffer + (n > 0 ? n : 0));
}

sig_proto packet(int type, int priority = 3, int ptt = 0)
{
    sig_proto p;
    sig_proto_init(&p);
    p.type = static_cast<uint32_t>(type);
    p.priority = static_cast<uint32_t>(priority);
    p.flag_p = static_cast<uint32_t>(ptt);
    return p;
}

// The types of the packets the device carried from one sender.
std::vector<int> typesFrom(RtpExt& ext, uint32_t ssrc, bool clear = true)
{
    std::vector<int> types;
    for (const RtpExt::Packet& p : ext.sent()) {
        if (p.ssrc != ssrc)
            continue;
        sig_proto unpacked;
        sig_proto_init(&unpacked);
        sig_proto_unpack(&unpacked, p.octets.data(), static_cast<int>(p.octets.size()));
        types.push_back(static_cast<int>(unpacked.type));
    }
    if (clear)
        ext.clearSent();
    return types;
}

// The text after a log prefix of `head` ("rtp_ext[5] ") and the local time
// as "2004-03-01 12:00:00.000000:"; false when the line has no such prefix.
bool afterPrefix(const std::string& line, const std::string& head, std::string& rest)
{
    const std::string time = "dddd-dd-dd dd:dd:dd.dddddd:";
    if (line.size() < head.size() + time.size() || line.compare(0, head.size(), head) != 0)
        return false;
    for (size_t i = 0; i < time.size(); ++i) {
        char c = line[head.size() + i];
        if (time[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != time[i])
            return false;
    }
    rest = line.substr(head.size() + time.size());
    return true;
}

ZurkRadioState talking(int type, uint32_t talker, int ptt = 1)
{
    ZurkRadioState s;
    s.type = type;
    s.priority = 2;
    s.flag_p = static_cast<uint32_t>(ptt);
    s.session_addr = talker;
    return s;
}

class RadioControlTest : public ::testing::Test {
protected:
    RadioControlTest()
    {
        board.powerCycle();
        ext.station(gwSession.fd_rtp, gwSession.pid_rtp, gwSsrc, gwAddr);
        ext.station(wsSession.fd_rtp, wsSession.pid_rtp, wsSsrc, wsAddr);
    }

    // Loop passes until nothing is left to read.
    void run()
    {
        for (int i = 0; i < 4; ++i)
            multiplexer.pass(0);
    }
    void advance(long long ms)
    {
        clock.advance(ms);
        run();
    }
    // The device's requests since the last call, without the receive-status
    // requests of the bursts unless asked for.
    Lines requests(bool withStatus = false)
    {
        Lines lines;
        for (const auto& entry : ext.requests())
            if (withStatus || entry.number != RTP_EXT_RX_STATUS)
                lines.push_back(entry.text());
        ext.clearRequests();
        return lines;
    }
    unsigned inject(uint32_t ssrc, uint32_t addr, const sig_proto& p) { return ext.inject(ssrc, addr, packed(p)); }
    // How many reports one packet from the far end gives.
    size_t reportsOfOnePacket(ZurkRadioControl& control)
    {
        Reports reports(control);
        inject(farSsrc, farAddr, packet(GW_FLAG));
        run();
        control.Bind(nullptr);
        return reports.got.size();
    }

    Mux::ManualClock clock;
    Board::Sim::SimulatedBoard& board = Board::Sim::board();
    RtpExt& ext = board.rtpExt();
};

TEST_F(RadioControlTest, ExtensionAttachStartsStopsAndRestarts)
{
    ZurkRadioGWControl gw(5, gwSession, etype);
    EXPECT_TRUE(gw.hasExtension());
    EXPECT_EQ(requests(), (Lines{"RTP_EXT_INIT etype=4919 -> 0", "RTP_EXT_ATTACH fd_rtp=11 pid_rtp=100 -> 0"}));
    EXPECT_TRUE(gw.RtpExtStop());
    EXPECT_FALSE(gw.hasExtension());
    EXPECT_EQ(requests(), (Lines{"RTP_EXT_DETACH -> 0"}));
    EXPECT_TRUE(gw.RtpExtStart(false));
    EXPECT_EQ(requests(), (Lines{"RTP_EXT_INIT etype=4919 -> 0", "RTP_EXT_ATTACH fd_rtp=11 pid_rtp=100 -> 0"}));
    EXPECT_EQ(ext.opens(), 2u);

    // The restarted channel reads.
    EXPECT_EQ(reportsOfOnePacket(gw), 1u);
}

// A power cycle takes the driver away: the control lets the dead
// descriptor go rather than being woken on it every pass, and the restart
// opens the new driver.
TEST_F(RadioControlTest, ADriverThatGoesAwayIsLetGoUntilTheRestart)
{
    ZurkRadioGWControl gw(5, gwSession, etype);
    std::ostringstream log;
    std::streambuf* saved = std::clog.rdbuf(log.rdbuf());
    board.powerCycle();
    run();
    std::clog.rdbuf(saved);
    EXPECT_FALSE(gw.hasExtension());
    EXPECT_NE(log.str().find("/dev/rtp_ext: driver gone"), std::string::npos) << log.str();
    ASSERT_TRUE(gw.RtpExtStart(false));
    EXPECT_EQ(reportsOfOnePacket(gw), 1u);
}

TEST_F(RadioControlTest, InitOnlyAndRtpAttachKeepOffTheChannel)
{
    std::ostringstream errors;
    std::streambuf* saved = std::cerr.rdbuf(errors.rdbuf());
    {
        ZurkRadioWSControl initOnly(etype);
        EXPECT_EQ(requests(), (Lines{"RTP_EXT_INIT etype=4919 -> 0"}));
        std::string rest;
        EXPECT_TRUE(afterPrefix(initOnly.GetPrefix(), "rtp_ext ", rest) && rest.empty()) << initOnly.GetPrefix();
        EXPECT_TRUE(initOnly.RtpExtStop());
        EXPECT_TRUE(initOnly.RtpExtStart(false));
        EXPECT_EQ(requests(), Lines{});
        EXPECT_TRUE(initOnly.hasExtension());

        // The RTP attach goes to the RTP descriptor, at the start and at
        // each restart; here a descriptor of a device that does not know it
        // stands in, so the attach fails and says so.
        Fd standIn(Board::open(GetRtpExtDevName(), O_RDWR | O_NONBLOCK));
        requests();
        ZurkRadioGWControl rtpAttach(7, standIn, rtp_attach_session_params{3, 4});
        EXPECT_FALSE(rtpAttach.hasExtension());
        EXPECT_TRUE(rtpAttach.RtpExtStop());
        EXPECT_FALSE(rtpAttach.RtpExtStart(false));
        const std::string attach = "request 0xC0085209 -> -1 (Inappropriate ioctl for device)";
        EXPECT_EQ(requests(), (Lines{attach, attach}));
        EXPECT_TRUE(afterPrefix(rtpAttach.GetPrefix(), "rtp_ext[7] ", rest) && rest.empty()) << rtpAttach.GetPrefix();
    }
    std::cerr.rdbuf(saved);
    EXPECT_NE(errors.str().find("attach rtp session fail !!!"), std::string::npos) << errors.str();
}

TEST_F(RadioControlTest, AFailedStartIsReportedAndALaterStartReads)
{
    std::ostringstream errors;
    std::streambuf* saved = std::cerr.rdbuf(errors.rdbuf());
    struct Case {
        const char* fault;
        const char* line;
    } const cases[] = {{"open", "create rtp_ext session fail !!!"},
                       {"RTP_EXT_INIT", "init rtp_ext session fail !!!"},
                       {"RTP_EXT_ATTACH", "attach rtp_ext session fail !!!"}};
    for (const Case& c : cases) {
        errors.str("");
        if (std::string(c.fault) == "open")
            ext.setAbsent(true);
        else
            ext.failRequest(ext.requestInfo(c.fault)->number, EIO);
        ZurkRadioGWControl gw(5, gwSession, etype);
        ext.clearFaults();
        ext.setAbsent(false);
        EXPECT_FALSE(gw.hasExtension()) << c.fault;
        EXPECT_NE(errors.str().find(std::string(":") + c.line), std::string::npos) << errors.str();
        EXPECT_EQ(ext.openFiles(), 0u) << c.fault;

        ASSERT_TRUE(gw.RtpExtStart(false));
        EXPECT_EQ(reportsOfOnePacket(gw), 1u) << c.fault;
        gw.RtpExtStop();
    }
    std::cerr.rdbuf(saved);
}

// Runs of one type and sender collapse to their last packet; a packet that
// does not unpack is dropped without breaking a run.
TEST_F(RadioControlTest, BurstsCollapseToTheLastOfEachRun)
{
    ZurkRadioGWControl gw(5, gwSession, etype);
    Reports reports(gw);
    const uint32_t other = addressOf("10.3.0.2");
    sig_proto a1 = packet(GW_FLAG_RV), a2 = packet(GW_FLAG_RV), b1 = packet(GW_ADJUST_CHAN);
    a2.flag_rv = 1;
    const std::vector<uint8_t> junk{0x4D, 0, 0, 0};

    inject(farSsrc, farAddr, a1);
    ext.inject(farSsrc, farAddr, junk);
    inject(farSsrc, farAddr, a2);
    inject(farSsrc, other, a2); // same type, another sender
    inject(farSsrc, other, b1);
    ext.inject(farSsrc, other, junk);
    requests();
    run();
    EXPECT_EQ(reports.got, (std::vector<std::pair<int, uint32_t>>{
                               {GW_FLAG_RV, farAddr}, {GW_FLAG_RV, other}, {GW_ADJUST_CHAN, other}}));
    EXPECT_EQ(gw.channelState().flag_rv, 1u) << "the second of the run";
    // One status request before each read, the last finding the queue empty.
    EXPECT_EQ(requests(true).size(), 7u);

    // A lone packet is processed once; an event without input reads nothing.
    reports.got.clear();
    inject(farSsrc, farAddr, b1);
    run();
    gw.OnRtpExtEvent(0, POLLOUT);
    EXPECT_EQ(reports.got.size(), 1u);
    EXPECT_EQ(requests(true).size(), 2u);
}

// A flooding far end is read at most 256 packets an event; the rest waits
// for the next pass, and no read blocks on the empty queue.
TEST_F(RadioControlTest, OneEventReadsAtMost256Packets)
{
    ZurkRadioGWControl gw(5, gwSession, etype);
    Reports reports(gw);
    // As many as the device's queue takes, well over the cap.
    unsigned queued = 0;
    for (int i = 0; i < 300; ++i)
        queued += inject(farSsrc, farAddr, packet(i % 2 ? GW_FLAG_RV : GW_FLAG_SH));
    ASSERT_GT(queued, 256u);
    requests();
    multiplexer.pass(0);
    EXPECT_EQ(requests(true).size(), 256u);
    EXPECT_EQ(reports.got.size(), 256u);
    multiplexer.pass(0);
    EXPECT_EQ(reports.got.size(), queued);
    EXPECT_EQ(requests(true).size(), queued - 256 + 1);
}

// The talker filter follows the radio state that the controller sets.
TEST_F(RadioControlTest, TheFilterFollowsTheTalker)
{
    ZurkRadioGWControl gw(5, gwSession, etype);
    const uint32_t x = addressOf("10.9.0.1"), y = addressOf("10.9.0.2");
    requests();
    struct Step {
        const char* what;
        ZurkRadioState state;
        Lines requests;
    } const steps[] = {
        {"PTT with X", talking(WM_TRANS, x), {"RTP_EXT_SET_FILTER addr=0A090001 -> 0"}},
        {"X again", talking(WM_TRANS, x), {}},
        {"talker Y", talking(WM_SEL_CALL_TRANS, y), {"RTP_EXT_SET_FILTER addr=0A090002 -> 0"}},
        {"PTT off", talking(WM_FLAG, 0, 0), {"RTP_EXT_CLEAR_FILTER -> 0"}},
        {"PTT off again", talking(WM_FLAG, 0, 0), {}},
    };
    for (const Step& step : steps) {
        gw.SendRadioStateToChan(step.state);
        EXPECT_EQ(requests(), step.requests) << step.what;
    }
    // A packet of the talker leaves the filter alone.
    gw.SendRadioStateToChan(talking(WM_TRANS, farAddr));
    requests();
    inject(farSsrc, farAddr, packet(GW_FLAG_RV));
    run();
    EXPECT_EQ(requests(), Lines{});
    EXPECT_EQ(typesFrom(ext, gwSsrc), (std::vector<int>{WM_TRANS, WM_TRANS, WM_SEL_CALL_TRANS, WM_FLAG, WM_FLAG, WM_TRANS}));
}

// A failed filter request leaves the filter as it was, and the next update
// retries; meanwhile the access rule keeps other senders off the radio.
TEST_F(RadioControlTest, AFailedFilterRequestIsRetriedAndAccessHolds)
{
    std::ostringstream errors;
    std::streambuf* saved = std::cerr.rdbuf(errors.rdbuf());
    ZurkRadioGWControl gw(5, gwSession, etype);
    Reports reports(gw);
    const uint32_t intruder = addressOf("10.3.0.9");
    ext.failRequest(RTP_EXT_SET_FILTER, EIO);
    requests();
    gw.SendRadioStateToChan(talking(WM_TRANS, farAddr));
    EXPECT_FALSE(gw.filterSet());
    EXPECT_NE(errors.str().find("set filer rtp_ext session fail !!!"), std::string::npos);

    // The driver passes everybody: a low-priority claim of another sender
    // is refused, a higher-priority one taken; both retry the filter.
    inject(farSsrc, intruder, packet(GW_FLAG_PTT, 5, 1));
    run();
    EXPECT_TRUE(reports.got.empty()) << "refused";
    EXPECT_TRUE(gw.filterSet());
    EXPECT_EQ(requests(), (Lines{"RTP_EXT_SET_FILTER addr=0A030001 -> -1 (Input/output error)",
                                 "RTP_EXT_SET_FILTER addr=0A030001 -> 0"}));
    // Now the driver drops the intruder; the talker still gets through.
    inject(farSsrc, intruder, packet(GW_FLAG_PTT, 1, 1));
    inject(farSsrc, farAddr, packet(GW_FLAG_RV));
    run();
    EXPECT_EQ(reports.got, (std::vector<std::pair<int, uint32_t>>{{GW_FLAG_RV, farAddr}}));
    EXPECT_EQ(ext.channels().at(0).filteredOut, 1u);

    ext.failRequest(RTP_EXT_CLEAR_FILTER, EIO);
    gw.SendRadioStateToChan(talking(WM_FLAG, 0, 0));
    EXPECT_TRUE(gw.filterSet());
    gw.SendRadioStateToChan(talking(WM_FLAG, 0, 0));
    EXPECT_FALSE(gw.filterSet());
    EXPECT_EQ(requests(), (Lines{"RTP_EXT_CLEAR_FILTER -> -1 (Input/output error)", "RTP_EXT_CLEAR_FILTER -> 0"}));
    std::cerr.rdbuf(saved);
}

// The access rule while somebody talks: the talker itself, or a strictly
// higher priority push-to-talk claim. Any sender while nobody talks.
TEST_F(RadioControlTest, TheAccessRuleOfTheGatewayEnd)
{
    ZurkRadioGWControl gw(5, gwSession, etype);
    ZurkRadioWSControl ws(6, wsSession, etype);
    ZurkRadioState radio = talking(WM_TRANS, farAddr);
    gw.SendRadioStateToChan(radio); // priority 2
    struct Case {
        int type, priority, ptt;
        uint32_t sender;
        bool accepted;
    } const cases[] = {
        {GW_FLAG_RV, 9, 0, farAddr, true},          {GW_FLAG_RV, 0, 0, wsAddr, false},
        {GW_FLAG_PTT, 1, 1, wsAddr, true},          {GW_FLAG_PTT, 2, 1, wsAddr, false},
        {GW_FLAG_PTT, 1, 0, wsAddr, false},         {GW_ADJUST_CHAN, 0, 1, wsAddr, false},
    };
    for (const Case& c : cases) {
        ZurkRadioState received;
        sig_proto p = packet(c.type, c.priority, c.ptt);
        p.sender_addr = c.sender;
        ZurkRadio::DecodeProto(p, received);
        EXPECT_EQ(gw.AccessFormChanToRadio(received) != 0, c.accepted) << c.type << " " << c.priority;
        EXPECT_EQ(ws.AccessFormChanToRadio(received), 1);
    }
    gw.SendRadioStateToChan(talking(WM_FLAG, 0, 0));
    ZurkRadioState anyone;
    anyone.type = GW_FLAG_RV;
    anyone.priority = 15;
    anyone.sender_addr = wsAddr;
    EXPECT_EQ(gw.AccessFormChanToRadio(anyone), 1);
}

// The gateway's announcements: each kind once a second, a kind just sent
// for the controller waits its second, the timer coming back 10 ms after
// the oldest clock turns a second old.
TEST_F(RadioControlTest, TheGatewayAnnouncesOnItsTimer)
{
    ZurkRadioGWControl gw(5, gwSession, etype);
    ZurkRadioState standby;
    standby.type = WM_STANDBY;
    standby.standby_state = 1;
    standby.standby_group = 0;
    standby.standby_receiver_state = 0;
    gw.SendRadioStateToChan(standby);
    gw.SetTimerEnable(true);
    ext.clearSent();
    advance(999);
    EXPECT_EQ(typesFrom(ext, gwSsrc), std::vector<int>{});
    advance(1);
    EXPECT_EQ(typesFrom(ext, gwSsrc), (std::vector<int>{WM_FLAG, WM_CHAN, WM_SELECT_RC_CHAN, WM_STANDBY}));
    EXPECT_EQ(gw.lastTimerDelay(), 1000);

    advance(600);
    ZurkRadioState rc;
    rc.type = WM_SELECT_RC_CHAN;
    rc.rc_interface = 1;
    rc.rc_channel = 2;
    gw.SendRadioStateToChan(rc);
    EXPECT_EQ(typesFrom(ext, gwSsrc), std::vector<int>{WM_SELECT_RC_CHAN});
    advance(400);
    EXPECT_EQ(typesFrom(ext, gwSsrc), (std::vector<int>{WM_FLAG, WM_CHAN, WM_STANDBY})) << "not repeated 400 ms on";
    EXPECT_EQ(gw.lastTimerDelay(), 610);
    advance(609);
    EXPECT_EQ(typesFrom(ext, gwSsrc), std::vector<int>{});
    advance(1);
    EXPECT_EQ(typesFrom(ext, gwSsrc), std::vector<int>{WM_SELECT_RC_CHAN});

    // The radio state accumulates what the controller sets; each kind is
    // announced while its values are 0 or more.
    struct Case {
        const char* what;
        ZurkRadioState state;
        std::vector<int> announced;
    };
    ZurkRadioState noChan;
    noChan.type = WM_CHAN;
    noChan.channel_id = -1;
    ZurkRadioState noFreq;
    noFreq.type = WM_CHAN;
    noFreq.freq = -1.0f;
    ZurkRadioState chan;
    chan.type = WM_CHAN;
    ZurkRadioState noRc = rc;
    noRc.rc_channel = -1;
    ZurkRadioState halfStandby = standby;
    halfStandby.standby_group = -1;
    const Case cases[] = {
        {"PTT", talking(WM_TRANS, farAddr), {WM_TRANS, WM_CHAN, WM_SELECT_RC_CHAN, WM_STANDBY}},
        {"no channel", noChan, {WM_FLAG, WM_SELECT_RC_CHAN, WM_STANDBY}},
        {"no frequency", noFreq, {WM_FLAG, WM_SELECT_RC_CHAN, WM_STANDBY}},
        {"channel back", chan, {WM_FLAG, WM_CHAN, WM_SELECT_RC_CHAN, WM_STANDBY}},
        {"no remote channel", noRc, {WM_FLAG, WM_CHAN, WM_STANDBY}},
        {"half a standby", halfStandby, {WM_FLAG, WM_CHAN}},
    };
    for (const Case& c : cases) {
        gw.SendRadioStateToChan(c.state);
        advance(1000);
        typesFrom(ext, gwSsrc);
        advance(1000);
        EXPECT_EQ(typesFrom(ext, gwSsrc), c.announced) << c.what;
    }
    EXPECT_EQ(gw.radioState().type, WM_CHAN) << "the last kind announced";
}

// Only the gateway mode stamps the resend clocks when it sends for the
// controller.
TEST_F(RadioControlTest, OnlyTheGatewayModeHoldsBackAKindJustSent)
{
    for (auto mode : {ZurkRadioControl::gatewayMode, ZurkRadioControl::workstationMode}) {
        ZurkRadioGWControl gw(5, gwSession, etype);
        gw.SetRadioControlMode(mode);
        gw.SetTimerEnable(true);
        advance(600);
        ZurkRadioState flag;
        flag.type = WM_FLAG;
        gw.SendRadioStateToChan(flag);
        ext.clearSent();
        advance(400);
        std::vector<int> expected{WM_CHAN, WM_SELECT_RC_CHAN};
        if (mode == ZurkRadioControl::workstationMode)
            expected.insert(expected.begin(), WM_FLAG);
        EXPECT_EQ(typesFrom(ext, gwSsrc), expected) << mode;
    }
}

TEST_F(RadioControlTest, AnnouncementsGoOnAcrossTheClockWrap)
{
    clock.setMilliseconds((1ull << 32) - 500);
    ZurkRadioGWControl gw(5, gwSession, etype);
    gw.SetTimerEnable(true);
    ext.clearSent();
    for (int second = 0; second < 3; ++second) {
        advance(1000);
        EXPECT_EQ(typesFrom(ext, gwSsrc), (std::vector<int>{WM_FLAG, WM_CHAN, WM_SELECT_RC_CHAN})) << second;
        EXPECT_EQ(gw.lastTimerDelay(), 1000);
    }
    // A clock stamped ahead of now (the clock stepped back) counts as due.
    clock.advance(-5000);
    gw.OnSendStatus(nullptr);
    EXPECT_EQ(typesFrom(ext, gwSsrc), (std::vector<int>{WM_FLAG, WM_CHAN, WM_SELECT_RC_CHAN}));
}

TEST_F(RadioControlTest, TimerSettingsAndAQuietWorkstation)
{
    ZurkRadioWSControl ws(6, wsSession, etype);
    ws.SetTimer(0);
    EXPECT_EQ(ws.lastTimerDelay(), 1000);
    ws.SetTimer(-5);
    EXPECT_EQ(ws.lastTimerDelay(), 1000);
    ws.SetTimerEnable(true);
    ext.clearSent();
    for (int i = 0; i < 3; ++i)
        advance(1000);
    EXPECT_EQ(typesFrom(ext, wsSsrc), std::vector<int>{});
    ws.SetTimerEnable(false);
    EXPECT_FALSE(ws.timerEnabled());
}

TEST_F(RadioControlTest, DebugTracesCarryThePrefix)
{
    ZurkRadioGWControl gw(5, gwSession, etype);
    std::ostringstream log;
    std::streambuf* saved = std::clog.rdbuf(log.rdbuf());
    gw.SetDebug(true);
    inject(farSsrc, farAddr, packet(GW_FLAG_RV));
    run();
    gw.SendRadioStateToChan(talking(WM_TRANS, farAddr));
    gw.SetDebug(false);
    inject(farSsrc, farAddr, packet(GW_FLAG_SH));
    run();
    std::clog.rdbuf(saved);
    std::istringstream lines(log.str());
    std::string line;
    std::vector<std::string> tails;
    while (std::getline(lines, line)) {
        if (line.compare(0, 7, "rtp_ext") != 0)
            continue; // the request's value notation goes on over lines
        std::string rest;
        ASSERT_TRUE(afterPrefix(line, "rtp_ext[5] ", rest)) << line;
        tails.push_back(rest.substr(0, 40));
    }
    EXPECT_EQ(tails, (Lines{"receive extension packet(s)!", "command=0x5 send extension to controller",
                            "command=0x82 receive extension from cont"}));
}

// A workstation end and a gateway end on one radio network: the
// workstation's PTT reaches the gateway's controller, the controller's
// answer reaches the workstation, and the gateway's announcements too.
TEST_F(RadioControlTest, AGatewayAndAWorkstationTalkThroughTheDevice)
{
    ZurkRadioGWControl gw(5, gwSession, etype);
    ZurkRadioWSControl ws(6, wsSession, etype);
    ws.SetRadioControlMode(ZurkRadioControl::workstationMode);
    gw.SetTimerEnable(true);
    Reports atGateway(gw), atWorkstation(ws);
    requests();

    // The workstation keys: its local PTT names no talker, so its own
    // filter goes to no address (kept so: the driver is told to take only
    // the talker, and there is none yet).
    ZurkRadioState ptt;
    ptt.type = GW_FLAG_PTT;
    ptt.priority = 1;
    ptt.flag_p = 1;
    ws.SendRadioStateToChan(ptt);
    run();
    ASSERT_EQ(atGateway.got.size(), 1u);
    EXPECT_EQ(atGateway.got[0], std::make_pair(int(GW_FLAG_PTT), wsAddr)) << "the workstation is the talker";
    EXPECT_EQ(gw.channelState().flag_p, 1u);
    EXPECT_EQ(requests(), (Lines{"RTP_EXT_SET_FILTER addr=00000000 -> 0"}));

    // The controller keys the radio for the workstation: the gateway takes
    // only the workstation; the workstation's filter keeps the report out.
    gw.SendRadioStateToChan(talking(WM_TRANS, wsAddr));
    run();
    EXPECT_EQ(requests(), (Lines{"RTP_EXT_SET_FILTER addr=0A020001 -> 0"}));
    EXPECT_TRUE(atWorkstation.got.empty());

    // The workstation lets go; the controller unkeys; the report arrives.
    ptt.flag_p = 0;
    ws.SendRadioStateToChan(ptt);
    run();
    EXPECT_EQ(atGateway.got.size(), 2u);
    EXPECT_EQ(gw.channelState().flag_p, 0u);
    gw.SendRadioStateToChan(talking(WM_FLAG, 0, 0));
    run();
    EXPECT_EQ(requests(), (Lines{"RTP_EXT_CLEAR_FILTER -> 0", "RTP_EXT_CLEAR_FILTER -> 0"}));
    ASSERT_EQ(atWorkstation.got.size(), 1u);
    EXPECT_EQ(atWorkstation.got[0].first, WM_FLAG);

    // The gateway's announcements reach the workstation, one report each.
    advance(1000);
    EXPECT_EQ(atWorkstation.got.size(), 4u);
    EXPECT_EQ(ws.channelState().type, WM_SELECT_RC_CHAN);
    EXPECT_EQ(typesFrom(ext, gwSsrc, false), (std::vector<int>{WM_TRANS, WM_FLAG, WM_FLAG, WM_CHAN, WM_SELECT_RC_CHAN}));
    EXPECT_EQ(typesFrom(ext, wsSsrc), (std::vector<int>{GW_FLAG_PTT, GW_FLAG_PTT}));
    EXPECT_EQ(ext.channels().at(1).filteredOut, 1u);
}

} // namespace
