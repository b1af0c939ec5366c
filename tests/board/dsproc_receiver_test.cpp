/*
 * Tests how the voice-processing receiver service turns receiver calls into requests on the
 * simulated voice engine, and engine records into receiver callbacks. A Receiver subclass records
 * each callback as one text line. The fixture resets the engine, the shared service singleton and
 * its feature-id counter. Switching a feature sends DSPROC_ENABLE or DSPROC_DISABLE with a feature
 * mask, and configuring sends DSPROC_CONFIGURE records. Injected engine records reach receivers
 * only when multiplexer.pass(0) runs the service's read. Tests compare the engine's request log,
 * the std::cerr and std::clog text and the lines each receiver saw.
 */
#include "board/dsproc_receiver.h"

#include "board/sim/board.h"
#include "board/tonec_receiver.h"
#include "core/traces.h"
#include "framework/multiplexer.h"
#include "messages/lgcp.h"
#include "messages/term.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Hardware::DSProcReceiver;
using Hardware::DSProcReceiverService;
using testsupport::Capture;
using Lines = std::vector<std::string>;

// Settings as the request log shows them: their octets as the driver gets
// them, in the host's byte order.
template <class Settings>
std::string settingsText(const Settings& settings)
{
    // The settings must be exactly the size of the configure record's settings, so the produced
    // text lines up with the request log's settings field.
    static_assert(sizeof settings == sizeof(dsproc_configure_params::settings));
    unsigned char octets[sizeof settings];
    std::memcpy(octets, &settings, sizeof settings);
    std::string text;
    for (unsigned char octet : octets) {
        char two[3];
        // Two upper-case hex digits per octet, in memory order, as the request log prints them.
        std::snprintf(two, sizeof two, "%02X", octet);
        text += two;
    }
    return text;
}

// A slot's part that owns a timeslot on the voice-processing engine; it writes
// down what reaches it, one line each.
class Receiver : public DSProcReceiver {
public:
    explicit Receiver(unsigned timeslot) : timeslot_(timeslot) {}
    // The timeslot the service uses to find this receiver for incoming records.
    unsigned dsproc_timeslot() const override { return timeslot_; }

    Lines take()
    {
        // Hands over and empties the recorded lines, so each check sees only what arrived since
        // the last take.
        Lines out;
        out.swap(seen);
        return out;
    }

    // Public so that BothEngines can add its tone lines to the same list.
    Lines seen;

protected:
    void dsproc_vad_event(const Hardware::DSProcVADEvent& event) override
    {
        seen.push_back("vad rx=" + std::to_string(event.vad_rx) + " tx=" + std::to_string(event.vad_tx));
    }
    void dsproc_bss_event(const ::dsproc_bss_event* event) override
    {
        std::ostringstream os;
        // Streaming the float makes 0.5 print as "0.5".
        os << "bss " << event->score;
        seen.push_back(os.str());
    }
    void dsproc_sd_event(const Hardware::DSProcSDEvent& event) override
    {
        seen.push_back("sd rx=" + std::to_string(event.sd_rx));
    }
    void dsproc_tone_flt_event(const ::dsproc_tone_event* event) override
    {
        seen.push_back("tone " + std::to_string(event->freq) + " presence=" + std::to_string(event->presence));
    }
    void dsproc_flags_event(const ::dsproc_flags_event* event) override
    {
        seen.push_back("flags " + std::to_string(event->flags) + " mask=" + std::to_string(event->mask));
    }

private:
    unsigned timeslot_;
};

template <class Body>
dsproc_event record(uint32_t timeslot, uint32_t id, uint32_t type, const Body& body)
{
    // Builds a raw engine record: the header fields, plus the body's bytes copied to the front of
    // the body octets, with the rest left zero.
    dsproc_event event{};
    event.timeslot = timeslot;
    event.id = id;
    event.type = type;
    std::memcpy(event.body.octets, &body, sizeof body);
    return event;
}

