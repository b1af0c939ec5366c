/*
 * Tests TonecReceiver together with the single TonecReceiverService. A receiver works one timeslot
 * of the simulated tone engine: it switches detectors, passes on settings and drives the tone
 * generator. The service hands out detection ids, reads event records on multiplexer passes and
 * routes each record to a receiver. Checks read the engine's request log and Capture copies of
 * std::clog and std::cerr. Tone sequences run on a manual clock: after advances it and runs one
 * pass, so timers fire at exact milliseconds.
 */
#include "board/tonec_receiver.h"

#include "board/sim/board.h"
#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "messages/lgcp.h"
#include "messages/term.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using Hardware::TonecReceiver;
using Hardware::TonecReceiverService;
using testsupport::Capture;
using Lines = std::vector<std::string>;

// A slot's part that owns a timeslot on the tone engine; it writes down what
// reaches it, one word each: "event code=5 timestamp=1000", "complete".
class Receiver : public TonecReceiver {
public:
    explicit Receiver(unsigned timeslot) : timeslot_(timeslot) {}
    // The timeslot is fixed at construction and tells the service which records belong to this
    // receiver.
    unsigned tonec_timeslot() const override { return timeslot_; }

    // Swapping empties seen, so each check sees only what arrived since the last take.
    Lines take()
    {
        Lines out;
        out.swap(seen);
        return out;
    }

    Lines seen;

protected:
    void tonec_event(const Params& params) override
    {
        // Records only code and timestamp, not id or timeslot, so routing is checked by which
        // receiver gets the record.
        seen.push_back("event code=" + std::to_string(params.code) + " timestamp=" + std::to_string(params.timestamp));
    }
    void tone_gen_complete() override { seen.push_back("complete"); }

private:
    unsigned timeslot_;
};

LGCP::TranslateDtmfParams digits(const std::vector<std::pair<int, int>>& tones)
{
    LGCP::TranslateDtmfParams request;
    for (const auto& tone : tones) {
        LGCP::DualTone digit;
        digit.set_freq1(tone.first);
        digit.set_freq2(tone.second);
        request.set_digits().push_back(digit);
    }
    return request;
}

TERM::SelcalCommand selcal(const char* signs)
{
    TERM::SelcalCommand command;
    command.set_signs().assign(signs);
    return command;
}

// Every test starts with the engine as after power-on and the service's
// descriptor open; the service keeps it over power-on, so the test programs
// share one service whatever order their tests run in.
class TonecTest : public ::testing::Test {
protected:
    TonecTest()
    {
        // The service is one instance in the process and may still hold its descriptor from an
        // earlier test, so init runs only when it is not active.
        engine.powerOn();
        if (!service.IsActive())
            service.init();
        // Resetting the counter makes each test's first enable get id 1.
        service.setLastDetectionId(0);
        multiplexer.pass(0);
        engine.clearRequests();
    }

    // The requests the engine took since the last call, as its log prints them.
    Lines requests()
    {
        Lines lines = engine.requestLines();
        engine.clearRequests();
        return lines;
    }
    // The loop moves on by `ms` and runs one pass.
    void after(long ms)
    {
        clock.advance(ms);
        multiplexer.pass(0);
    }

    Mux::ManualClock clock;
    Board::Sim::ToneEngine& engine = Board::Sim::board().toneEngine();
    TonecReceiverService& service = TonecReceiverService::instance();
};

// Zero frequencies and amplitudes switch the generator off.
const char* const dialOff = "DTMF_DIAL timeslot=5 freq1=0 freq2=0 amp1=0 amp2=0 -> 0";
// Nonzero frequencies at zero amplitude make a silent pause.
const char* const dialSilence = "DTMF_DIAL timeslot=5 freq1=1000 freq2=1000 amp1=0 amp2=0 -> 0";

