/*
 * Drives the simulated voice-processing engine through /dev/dsp. Features of a timeslot are
 * switched by a bit mask with DSPROC_ENABLE and DSPROC_DISABLE, set up with DSPROC_CONFIGURE, and
 * make events only while they run. The fixture's helpers build the parameter structs, so each test
 * fills only the fields it checks. State is read through board.voiceEngine().timeslot(n). Held in
 * an auto variable, that state is a copy, so it must be fetched again after each request.
 */
#include "board/dsproc_driver.h"
#include "tests/board/sim/sim_support.h"

namespace {

using namespace simtest;

class VoiceEngineDevice : public SimulatedBoardTest {
protected:
    // Every bit of the mask is switched under the one id.
    int enable(uint32_t timeslot, uint32_t id, uint32_t mask)
    {
        dsproc_switch_params params{timeslot, id, mask};
        return request(dsp, DSPROC_ENABLE, &params);
    }
    // The id defaults to 0 because a disable that carries an id is refused, as the "an id on
    // disable" case shows.
    int disable(uint32_t timeslot, uint32_t mask, uint32_t id = 0)
    {
        dsproc_switch_params params{timeslot, id, mask};
        return request(dsp, DSPROC_DISABLE, &params);
    }
    int configure(dsproc_configure_params params) { return request(dsp, DSPROC_CONFIGURE, &params); }
    // Value-initialises the whole struct, so a feature without settings sends zeros and tests fill
    // only their feature's member of settings.
    static dsproc_configure_params settings(uint32_t timeslot, uint32_t feature)
    {
        dsproc_configure_params params{};
        params.timeslot = timeslot;
        params.feature = feature;
        return params;
    }