dsproc_event vad(uint32_t timeslot, uint32_t id, uint32_t dirMask, int32_t rx, int32_t tx)
{
    // dirMask selects which of rx and tx carry the driver's values; the routing test shows a
    // direction left out of the mask arrives as -1.
    return record(timeslot, id, DSPROC_VAD, dsproc_vad_body{dirMask, rx, tx});
}

LGCP::VADParams vadV2(int voiceMs, int silenceMs, int energyDb)
{
    TERM::VADParamsV2 v2;
    v2.set_voice_th_msec(voiceMs);
    v2.set_silence_th_msec(silenceMs);
    v2.set_e_th_dB(energyDb);
    LGCP::VADParams params;
    params.select_v2(v2);
    return params;
}

LGCP::VADParams vadV1()
{
    LGCP::VADParams params;
    // The v1 alternative carries no values; under a version 2 driver it is rejected.
    params.select_v1();
    return params;
}

// Every test starts with the engine as after power-on, the service's
// descriptor open and the trace switches off.
class DSProcTest : public ::testing::Test {
protected:
    DSProcTest()
    {
        engine.powerOn();
        // The service is a singleton kept across tests; it is initialised only if an earlier test
        // left it closed.
        if (!service.IsActive())
            service.init();
        // Resets the shared id counter, so the next id handed out is 1.
        service.setLastFeatureId(0);
        // Turns every trace switch off.
        traces = TraceCtl();
        // Runs one pass, so records left over from an earlier test are handled before this test's
        // receivers exist.
        multiplexer.pass(0);
        engine.clearRequests();
    }
    // Switches off any traces a test turned on, so later tests see the default.
    ~DSProcTest() override { traces = TraceCtl(); }

    Lines requests()
    {
        Lines lines = engine.requestLines();
        engine.clearRequests();
        return lines;
    }
    // The configuration record of the only DSPROC_CONFIGURE request since the last call.
    dsproc_configure_params configured()
    {
        auto taken = engine.requests(DSPROC_CONFIGURE);
        engine.clearRequests();
        EXPECT_EQ(taken.size(), 1u);
        // Returns an empty record when no request was made, after the size check has already
        // failed the test.
        return taken.empty() ? dsproc_configure_params{} : taken.front().as<dsproc_configure_params>();
    }

    Board::Sim::VoiceEngine& engine = Board::Sim::board().voiceEngine();
    DSProcReceiverService& service = DSProcReceiverService::instance();
};