TEST_F(TonecTest, SwitchesTheDetectorOnlyWhenItsFlagChangesWithANewIdForEachEnable)
{
    Receiver receiver(5);
    {
        Capture errors(std::cerr);
        // The detector is already off, so this returns true without a request. The second
        // enable(true) sends nothing either.
        EXPECT_TRUE(receiver.enableDTMF(false)) << "a new receiver's detector is off";
        EXPECT_TRUE(receiver.enableDTMF(true));
        EXPECT_TRUE(receiver.enableDTMF(true));
        EXPECT_TRUE(receiver.disableDTMF());
        EXPECT_TRUE(receiver.enableDTMF(true));
        // The done lines go to the error stream, like the failures.
        EXPECT_EQ(errors.text(), "DTMF_ENABLE_DETECTOR done: timeslot=5 id=1\n"
                                 "DTMF_DISABLE_DETECTOR done: timeslot=5\n"
                                 "DTMF_ENABLE_DETECTOR done: timeslot=5 id=2\n");
    }
    EXPECT_EQ(requests(), (Lines{"DTMF_ENABLE_DETECTOR timeslot=5 id=1 -> 0", "DTMF_DISABLE_DETECTOR timeslot=5 -> 0",
                                 "DTMF_ENABLE_DETECTOR timeslot=5 id=2 -> 0"}));
    // Two enables reached the engine, so the receiver holds the second id.
    EXPECT_EQ(receiver.detectionId(), 2u);

    // The counter is the service's: another receiver takes the next id.
    Receiver other(6);
    Capture errors(std::cerr);
    other.enableDTMF(true);
    EXPECT_EQ(other.detectionId(), 3u);
}

TEST_F(TonecTest, DetectionIdsWrapToOneAndARefusedEnableStillUsesOne)
{
    Receiver receiver(5);
    Capture errors(std::cerr);
    // The next id is 0xFFFFFFFF = 4294967295, which the refused enable uses. After it, the counter
    // goes past 0 to 1.
    service.setLastDetectionId(0xFFFFFFFEu);
    engine.failRequest(DTMF_ENABLE_DETECTOR, ENODEV);
    EXPECT_FALSE(receiver.enableDTMF(true));
    EXPECT_FALSE(receiver.detectorEnabled());
    // The refused enable leaves the receiver's id and flag unchanged, but the counter has still
    // moved on.
    EXPECT_EQ(receiver.detectionId(), 0u) << "a refused enable leaves the receiver alone";
    EXPECT_EQ(errors.text(), "DTMF_ENABLE_DETECTOR fail: timeslot=5 id=4294967295 errno=\"No such device\"\n");

    EXPECT_TRUE(receiver.enableDTMF(true));
    EXPECT_EQ(receiver.detectionId(), 1u) << "0 is never handed out";
}

TEST_F(TonecTest, RoutesEachRecordToTheOldestReceiverOfItsTimeslotUnderItsDetectionId)
{
    // The enable order gives newer id 1, older id 2 and elsewhere id 3. Records for timeslot 5 go
    // to older, which was built first.
    Receiver older(5), newer(5), elsewhere(7);
    Capture errors(std::cerr);
    newer.enableDTMF(true);
    older.enableDTMF(true);
    elsewhere.enableDTMF(true);
    ASSERT_EQ(older.detectionId(), 2u);

    Capture log(std::clog);
    engine.inject(dtmf_event{5, 5, 1000, 2});  // delivered
    // Id 1 does not match older's id 2, so the record is logged as spurious with rid=2 and
    // dropped.
    engine.inject(dtmf_event{6, 5, 1010, 1});  // the newer one's id: stale for the older
    engine.inject(dtmf_event{7, 9, 1020, 2});  // nobody's timeslot
    engine.inject(dtmf_event{8, 7, 1030, 3});  // delivered
    multiplexer.pass(0);

    EXPECT_EQ(older.take(), Lines{"event code=5 timestamp=1000"});
    EXPECT_EQ(newer.take(), Lines{}) << "a later receiver of the same timeslot never sees a record";
    EXPECT_EQ(elsewhere.take(), Lines{"event code=8 timestamp=1030"});
    EXPECT_EQ(log.text(), "dtmf event:  timestamp=1000 timeslot=5 code=5 id=2\n"
                          "dtmf event:  timestamp=1010 timeslot=5 code=6 id=1\n"
                          "ignore spurious dtmf event:  timestamp=1010 timeslot=5 code=6 id=1 rid=2\n"
                          "dtmf event:  timestamp=1020 timeslot=9 code=7 id=2\n"
                          "dtmf event:  timestamp=1030 timeslot=7 code=8 id=3\n");
    EXPECT_NE(errors.text().find("receive tonec event from unknown timeslot 9\n"), std::string::npos);

    // The older receiver decides even when only the newer one listens.
    older.disableDTMF();
    engine.inject(dtmf_event{9, 5, 1040, 2});
    Capture more(std::clog);
    multiplexer.pass(0);
    EXPECT_EQ(older.take(), Lines{});
    EXPECT_EQ(newer.take(), Lines{});
    EXPECT_NE(more.text().find("ignore spurious dtmf event (DTMF disabled):  timestamp=1040 timeslot=5 code=9 id=2\n"),
              std::string::npos);
}