    Fd dsp = open("/dev/dsp");
};

TEST_F(VoiceEngineDevice, TellsItsInterfaceVersion)
{
    // The version is 2 until setVersion changes it, and the request takes only the argument 0.
    EXPECT_EQ(requestValue(dsp, DSPROC_GET_VERSION, 0), 2);
    board.voiceEngine().setVersion(1);
    EXPECT_EQ(requestValue(dsp, DSPROC_GET_VERSION, 0), 1);
    EXPECT_EQ(requestValue(dsp, DSPROC_GET_VERSION, 1), -EINVAL);
}

TEST_F(VoiceEngineDevice, SwitchesFeaturesUnderTheirIds)
{
    ASSERT_EQ(enable(4, 5, DSPROC_VAD), 0);
    // One enable with two mask bits gives both features id 6.
    ASSERT_EQ(enable(4, 6, DSPROC_MUTE_RX | DSPROC_MUTE_TX), 0);
    auto ts = board.voiceEngine().timeslot(4);
    EXPECT_TRUE(ts.on(DSPROC_VAD));
    EXPECT_EQ(ts.id(DSPROC_VAD), 5u);
    EXPECT_EQ(ts.id(DSPROC_MUTE_TX), 6u);

    ASSERT_EQ(disable(4, DSPROC_MUTE_RX), 0);
    ts = board.voiceEngine().timeslot(4);
    EXPECT_FALSE(ts.on(DSPROC_MUTE_RX));
    EXPECT_TRUE(ts.on(DSPROC_MUTE_TX));
    // A disable clears the feature's flag but leaves its id in place.
    EXPECT_EQ(ts.id(DSPROC_MUTE_RX), 6u) << "a disable keeps the id";

    // The results are computed in the array's initializer, so all six requests run in order before
    // any check.
    struct Case {
        const char* what;
        int result;
    } refused[] = {
        {"empty mask", enable(4, 7, 0)},
        {"delays are configured, not switched", enable(4, 7, DSPROC_DELAYS)},
        {"tone filters are only disabled", enable(4, 7, DSPROC_TONE_FILTER)},
        {"id 0 on enable", enable(4, 0, DSPROC_BSS)},
        {"an id on disable", disable(4, DSPROC_VAD, 5)},
        {"timeslot 1024", enable(1024, 7, DSPROC_VAD)},
    };
    for (const Case& c : refused)
        EXPECT_EQ(c.result, -EINVAL) << c.what;
    // The refused id-0 enable must have left BSS off, so a refused request changes nothing.
    EXPECT_FALSE(board.voiceEngine().timeslot(4).on(DSPROC_BSS));
}

TEST_F(VoiceEngineDevice, MakesFeatureEventsOnlyWhileTheFeatureRuns)
{
    // Before the enable, each of these returns false and nothing is queued.
    EXPECT_FALSE(board.voiceEngine().vad(4, 1, 1, -1));
    EXPECT_FALSE(board.voiceEngine().bss(4, 0.5f));
    EXPECT_FALSE(board.voiceEngine().signal(4, 1));
    ASSERT_EQ(enable(4, 9, DSPROC_VAD | DSPROC_BSS | DSPROC_SD), 0);

    ASSERT_TRUE(board.voiceEngine().vad(4, 2, -1, 1));
    dsproc_event vad = readRecord<dsproc_event>(dsp);
    EXPECT_EQ(vad.timeslot, 4u);
    EXPECT_EQ(vad.id, 9u);
    EXPECT_EQ(vad.type, DSPROC_VAD);
    EXPECT_EQ(vad.body.vad.dir_mask, 2u);
    // The fourth argument of vad reaches vad_tx, and the second becomes dir_mask.
    EXPECT_EQ(vad.body.vad.vad_tx, 1);

    ASSERT_TRUE(board.voiceEngine().bss(4, 0.5f));
    dsproc_event bss = readRecord<dsproc_event>(dsp);
    EXPECT_EQ(bss.type, DSPROC_BSS);
    EXPECT_EQ(bss.body.bss.score, 0.5f);

    ASSERT_TRUE(board.voiceEngine().signal(4, 1));
    EXPECT_EQ(readRecord<dsproc_event>(dsp).body.sd_rx, 1);

    // Flags are reported whatever runs, under id 0.
    ASSERT_TRUE(board.voiceEngine().flags(6, 1u << 31, (1u << 29) | (1u << 31)));
    dsproc_event flags = readRecord<dsproc_event>(dsp);
    EXPECT_EQ(flags.type, DSPROC_FLAGS);
    EXPECT_EQ(flags.id, 0u);
    EXPECT_EQ(flags.body.flags.mask, (1u << 29) | (1u << 31));
    // Every event has been read, so the queue is empty.
    EXPECT_EQ(readOnce(dsp).count, -EAGAIN);

    ASSERT_EQ(disable(4, DSPROC_VAD), 0);
    EXPECT_FALSE(board.voiceEngine().vad(4, 1, 1, -1));
}

TEST_F(VoiceEngineDevice, KeepsTheConfigurationOfEachTimeslot)
{
    dsproc_configure_params vad = settings(3, DSPROC_VAD);
    // The second and third values are checked below as silence_th_msec 300 and e_th_dB 20.
    vad.settings.vad_v2 = {40, 300, 20, {}};
    ASSERT_EQ(configure(vad), 0);
    dsproc_configure_params delays = settings(3, DSPROC_DELAYS);
    delays.settings.delays = {20, 40, 0};
    ASSERT_EQ(configure(delays), 0);
    dsproc_configure_params gain = settings(3, DSPROC_RX_GAIN);
    // -6 dB is stored as an 8-bit two's complement value: 256 - 6 = 250 = 0xFA.
    gain.settings.rx_gain.gain_dB = static_cast<uint8_t>(-6);
    ASSERT_EQ(configure(gain), 0);
    dsproc_configure_params filter = settings(3, DSPROC_TONE_FILTER);
    // The filter is keyed by its frequency, 2100 Hz, and lasts 500 ms, as the checks below read
    // back.
    filter.settings.tone_filter = {2100, 1, 0, 500, 30, {}};
    ASSERT_EQ(configure(filter), 0);
    ASSERT_EQ(configure(settings(3, DSPROC_SD)), 0);
    EXPECT_EQ(configure(settings(3, DSPROC_BSS)), -EINVAL) << "BSS takes no settings";

    auto ts = board.voiceEngine().timeslot(3);
    EXPECT_TRUE(ts.vadConfigured);
    EXPECT_EQ(ts.vad.settings.vad_v2.silence_th_msec, 300);
    EXPECT_EQ(ts.vad.settings.vad_v2.e_th_dB, 20);
    EXPECT_TRUE(ts.sdConfigured);
    EXPECT_EQ(ts.rxDelay, 20u);
    EXPECT_EQ(ts.txDelay, 40u);
    EXPECT_EQ(ts.rxGain, 0xFA);
    ASSERT_EQ(ts.toneFilters.count(2100), 1u);
    EXPECT_EQ(ts.toneFilters.at(2100).durationMs, 500);
    // The third logged request is the gain one. Its settings print as hex octets, starting with FA
    // from the -6 dB above.
    EXPECT_EQ(board.voiceEngine().requestLines()[2],
              "DSPROC_CONFIGURE timeslot=3 feature=64 settings=FA0000000000000000000000 -> 0");
}

TEST_F(VoiceEngineDevice, ReportsToneFiltersThatAreSetUntilAllAreDisabled)
{
    dsproc_configure_params filter = settings(3, DSPROC_TONE_FILTER);
    filter.settings.tone_filter = {2100, 1, 0, 500, 30, {}};
    ASSERT_EQ(configure(filter), 0);
    // A tone is reported only at a frequency that has a filter configured.
    EXPECT_FALSE(board.voiceEngine().tone(3, 1000, true)) << "no filter on 1000 Hz";
    ASSERT_TRUE(board.voiceEngine().tone(3, 2100, true));
    dsproc_event tone = readRecord<dsproc_event>(dsp);
    EXPECT_EQ(tone.type, DSPROC_TONE_FILTER);
    EXPECT_EQ(tone.body.tone.freq, 2100u);
    EXPECT_EQ(tone.body.tone.presence, 1);

    // One disable of DSPROC_TONE_FILTER drops every filter of the timeslot, so 2100 Hz goes
    // unreported after it.
    ASSERT_EQ(disable(3, DSPROC_TONE_FILTER), 0);
    EXPECT_TRUE(board.voiceEngine().timeslot(3).toneFilters.empty());
    EXPECT_FALSE(board.voiceEngine().tone(3, 2100, false));
}

} // namespace