TEST_F(DSProcTest, SwitchesEachFeatureFromItsInitialStateUnderItsCodeAndTexts)
{
    struct Case {
        const char* name;
        bool (DSProcReceiver::*enable)(bool);
        uint32_t code;
        bool startsUndetermined;  // switching off a new receiver reaches the device
    } cases[] = {{"VAD", &DSProcReceiver::enableVAD, 1, true},
                 {"SD", &DSProcReceiver::enableSD, 2, true},
                 {"BSS", &DSProcReceiver::enableBSS, 16, false},
                 {"NG", &DSProcReceiver::enableNG, 128, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name, code = std::to_string(c.code);
        Receiver receiver(5);
        // The next id handed out is 11.
        service.setLastFeatureId(10);
        Capture errors(std::cerr);
        // Five calls, three of which repeat the current state. Only changes reach the device. VAD
        // and SD start undetermined, so for them even the first switch-off is sent.
        EXPECT_TRUE((receiver.*c.enable)(false));
        EXPECT_TRUE((receiver.*c.enable)(true));
        EXPECT_TRUE((receiver.*c.enable)(true));
        EXPECT_TRUE((receiver.*c.enable)(false));
        EXPECT_TRUE((receiver.*c.enable)(false));

        // DSPROC_DISABLE always carries id 0.
        Lines expected = {"DSPROC_ENABLE timeslot=5 id=11 mask=" + code + " -> 0",
                          "DSPROC_DISABLE timeslot=5 id=0 mask=" + code + " -> 0"};
        std::string lines = "DSPROC_ENABLE " + name + " done: timeslot=5 id=11\n" + "DSPROC_DISABLE " + name +
                            " done: timeslot=5\n";
        if (c.startsUndetermined) {
            expected.insert(expected.begin(), "DSPROC_DISABLE timeslot=5 id=0 mask=" + code + " -> 0");
            lines = "DSPROC_DISABLE " + name + " done: timeslot=5\n" + lines;
        }
        EXPECT_EQ(requests(), expected);
        EXPECT_EQ(errors.text(), lines) << "the done lines go to the error stream";

        // failRequest makes the next request of that kind fail with EIO; the refused enable still
        // took id 12, as the fail line checked below shows.
        engine.failRequest(DSPROC_ENABLE, EIO);
        EXPECT_FALSE((receiver.*c.enable)(true));
        engine.failRequest(DSPROC_DISABLE, EIO);
        // From 20 the enable gets id 21 and succeeds, so the following switch-off is a real change
        // and meets the armed DISABLE fault.
        service.setLastFeatureId(20);
        (receiver.*c.enable)(true);
        EXPECT_FALSE((receiver.*c.enable)(false));
        EXPECT_NE(errors.text().find("DSPROC_ENABLE " + name +
                                     " fail: timeslot=5 id=12 errno=\"Input/output error\"\n"),
                  std::string::npos);
        EXPECT_NE(errors.text().find("DSPROC_DISABLE " + name + " fail: timeslot=5 errno=\"Input/output error\"\n"),
                  std::string::npos);
        // Drops this case's requests, so the next case starts with an empty log.
        requests();
    }
}

TEST_F(DSProcTest, OneIdCounterServesEveryFeatureAndReceiverAndWrapsToOne)
{
    Receiver first(5), second(6);
    Capture errors(std::cerr);
    // Counter at 0xFFFFFFFD. VAD takes 0xFFFFFFFE and the refused BSS enable 0xFFFFFFFF. The next
    // BSS enable wraps past 0 to 1, and SD then takes 2.
    service.setLastFeatureId(0xFFFFFFFDu);
    EXPECT_TRUE(first.enableVAD(true));
    engine.failRequest(DSPROC_ENABLE, EIO);
    EXPECT_FALSE(second.enableBSS(true)) << "a refused enable still takes an id";
    EXPECT_TRUE(second.enableBSS(true));
    EXPECT_TRUE(first.enableSD(true));
    EXPECT_EQ(first.vadId(), 0xFFFFFFFEu);
    EXPECT_EQ(first.sdId(), 2u);
    EXPECT_EQ(second.bssState(), 1);
    EXPECT_EQ(requests(), (Lines{"DSPROC_ENABLE timeslot=5 id=4294967294 mask=1 -> 0",
                                 "DSPROC_ENABLE timeslot=6 id=4294967295 mask=16 -> -1 (Input/output error)",
                                 "DSPROC_ENABLE timeslot=6 id=1 mask=16 -> 0",
                                 "DSPROC_ENABLE timeslot=5 id=2 mask=2 -> 0"}));
}

TEST_F(DSProcTest, MutesTheDirectionsAskedForAndRecordsTheOthersAsOff)
{
    Receiver receiver(5);
    Capture errors(std::cerr);
    // Muting both directions uses mask 12 and the repeat sends nothing. Asking for rx only sends
    // mask 4 under a new id and records tx as off.
    EXPECT_TRUE(receiver.enableMute(true, true));
    EXPECT_TRUE(receiver.enableMute(true, true));
    EXPECT_TRUE(receiver.enableMute(true, false));
    EXPECT_EQ(receiver.rxMuteState(), 1);
    EXPECT_EQ(receiver.txMuteState(), 0);
    EXPECT_EQ(receiver.muteId(), 2u);
    // disableMute switches both directions off with mask 12; the second call changes nothing and
    // sends nothing.
    EXPECT_TRUE(receiver.disableMute());
    EXPECT_TRUE(receiver.disableMute());
    EXPECT_EQ(requests(), (Lines{"DSPROC_ENABLE timeslot=5 id=1 mask=12 -> 0", "DSPROC_ENABLE timeslot=5 id=2 mask=4 -> 0",
                                 "DSPROC_DISABLE timeslot=5 id=0 mask=12 -> 0"}));
    EXPECT_EQ(errors.text(), "DSPROC_ENABLE MUTE done: timeslot=5 id=1\n"
                             "DSPROC_ENABLE MUTE done: timeslot=5 id=2\n"
                             "DSPROC_DISABLE MUTE done: timeslot=5\n");

    Receiver fresh(6);
    EXPECT_TRUE(fresh.disableMute());
    EXPECT_EQ(requests(), Lines{"DSPROC_DISABLE timeslot=6 id=0 mask=12 -> 0"}) << "undetermined until switched";
}

TEST_F(DSProcTest, ConfiguresVadByTheDriversVersion)
{
    Receiver receiver(5);
    Capture errors(std::cerr);
    Capture log(std::clog);

    // The engine answers the version query with 2 by default, so the v2 settings are copied into
    // vad_v2 under feature 1.
    EXPECT_TRUE(receiver.configureVAD(vadV2(250, 600, 0x1F3)));
    dsproc_configure_params v2 = configured();
    EXPECT_EQ(v2.timeslot, 5u);
    EXPECT_EQ(v2.feature, 1u);
    EXPECT_EQ(v2.settings.vad_v2.voice_th_msec, 250);
    EXPECT_EQ(v2.settings.vad_v2.silence_th_msec, 600);
    EXPECT_EQ(v2.settings.vad_v2.e_th_dB, 0xF3) << "cut to its octet";
    EXPECT_EQ(log.text(), "DSPROC_CONFIGURE VAD ts=5\n");

    // v1 params under a version 2 driver: the version is asked, no configure is sent and the call
    // fails.
    EXPECT_FALSE(receiver.configureVAD(vadV1()));
    EXPECT_EQ(requests(), Lines{"DSPROC_GET_VERSION value=0 -> 2"}) << "no configuration without v2 settings";
    EXPECT_EQ(errors.text(), "DSPROC_CONFIGURE VAD: params not specified for v2:  timeslot=5\n");

    // Any other version, or a driver that cannot tell, takes the fixed words.
    for (int version : {1, 3, -1}) {
        SCOPED_TRACE(version);
        // Each configureVAD asks the version again, so for the failing case the fault is armed
        // again after every configure.
        if (version < 0)
            engine.failRequest(DSPROC_GET_VERSION, EINVAL);
        else
            engine.setVersion(version);
        for (const LGCP::VADParams& params : {vadV1(), vadV2(250, 600, 10)}) {
            EXPECT_TRUE(receiver.configureVAD(params));
            dsproc_configure_params fixed = configured();
            // Outside version 2 the params are ignored and the same three fixed words are sent.
            EXPECT_EQ(fixed.settings.vad.words[0], 3u);
            EXPECT_EQ(fixed.settings.vad.words[1], 127u);
            EXPECT_EQ(fixed.settings.vad.words[2], 0u);
            if (version < 0)
                engine.failRequest(DSPROC_GET_VERSION, EINVAL);
        }
        // Drops a fault still armed after the last round.
        engine.clearFaults();
    }

    engine.setVersion(1);
    // Under version 1 the configure request itself fails with EIO, so the call returns false.
    engine.failRequest(DSPROC_CONFIGURE, EIO);
    EXPECT_FALSE(receiver.configureVAD(vadV1()));
    EXPECT_NE(errors.text().find("DSPROC_CONFIGURE VAD fail: timeslot=5 errno=\"Input/output error\"\n"),
              std::string::npos);
}

TEST_F(DSProcTest, ConfiguresDelaysGainToneFiltersAndSignalDetection)
{
    Receiver receiver(5);
    Capture log(std::clog);
    Capture errors(std::cerr);
    receiver.configureDelays(40, 0);
    EXPECT_TRUE(receiver.delaysSet());
    receiver.configureRxGain(-6);
    EXPECT_TRUE(receiver.gainSet());
    // Frequency 0x10000 + 2100: the record holds 2100, while the log prints the full 67636.
    receiver.configureToneFilter(0x10000 + 2100, 1, 300, -20);
    EXPECT_TRUE(receiver.configureSD());
    receiver.disableToneAll();
    // -20 as a signed octet, as the record stores the detection level.
    const uint8_t minus20dB = 0xEC;
    // A gain of -6 dB is the octet FA, which the log prints as 250. The SD configure sends
    // all-zero settings under feature 2, and disableToneAll sends a DISABLE with mask 256.
    EXPECT_EQ(requests(),
              (Lines{"DSPROC_CONFIGURE timeslot=5 feature=32 settings=" + settingsText(dsproc_delay_settings{40, 0, 0}) +
                         " -> 0",
                     "DSPROC_CONFIGURE timeslot=5 feature=64 settings=FA0000000000000000000000 -> 0",
                     "DSPROC_CONFIGURE timeslot=5 feature=256 settings=" +
                         settingsText(dsproc_tone_filter_settings{2100, 1, 0, 300, minus20dB, {}}) + " -> 0",
                     "DSPROC_CONFIGURE timeslot=5 feature=2 settings=000000000000000000000000 -> 0",
                     "DSPROC_DISABLE timeslot=5 id=0 mask=256 -> 0"}));
    EXPECT_EQ(log.text(), "DSPROC_CONFIGURE DELAYS ts=5 rx=40 tx=0\n"
                          "DSPROC_CONFIGURE RX GAIN ts=5 gain_dB=250\n"
                          "DSPROC_CONFIGURE TONE FILTER ts=5 freq=67636, en=1, dur_th_msec=300, det_lvl_dB=-20\n"
                          "DSPROC_CONFIGURE SD ts=5\n"
                          "DISABLE ALL TONE done:  ts=5\n");
    EXPECT_EQ(errors.text(), "");

    // The flags follow the values asked for, whatever the device answers.
    engine.failRequest(DSPROC_CONFIGURE, EIO, 3);
    receiver.configureDelays(0, 0);
    receiver.configureRxGain(0);
    EXPECT_FALSE(receiver.configureSD());
    EXPECT_FALSE(receiver.delaysSet());
    EXPECT_FALSE(receiver.gainSet());
    EXPECT_EQ(errors.text(), "DSPROC_CONFIGURE DELAYS fail: timeslot=5 errno=\"Input/output error\"\n"
                             "DSPROC_CONFIGURE Rx Gain fail: timeslot=5 errno=\"Input/output error\"\n"
                             "DSPROC_CONFIGURE SD fail: timeslot=5 errno=\"Input/output error\"\n");
    requests();
    // Delays and gain are recorded as unset, so cleaning sends only the tone-filter disable.
    receiver.CleanBeforeDestroy();
    EXPECT_EQ(requests(), Lines{"DSPROC_DISABLE timeslot=5 id=0 mask=256 -> 0"});
}

TEST_F(DSProcTest, CleanBeforeDestroyUndoesWhatIsOnInItsOrder)
{
    Receiver receiver(5);
    Capture errors(std::cerr);
    Capture log(std::clog);
    receiver.enableSD(true);
    receiver.enableMute(true, true);
    receiver.enableNG(true);
    receiver.enableBSS(true);
    receiver.enableVAD(true);
    receiver.configureRxGain(3);
    receiver.configureDelays(0, 20);
    requests();
    // Cleaning disables VAD, then BSS, then NG. It writes zero delays and gain because both were
    // set, and ends by disabling every tone filter.
    receiver.CleanBeforeDestroy();
    EXPECT_EQ(requests(), (Lines{"DSPROC_DISABLE timeslot=5 id=0 mask=1 -> 0", "DSPROC_DISABLE timeslot=5 id=0 mask=16 -> 0",
                                 "DSPROC_DISABLE timeslot=5 id=0 mask=128 -> 0",
                                 "DSPROC_CONFIGURE timeslot=5 feature=32 settings=000000000000000000000000 -> 0",
                                 "DSPROC_CONFIGURE timeslot=5 feature=64 settings=000000000000000000000000 -> 0",
                                 "DSPROC_DISABLE timeslot=5 id=0 mask=256 -> 0"}))
        << "SD and mute are left alone";
}

TEST_F(DSProcTest, RoutesEachRecordByTypeToTheOldestReceiverOfItsTimeslot)
{
    // Two receivers on timeslot 5; the older one registered first.
    Receiver older(5), newer(5);
    Capture errors(std::cerr);
    struct Case {
        const char* what;
        // Runs before the record is injected. The cases run in order on the same receiver, so each
        // setUp changes the state every later case sees. For example, VAD switched on takes id 1
        // and SD then takes 2, which is why id 1 is stale for SD.
        std::function<void()> setUp;
        dsproc_event event;
        Lines delivered;
    } cases[] = {
        {"a VAD record reaches a receiver that never switched VAD when its id is 0", [] {},
         vad(5, 0, 3, 1, 0), {"vad rx=1 tx=0"}},
        {"directions the mask leaves out are -1", [] {}, vad(5, 0, 0, 7, 7), {"vad rx=-1 tx=-1"}},
        {"only vad_tx carries the driver's value under mask 2", [] {}, vad(5, 0, 2, 7, 8), {"vad rx=-1 tx=8"}},
        {"a stale VAD id is dropped", [&] { older.enableVAD(true); }, vad(5, 0, 3, 1, 1), {}},
        {"VAD under its id", [] {}, vad(5, 1, 1, 1, 0), {"vad rx=1 tx=-1"}},
        {"VAD switched off is dropped", [&] { older.disableVAD(); }, vad(5, 1, 1, 1, 0), {}},
        {"an SD record under the receiver's id (0 before any enable)", [] {},
         record(5, 0, DSPROC_SD, int32_t(4)), {"sd rx=4"}},
        {"SD switched on takes its new id", [&] { older.enableSD(true); },
         record(5, 2, DSPROC_SD, int32_t(-2)), {"sd rx=-2"}},
        {"a stale SD id is dropped", [] {}, record(5, 1, DSPROC_SD, int32_t(1)), {}},
        {"SD switched off is dropped", [&] { older.disableSD(); }, record(5, 2, DSPROC_SD, int32_t(1)), {}},
        {"BSS is dropped until switched on", [] {}, record(5, 0, DSPROC_BSS, dsproc_bss_event{0.5f}), {}},
        {"BSS on takes any id", [&] { older.enableBSS(true); }, record(5, 77, DSPROC_BSS, dsproc_bss_event{0.5f}),
         {"bss 0.5"}},
        {"tone filters whatever the state", [] {},
         record(5, 0, DSPROC_TONE_FILTER, dsproc_tone_event{2100, 1, {9, 9, 9}}), {"tone 2100 presence=1"}},
        {"flags whatever the state", [] {}, record(5, 9, DSPROC_FLAGS, dsproc_flags_event{1u << 29, 3u << 29}),
         {"flags 536870912 mask=1610612736"}},
        {"another type is dropped", [] {}, record(5, 0, 4, int32_t(0)), {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        engine.inject(c.event);
        // One pass reads the injected record and routes it.
        multiplexer.pass(0);
        EXPECT_EQ(older.take(), c.delivered);
        EXPECT_EQ(newer.take(), Lines{}) << "a later receiver of the same timeslot never sees a record";
    }
}

TEST_F(DSProcTest, TracesRecordsAndDropsOnlyWhileTheSwitchIsOn)
{
    Receiver receiver(5);
    Capture errors(std::cerr);
    receiver.enableVAD(true);
    // VAD is switched on with id 1 and off again, so the VAD record injected below is dropped.
    receiver.disableVAD();
    {
        Capture log(std::clog);
        // Timeslot 9 has no receiver.
        engine.inject(record(9, 0, DSPROC_FLAGS, dsproc_flags_event{0, 0}));
        engine.inject(vad(5, 1, 1, 1, 1));
        multiplexer.pass(0);
        EXPECT_EQ(log.text(), "");
        // With the switch off, neither the dropped record nor the unknown timeslot is reported.
        EXPECT_EQ(errors.text().find("unknown timeslot"), std::string::npos);
    }

    // The events switch makes the service trace every record and every drop on std::clog.
    traces.signalling.events = true;
    // VAD takes id 2 and SD takes id 3, so the records below under ids 1 and 2 are stale and are
    // logged with rid, the receiver's current id.
    receiver.enableVAD(true);
    receiver.enableSD(true);
    Capture log(std::clog);
    engine.inject(vad(5, 1, 3, 1, 0));
    engine.inject(record(5, 2, DSPROC_SD, int32_t(1)));
    engine.inject(record(5, 0, DSPROC_BSS, dsproc_bss_event{0.25f}));
    // Flags are delivered whatever the state, and traced in hex.
    engine.inject(record(5, 0, DSPROC_FLAGS, dsproc_flags_event{0xA0000000u, 0xE0000000u}));
    engine.inject(record(9, 0, DSPROC_TONE_FILTER, dsproc_tone_event{1000, 0, {}}));
    multiplexer.pass(0);
    EXPECT_EQ(log.text(), "dsproc event:  timeslot=5 id=1 type=1\n"
                          "dsproc vad event:  dir_mask=3 vad_rx=1 vad_tx=0\n"
                          "ignore spurious dsproc vad event:  timeslot=5 id=1 type=1 rid=2\n"
                          "dsproc event:  timeslot=5 id=2 type=2\n"
                          "dsproc sd event:  sd_rx=1\n"
                          "ignore spurious dsproc sd event:  timeslot=5 id=2 type=2 rid=3\n"
                          "dsproc event:  timeslot=5 id=0 type=16\n"
                          "dsproc bss event:  score=0.25\n"
                          "ignore spurious dsproc bss event (dsproc disabled):  timeslot=5 id=0 type=16\n"
                          "dsproc event:  timeslot=5 id=0 type=512\n"
                          "dsproc flags event:  flags=a0000000, mask=e0000000\n"
                          "dsproc event:  timeslot=9 id=0 type=256\n");
    EXPECT_NE(errors.text().find("receive dsproc event from unknown timeslot 9\n"), std::string::npos);
    std::clog << 10 << std::endl;
    // In hex, 10 would print as "a"; reading "10" shows the trace put std::clog back to decimal.
    EXPECT_EQ(log.text().substr(log.text().size() - 3), "10\n") << "the base is decimal again";
    EXPECT_EQ(receiver.take(), (Lines{"flags 2684354560 mask=3758096384"}));
}

TEST_F(DSProcTest, WithoutTheDeviceConfigurationsTryToOpenItAndSwitchesFail)
{
    Receiver receiver(5);
    // Closes the service's descriptor; setAbsent makes reopening fail.
    service.Release();
    engine.setAbsent(true);
    Capture errors(std::cerr);
    const std::string missing = "open dsproc fail, VAD proceeding disabled: No such file or directory\n";
    // Each configuration first tries to reopen, logging the open failure before its own failure
    // line.
    EXPECT_FALSE(receiver.configureVAD(vadV1()));
    EXPECT_FALSE(receiver.configureSD());
    receiver.configureDelays(1, 2);
    receiver.configureRxGain(1);
    receiver.configureToneFilter(1000, 1, 100, 10);
    receiver.disableToneAll();
    // Enabling does not try to open: it still takes id 1, and its request fails with a bad
    // descriptor.
    EXPECT_FALSE(receiver.enableVAD(true));
    EXPECT_EQ(errors.text(), missing + "configure VAD fail: (interface not opened) timeslot=5\n" + missing +
                                 "configure SD fail: (interface not opened) timeslot=5\n" + missing +
                                 "configure Delays fail: (interface not opened) timeslot=5\n" + missing +
                                 "Configure Rx gain fail: (interface not opened) timeslot=5\n" + missing +
                                 "Configure Tone Filter fail: (interface not opened) timeslot=5\n" + missing +
                                 "Disable All Tone fail: (interface not opened) timeslot=5\n" +
                                 "DSPROC_ENABLE VAD fail: timeslot=5 id=1 errno=\"Bad file descriptor\"\n");
    engine.setAbsent(false);
    Capture log(std::clog);
    EXPECT_TRUE(receiver.configureSD()) << "the next configuration opens it";
}

TEST_F(DSProcTest, ABrokenRecordEndsThePassAndTheNextReadinessGoesOn)
{
    Receiver receiver(5);
    Capture errors(std::cerr);
    // Twenty zero octets, shorter than a full record.
    uint8_t shortRecord[20] = {};
    engine.inject(record(5, 0, DSPROC_FLAGS, dsproc_flags_event{1, 1}));
    engine.inject(shortRecord, sizeof shortRecord);
    engine.inject(record(5, 0, DSPROC_FLAGS, dsproc_flags_event{2, 2}));
    // The first record is delivered. The short one is dropped with an error and ends this pass,
    // leaving the third record for the next pass.
    multiplexer.pass(0);
    EXPECT_EQ(receiver.take(), Lines{"flags 1 mask=1"});
    EXPECT_EQ(errors.text(), "fail to read from dsproc: short record of 20 octets dropped\n");
    multiplexer.pass(0);
    EXPECT_EQ(receiver.take(), Lines{"flags 2 mask=2"});

    // Power-cycling closes the device, so the next read sees end of file and the service marks
    // itself inactive; the next fixture initialises it again.
    Board::Sim::board().powerCycle();
    multiplexer.pass(0);
    EXPECT_NE(errors.text().find("fail to read from dsproc: end of file, device closed\n"), std::string::npos);
    EXPECT_FALSE(service.IsActive());
}

// A slot on both engines, as the RTP and mixer slots are.
class BothEngines : public Receiver, public Hardware::TonecReceiver {
public:
    // Each base keeps its own timeslot; both get the same value, so the voice and tone services
    // find this object under the same slot.
    explicit BothEngines(unsigned timeslot) : Receiver(timeslot), timeslot_(timeslot) {}
    unsigned tonec_timeslot() const override { return timeslot_; }

protected:
    void tonec_event(const Params& params) override { seen.push_back("tonec " + std::to_string(params.code)); }

private:
    unsigned timeslot_;
};

TEST_F(DSProcTest, TheToneAndVoiceProcessingListsAreApart)
{
    // The tone engine and its service are shared as well, and are started here only if needed.
    Board::Sim::board().toneEngine().powerOn();
    Hardware::TonecReceiverService& tones = Hardware::TonecReceiverService::instance();
    if (!tones.IsActive())
        tones.init();
    Receiver voiceOnly(6);
    BothEngines both(5);
    Capture errors(std::cerr);
    Capture log(std::clog);
    // DTMF detection is switched on, so tone records under its detection id are delivered.
    both.enableDTMF(true);

    engine.inject(record(5, 0, DSPROC_FLAGS, dsproc_flags_event{1, 1}));
    // Code 7 for timeslot 5 reaches the object. Code 8 for timeslot 6 finds no tone receiver,
    // since voiceOnly registered only with the voice-processing service.
    Board::Sim::board().toneEngine().inject(dtmf_event{7, 5, 0, both.detectionId()});
    Board::Sim::board().toneEngine().inject(dtmf_event{8, 6, 0, both.detectionId()});
    multiplexer.pass(0);
    Lines seen = both.take();
    std::sort(seen.begin(), seen.end());  // the two services' order in the loop is theirs
    EXPECT_EQ(seen, (Lines{"flags 1 mask=1", "tonec 7"}));
    EXPECT_EQ(voiceOnly.take(), Lines{});
    EXPECT_NE(errors.text().find("receive tonec event from unknown timeslot 6\n"), std::string::npos)
        << "a voice-processing receiver is no tone receiver";
}

} // namespace