TEST_F(TonecTest, TheIvaSwitchesShareTheDetectorFlag)
{
    Receiver receiver(5);
    Capture errors(std::cerr);
    {
        Capture log(std::clog);
        // IVA sets the same flag, so enableDTMF(true) then sends nothing and takes no new id.
        EXPECT_TRUE(receiver.enableIVA(true));
        EXPECT_EQ(log.text(), "IVA_DETECTOR_ENABLE[5] ok\n");
    }
    EXPECT_TRUE(receiver.enableDTMF(true));
    EXPECT_EQ(requests(), Lines{"IVA_DETECTOR_ENABLE timeslot=5 -> 0"}) << "the detector counts as on already";
    EXPECT_EQ(receiver.detectionId(), 0u);

    // The IVA detector reports under the timeslot's last detection id, 0 here.
    Capture log(std::clog);
    // 0x0A00 shows as 2560 in the receiver's decimal text.
    ASSERT_TRUE(engine.detect(5, 0x0A00, 300));
    multiplexer.pass(0);
    EXPECT_EQ(receiver.take(), Lines{"event code=2560 timestamp=300"});

    // Switching IVA off mutes DTMF too.
    EXPECT_TRUE(receiver.enableIVA(false));
    // The id 0 matches the receiver, but the cleared flag drops the record.
    engine.inject(dtmf_event{1, 5, 400, 0});
    multiplexer.pass(0);
    EXPECT_EQ(receiver.take(), Lines{});
    EXPECT_NE(log.text().find("ignore spurious dtmf event (DTMF disabled):"), std::string::npos);
}

TEST_F(TonecTest, OneReadinessDrainsTheQueueAndABrokenRecordEndsThePass)
{
    Receiver receiver(5);
    Capture errors(std::cerr);
    Capture log(std::clog);
    receiver.enableDTMF(true);
    uint8_t shortRecord[10] = {};
    // Two good records, a short one, then a good one.
    engine.inject(dtmf_event{1, 5, 10, 1});
    engine.inject(dtmf_event{2, 5, 20, 1});
    engine.inject(shortRecord, sizeof shortRecord);
    engine.inject(dtmf_event{3, 5, 30, 1});
    // The first pass delivers the first two and stops at the short record. The second pass goes on
    // with the fourth.
    multiplexer.pass(0);
    EXPECT_EQ(receiver.take(), (Lines{"event code=1 timestamp=10", "event code=2 timestamp=20"}));
    EXPECT_NE(errors.text().find("fail to read from tonec: short record of 10 octets dropped\n"), std::string::npos);
    multiplexer.pass(0);
    EXPECT_EQ(receiver.take(), Lines{"event code=3 timestamp=30"}) << "the next readiness goes on";

    // Makes one read fail with EIO. The record behind it is delivered at the next pass.
    engine.failRead(EIO);
    engine.inject(dtmf_event{4, 5, 40, 1});
    multiplexer.pass(0);
    EXPECT_NE(errors.text().find("fail to read from tonec: Input/output error\n"), std::string::npos);
    multiplexer.pass(0);
    EXPECT_EQ(receiver.take(), Lines{"event code=4 timestamp=40"}) << "the handler stays registered";
}

TEST_F(TonecTest, ADeviceThatWentAwayIsLetGoAndOpenedAgainByTheNextConfiguration)
{
    Receiver receiver(5);
    Capture errors(std::cerr);
    // The power cycle closes the device. The read sees end of file, and the service lets the
    // descriptor go.
    Board::Sim::board().powerCycle();
    multiplexer.pass(0);
    EXPECT_NE(errors.text().find("fail to read from tonec: end of file, device closed\n"), std::string::npos);
    EXPECT_FALSE(service.IsActive()) << "left registered it would be readable on every pass";

    Capture log(std::clog);
    // A configuration request opens the device again.
    EXPECT_TRUE(receiver.configureIVA(LGCP::IVAParams()));
    EXPECT_TRUE(service.IsActive());
}

TEST_F(TonecTest, WithoutTheDeviceConfigurationsTryToOpenItAndOtherRequestsFail)
{
    Receiver receiver(5);
    // With the device closed and absent, each configure tries to open it and fails. echoCancel and
    // enableDTMF fail with EBADF instead, and the enable still uses id 1.
    service.Release();
    engine.setAbsent(true);
    Capture errors(std::cerr);
    EXPECT_FALSE(receiver.configureDTMF(LGCP::DTMFParams()));
    EXPECT_FALSE(receiver.configureIVA(LGCP::IVAParams()));
    EXPECT_FALSE(receiver.echoCancel(true));
    EXPECT_FALSE(receiver.enableDTMF(true));
    EXPECT_EQ(errors.text(), "open tonec fail, DTMF proceeding disabled: No such file or directory\n"
                             "configure DTMF fail: (interface not opened) timeslot=5\n"
                             "open tonec fail, DTMF proceeding disabled: No such file or directory\n"
                             "configure IVA fail: (interface not opened) timeslot=5\n"
                             "CHANNEL_LMS_ON fail: timeslot=5 errno=\"Bad file descriptor\"\n"
                             "DTMF_ENABLE_DETECTOR fail: timeslot=5 id=1 errno=\"Bad file descriptor\"\n");
    // The engine is shared by every test, so its presence is restored before the next one.
    engine.setAbsent(false);
}

TEST_F(TonecTest, PassesSettingsThroughAndLogsEachRequestOnItsStream)
{
    Receiver receiver(5);
    LGCP::DTMFParams dtmf;
    dtmf.set_threshold().set_twist(8);
    dtmf.set_threshold().set_ratio(6);
    dtmf.set_threshold().set_noise(3);
    dtmf.set_level().set_silence(20);
    LGCP::IVAParams iva;
    iva.set_det_lvl_dB(-30);

    Capture errors(std::cerr);
    Capture log(std::clog);
    EXPECT_TRUE(receiver.configureDTMF(dtmf));
    EXPECT_TRUE(receiver.configureIVA(iva));
    EXPECT_TRUE(receiver.echoCancel(true));
    EXPECT_TRUE(receiver.echoCancel(false));
    EXPECT_TRUE(receiver.enableDTMFReject(true));
    engine.failRequest(DTMF_REJECTION_DISABLE, EIO);
    EXPECT_FALSE(receiver.enableDTMFReject(false));
    engine.failRequest(DTMF_CONFIGURE_DETECTOR, EIO);
    EXPECT_FALSE(receiver.configureDTMF(dtmf));

    EXPECT_EQ(requests(), (Lines{"DTMF_CONFIGURE_DETECTOR timeslot=5 twist=8 ratio=6 silence=20 noise=3 -> 0",
                                 "IVA_CONFIGURE_DETECTOR timeslot=5 det_lvl_dB=-30 -> 0",
                                 "CHANNEL_LMS_ON timeslot=5 -> 0", "CHANNEL_LMS_OFF timeslot=5 -> 0",
                                 "DTMF_REJECTION_ENABLE timeslot=5 -> 0",
                                 "DTMF_REJECTION_DISABLE timeslot=5 -> -1 (Input/output error)",
                                 "DTMF_CONFIGURE_DETECTOR timeslot=5 twist=8 ratio=6 silence=20 noise=3 -> -1 "
                                 "(Input/output error)"}));
    EXPECT_EQ(log.text(), "DTMF_CONFIGURE_DETECTOR ts=5 twist=8 ratio=6 noise=3 silence=20\n"
                          "IVA_CONFIGURE_DETECTOR ts=5 det_lvl_dB=-30\n"
                          "CHANNEL_LMS_ON[5] ok\n"
                          "CHANNEL_LMS_OFF[5] ok\n"
                          "DTMF_REJECTION_ENABLE[5] ok\n");
    // Successful requests log to std::clog and failures to std::cerr.
    EXPECT_EQ(errors.text(), "DTMF_REJECTION_DISABLE fail: timeslot=5 errno=\"Input/output error\"\n"
                             "DTMF_CONFIGURE_DETECTOR fail: timeslot=5 errno=\"Input/output error\"\n");
}

TEST_F(TonecTest, CleanBeforeDestroySwitchesOffWhatTheReceiverSwitchedOn)
{
    Capture errors(std::cerr);
    Capture log(std::clog);
    Receiver idle(4);
    // A receiver that switched nothing on sends nothing.
    idle.CleanBeforeDestroy();
    EXPECT_EQ(requests(), Lines{});

    Receiver receiver(5);
    receiver.enableDTMFReject(true);
    receiver.enableDTMF(true);
    receiver.enableIVA(true);
    receiver.enableToneGenerator(697, 1209, 100, 100);
    requests();
    receiver.CleanBeforeDestroy();
    // The order sent is detector, then IVA, then rejection.
    EXPECT_EQ(requests(), (Lines{"DTMF_DISABLE_DETECTOR timeslot=5 -> 0", "IVA_DETECTOR_DISABLE timeslot=5 -> 0",
                                 "DTMF_REJECTION_DISABLE timeslot=5 -> 0"}))
        << "the generator keeps its setting";
}

TEST_F(TonecTest, SendsEachDigitForItsToneDurationThenAPauseThenReportsTheEnd)
{
    Receiver receiver(5);
    receiver.translateDTMF(digits({{697, 1209}, {770, 1336}, {941, 1633}}));
    EXPECT_TRUE(receiver.is_inDTMFTransmit());
    Lines sent = requests();
    // A trace with the 70 ms default: digit at 0, silence at 70, digit at 140, silence at 210,
    // digit at 280, silence at 350, then at 420 off and the end.
    for (int step = 0; step < 6; ++step) {
        after(69);
        EXPECT_EQ(requests(), Lines{}) << "step " << step << " is 70 ms";
        after(1);
        Lines more = requests();
        sent.insert(sent.end(), more.begin(), more.end());
    }
    EXPECT_EQ(sent, (Lines{"DTMF_DIAL timeslot=5 freq1=697 freq2=1209 amp1=16384 amp2=16384 -> 0", dialSilence,
                           "DTMF_DIAL timeslot=5 freq1=770 freq2=1336 amp1=16384 amp2=16384 -> 0", dialSilence,
                           "DTMF_DIAL timeslot=5 freq1=941 freq2=1633 amp1=16384 amp2=16384 -> 0", dialSilence,
                           dialOff}));
    // The end is reported in the same pass as the off request.
    EXPECT_EQ(receiver.take(), Lines{"complete"}) << "3 x (70 + 70) ms after the first digit";
    EXPECT_FALSE(receiver.is_inDTMFTransmit());
}

TEST_F(TonecTest, TakesTheRequestsAmplitudesAndDurationsAndANewRequestReplacesTheRest)
{
    Receiver receiver(5);
    LGCP::TranslateDtmfParams request = digits({{697, 1209}, {770, 1336}, {852, 1477}});
    request.set_amp1(1000);
    // 0x12000 keeps its low 16 bits, 0x2000, which is 8192.
    request.set_amp2(0x12000);  // the low 16 bits
    request.set_toneDuration(100);
    request.set_pauseDuration(40);
    receiver.translateDTMF(request);
    EXPECT_EQ(requests(), Lines{"DTMF_DIAL timeslot=5 freq1=697 freq2=1209 amp1=1000 amp2=8192 -> 0"});

    LGCP::TranslateDtmfParams replacement = digits({{941, 1336}});
    receiver.translateDTMF(replacement);
    // The replacement is queued: the running tone keeps the first request's 100 ms. The
    // replacement's 70 ms pause follows, and the first request's last two digits are never sent.
    EXPECT_EQ(requests(), Lines{}) << "the running tone goes on";
    after(70);
    after(30);
    EXPECT_EQ(requests(), Lines{dialSilence}) << "still the first request's tone duration";
    after(70);
    EXPECT_EQ(requests(), Lines{"DTMF_DIAL timeslot=5 freq1=941 freq2=1336 amp1=16384 amp2=16384 -> 0"});
    after(70);
    after(70);
    EXPECT_EQ(requests(), (Lines{dialSilence, dialOff}));
    EXPECT_EQ(receiver.take(), Lines{"complete"});
}

TEST_F(TonecTest, ControllerDurationsStayWithinWhatTheLoopTakesForATimer)
{
    // A negative or huge duration would make the loop take the wait for a
    // jump of the clock and re-arm every timer of the process.
    Receiver receiver(5);
    LGCP::TranslateDtmfParams request = digits({{697, 1209}});
    // -5 ms counts as 0, so the silence comes on the next pass. The 2,000,000,000 ms pause is cut
    // to 7,200,000, when off is sent.
    request.set_toneDuration(-5);
    request.set_pauseDuration(2000000000);
    receiver.translateDTMF(request);
    requests();
    after(0);
    EXPECT_EQ(requests(), Lines{dialSilence}) << "a negative duration is none";
    after(7199999);
    EXPECT_EQ(requests(), Lines{});
    after(1);
    EXPECT_EQ(requests(), Lines{dialOff});
    EXPECT_EQ(receiver.take(), Lines{"complete"});
}

TEST_F(TonecTest, AnEmptyStringSwitchesTheGeneratorOffAndEndsAtOnce)
{
    Receiver receiver(5);
    // No digits: off goes out at once and the end is reported in the same call.
    receiver.translateDTMF(LGCP::TranslateDtmfParams());
    EXPECT_EQ(requests(), Lines{dialOff});
    EXPECT_EQ(receiver.take(), Lines{"complete"});
    EXPECT_FALSE(receiver.is_inDTMFTransmit());
}

TEST_F(TonecTest, TheAudibleCallAlternatesToneAndSilenceUntilCancelled)
{
    // 425 Hz alone at amplitude 2048, then 1000 ms of tone and 3000 ms of silence, again and
    // again.
    const char* const tone = "DTMF_DIAL timeslot=5 freq1=425 freq2=0 amp1=2048 amp2=2048 -> 0";
    Receiver receiver(5);
    receiver.activateAudibleCall();
    EXPECT_EQ(requests(), Lines{tone});
    after(1000);
    EXPECT_EQ(requests(), Lines{dialSilence});
    after(2999);
    EXPECT_EQ(requests(), Lines{});
    after(1);
    EXPECT_EQ(requests(), Lines{tone});
    receiver.cancelAudibleCall();
    EXPECT_EQ(requests(), Lines{dialOff});
    after(10000);
    EXPECT_EQ(requests(), Lines{}) << "no tone after the cancel";
    // Without a string in progress, this returns false and sends nothing.
    EXPECT_FALSE(receiver.disableToneGenerator(false)) << "no string in progress";
    EXPECT_EQ(requests(), Lines{});
}

TEST_F(TonecTest, ADtmfStringOutlivesACancelAndTakesTheTimerFromTheCadence)
{
    Receiver receiver(5);
    receiver.activateAudibleCall();
    receiver.translateDTMF(digits({{697, 1209}}));
    requests();
    // The string holds the generator, so the cancel sends no off.
    receiver.cancelAudibleCall();
    EXPECT_EQ(requests(), Lines{}) << "a string in progress is left alone";
    after(70);
    after(70);
    EXPECT_EQ(requests(), (Lines{dialSilence, dialOff}));
    EXPECT_EQ(receiver.take(), Lines{"complete"});
    after(5000);
    EXPECT_EQ(requests(), Lines{}) << "the cadence ended when the string took the timer";

    // A forced stop ends a string at once, without reporting its end.
    receiver.translateDTMF(digits({{697, 1209}, {770, 1336}}));
    requests();
    // During a string, this sends off at once, returns true and reports no end.
    EXPECT_TRUE(receiver.disableToneGenerator(false));
    EXPECT_EQ(requests(), Lines{dialOff});
    after(1000);
    EXPECT_EQ(requests(), Lines{});
    EXPECT_EQ(receiver.take(), Lines{});
}

TEST_F(TonecTest, SelcalTakesFourSignsAndRefusesFewer)
{
    Receiver receiver(5);
    Capture errors(std::cerr);
    // Fewer than four signs are refused and nothing is sent.
    receiver.translateSelcal(selcal("ABC"));
    EXPECT_EQ(requests(), Lines{});
    EXPECT_EQ(errors.text(), "SELCAL_DIAL fail: timeslot=5 incorect signs:ABC\n");
    // The controller's text is escaped: one line, whatever it holds.
    TERM::SelcalCommand forged;
    // Three octets: a newline, a NUL and 'C'. They are logged escaped as \x0A\x00C.
    forged.set_signs().assign(std::string("\n\0C", 3));
    receiver.translateSelcal(forged);
    EXPECT_EQ(errors.text(), "SELCAL_DIAL fail: timeslot=5 incorect signs:ABC\n"
                             "SELCAL_DIAL fail: timeslot=5 incorect signs:\\x0A\\x00C\n");

    // Longer strings are cut to their first four signs and sent at the default amplitude of 12000.
    receiver.translateSelcal(selcal("ABCDEF"));
    TERM::SelcalCommand loud = selcal("1234");
    loud.set_amp(3000);
    receiver.translateSelcal(loud);
    EXPECT_EQ(requests(), (Lines{"SELCAL_DIAL timeslot=5 amp=12000 signs=\"ABCD\" -> 0",
                                 "SELCAL_DIAL timeslot=5 amp=3000 signs=\"1234\" -> 0"}));
}

TEST(DtmfTones, HoldsTheSixteenCharactersWithTheirFrequencyPairs)
{
    struct Case {
        char digit;
        uint16_t low, high;
    } cases[] = {{'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'A', 697, 1633},
                 {'4', 770, 1209}, {'5', 770, 1336}, {'6', 770, 1477}, {'B', 770, 1633},
                 {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477}, {'C', 852, 1633},
                 {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}, {'D', 941, 1633}};
    // Rows are 697, 770, 852 and 941 Hz, and columns 1209, 1336, 1477 and 1633 Hz: the sixteen
    // keys of the DTMF keypad. 'E' is not one of them.
    EXPECT_EQ(Dtmf::tonesValidator.size(), 16u);
    for (const Case& c : cases) {
        Dtmf::TonesValidator::Frequencies f;
        ASSERT_TRUE(Dtmf::tonesValidator.find(c.digit, f)) << c.digit;
        EXPECT_EQ(f, Dtmf::TonesValidator::Frequencies(c.low, c.high)) << c.digit;
    }
    Dtmf::TonesValidator::Frequencies f;
    EXPECT_FALSE(Dtmf::tonesValidator.find('E', f));
}

} // namespace
