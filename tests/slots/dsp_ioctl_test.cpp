/*
 * Checks DspIoctl::Serve, which turns an LGCP::IoctlParams alternative into calls on a tone
 * receiver and a voice-processing receiver, or leaves it to the slot kind. Each alternative's row
 * is run twice on fresh simulated engines: once through Serve and once by calling the receiver
 * operation directly. The lists of engine requests from the two runs must be equal, and both
 * answers must match the row. Further tests check that an alternative outside the kind's set, or
 * one needing an absent receiver, yields no answer and no requests. The last test checks the three
 * slot kinds' sets against each other.
 */
#include "slots/dsp_ioctl.h"

#include "board/dsproc_receiver.h"
#include "board/sim/board.h"
#include "board/tonec_receiver.h"
#include "framework/multiplexer.h"
#include "messages/term.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using P = LGCP::IoctlParams;

// A slot kind's part on both engines, on timeslot 5.
class EngineSlot : public Hardware::TonecReceiver, public Hardware::DSProcReceiver {
public:
    // Both receiver sides name timeslot 5, so the served and direct runs issue requests for the
    // same timeslot.
    unsigned tonec_timeslot() const override { return 5; }
    unsigned dsproc_timeslot() const override { return 5; }

protected:
    // Engine events are ignored; only the requests the engines receive are compared.
    void tonec_event(const Params&) override {}
    void dsproc_vad_event(const Hardware::DSProcVADEvent&) override {}
    void dsproc_bss_event(const ::dsproc_bss_event*) override {}
    void dsproc_sd_event(const Hardware::DSProcSDEvent&) override {}
    void dsproc_tone_flt_event(const ::dsproc_tone_event*) override {}
    void dsproc_flags_event(const ::dsproc_flags_event*) override {}
};

// Built on each call, so the served and direct runs get equal, separately built parameters. It
// holds two dual tones, 697/1209 and 770/1209.
LGCP::TranslateDtmfParams twoDigits()
{
    LGCP::TranslateDtmfParams params;
    for (int freq : {697, 770}) {
        LGCP::DualTone digit;
        digit.set_freq1(freq);
        digit.set_freq2(1209);
        params.set_digits().push_back(digit);
    }
    return params;
}

// The VAD parameters as their V2 alternative: 40 ms for voice, 200 ms for silence and -40 dB. Both
// runs build them through this function.
LGCP::VADParams vadV2()
{
    TERM::VADParamsV2 v2;
    v2.set_voice_th_msec(40);
    v2.set_silence_th_msec(200);
    v2.set_e_th_dB(-40);
    LGCP::VADParams params;
    params.select_v2(v2);
    return params;
}

// One alternative: how to select it, what the receivers are called with
// instead, and what the controller is answered. `before` sets the scene for
// both (a DTMF string being sent).
struct Row {
    const char* what;
    std::function<void(P&)> select;
    // Returns what the receiver operation answered. For an operation that returns nothing, the
    // lambda yields true through a comma expression.
    std::function<bool(EngineSlot&)> direct;
    bool answer;
    // Runs on each fresh slot before the engines' request lists are cleared. It sets up a state
    // such as a running DTMF string without its own requests showing in either run.
    std::function<void(EngineSlot&)> before = nullptr;
    bool quiet = false;  // nothing for the engines to do
};

const std::vector<Row>& rows()
{
    // One row per alternative. Two rows check conversions: a gain of -6 dB is expected as
    // char(0xFA), its two's-complement low octet, and delays with only tx = 16 as
    // configureDelays(0, 16).
    static const std::vector<Row> table = {
        {"echoSuppressor", [](P& p) { p.select_echoSuppressor(true); }, [](EngineSlot& r) { return r.echoCancel(true); }, true},
        {"dtmf-enable", [](P& p) { p.select_dtmf_enable(true); }, [](EngineSlot& r) { return r.enableDTMF(true); }, true},
        {"dtmf-reject-enable", [](P& p) { p.select_dtmf_reject_enable(true); },
         [](EngineSlot& r) { return r.enableDTMFReject(true); }, true},
        {"dtmf-reject-disable", [](P& p) { p.select_dtmf_reject_disable(); },
         [](EngineSlot& r) { return r.enableDTMFReject(false); }, true},
        {"activateWaitTone", [](P& p) { p.select_activateWaitTone(); },
         [](EngineSlot& r) { return r.activateAudibleCall(), true; }, true},
        {"deactivateWaitTone", [](P& p) { p.select_deactivateWaitTone(); },
         [](EngineSlot& r) { return r.cancelAudibleCall(), true; }, true,
         [](EngineSlot& r) { r.activateAudibleCall(); }},
        {"translateDTMF", [](P& p) { p.select_translateDTMF(twoDigits()); },
         [](EngineSlot& r) { return r.translateDTMF(twoDigits()), true; }, true},
        {"dtmf-params", [](P& p) { p.select_dtmf_params(); }, [](EngineSlot& r) { return r.configureDTMF(LGCP::DTMFParams()); },
         true},
        {"dtmf-disable during a string", [](P& p) { p.select_dtmf_disable(); },
         [](EngineSlot& r) { return r.disableToneGenerator(false); }, true,
         [](EngineSlot& r) { r.translateDTMF(twoDigits()); }},
        {"dtmf-disable with no string", [](P& p) { p.select_dtmf_disable(); },
         [](EngineSlot& r) { return r.disableToneGenerator(false); }, false, nullptr, true},
        {"iva-enable", [](P& p) { p.select_iva_enable(true); }, [](EngineSlot& r) { return r.enableIVA(true); }, true},
        {"iva-params", [](P& p) { p.select_iva_params().set_det_lvl_dB(-30); },
         [](EngineSlot& r) {
             // The receiver is given parameters built separately, with the same detection level of
             // -30 dB.
             LGCP::IVAParams params;
             params.set_det_lvl_dB(-30);
             return r.configureIVA(params);
         },
         true},
        {"tone-gen-enable, cut to 16 bits",
         [](P& p) {
             // 0x10000 + 425 is 65961, whose low 16 bits are 425, the frequency the direct call
             // expects. Because a DTMF string is running first, the generator is also expected to
             // be disabled before it is enabled.
             LGCP::ToneGenerator& tone = p.select_tone_gen_enable();
             tone.set_freq(0x10000 + 425);
             tone.set_amp(2048);
         },
         [](EngineSlot& r) {
             r.disableToneGenerator(false);
             r.enableToneGenerator(425, 0, 2048, 0);
             return true;
         },
         true, [](EngineSlot& r) { r.translateDTMF(twoDigits()); }},
        {"tone-gen-disable", [](P& p) { p.select_tone_gen_disable(); },
         [](EngineSlot& r) { return r.disableToneGenerator(true), true; }, true},
        {"selcal", [](P& p) { p.select_selcal().set_signs().assign("12345"); },
         [](EngineSlot& r) {
             // The same five signs go straight to translateSelcal.
             TERM::SelcalCommand command;
             command.set_signs().assign("12345");
             return r.translateSelcal(command), true;
         },
         true},
        {"vad-enable", [](P& p) { p.select_vad_enable(true); }, [](EngineSlot& r) { return r.enableVAD(true); }, true},
        {"vad-disable", [](P& p) { p.select_vad_disable(); }, [](EngineSlot& r) { return r.disableVAD(); }, true,
         [](EngineSlot& r) { r.enableVAD(true); }},
        {"vad-params", [](P& p) { p.select_vad_params(vadV2()); }, [](EngineSlot& r) { return r.configureVAD(vadV2()); },
         true},
        {"sd-enable", [](P& p) { p.select_sd_enable(true); }, [](EngineSlot& r) { return r.enableSD(true); }, true},
        {"sd-disable", [](P& p) { p.select_sd_disable(); }, [](EngineSlot& r) { return r.disableSD(); }, true,
         [](EngineSlot& r) { r.enableSD(true); }},
        {"sd-params", [](P& p) { p.select_sd_params(); }, [](EngineSlot& r) { return r.configureSD(); }, true},
        {"rx-gain, negative as its low octet", [](P& p) { p.select_rx_gain().set_gainDB(-6); },
         [](EngineSlot& r) { return r.configureRxGain(char(0xFA)), true; }, true},
        {"tone-filter",
         [](P& p) {
             // The direct call expects the enable flag as 1 and the other three fields unchanged.
             LGCP::ToneFilter& filter = p.select_tone_filter();
             filter.set_freq(2100);
             filter.set_enable(true);
             filter.set_duration_th_msec(40);
             filter.set_det_level_dB(-20);
         },
         [](EngineSlot& r) { return r.configureToneFilter(2100, 1, 40, -20), true; }, true},
        {"delays, an absent field as 0", [](P& p) { p.select_delays().set_tx(16); },
         [](EngineSlot& r) { return r.configureDelays(0, 16), true; }, true},
    };
    return table;
}

// Each run starts from engines fresh from power-on with the services' ids
// back at 0, so that two runs issue the same requests to the letter.
class DspIoctlTest : public ::testing::Test {
protected:
    // The receiver services are process-wide instances. They are initialised only when not already
    // active, so each test reuses one set-up.
    DspIoctlTest()
    {
        if (!tone.IsActive())
            tone.init();
        if (!voice.IsActive())
            voice.init();
    }

    // What the engines were asked while `act` ran on a fresh slot part.
    Lines run(const std::function<void(EngineSlot&)>& before, const std::function<void(EngineSlot&)>& act)
    {
        // Power-on gives both engines a fresh state. Resetting the services' ids to 0 makes the
        // two runs issue identical requests.
        board.toneEngine().powerOn();
        board.voiceEngine().powerOn();
        tone.setLastDetectionId(0);
        voice.setLastFeatureId(0);
        EngineSlot slot;
        if (before)
            before(slot);
        // Clearing after `before` keeps its setup requests out of the compared lines.
        board.toneEngine().clearRequests();
        board.voiceEngine().clearRequests();
        act(slot);
        Lines lines = board.toneEngine().requestLines();
        // Voice-engine lines follow the tone lines with a "dsp " prefix, so a request that reaches
        // the wrong engine shows as a difference.
        for (const std::string& line : board.voiceEngine().requestLines())
            lines.push_back("dsp " + line);
        return lines;
    }

    Board::Sim::SimulatedBoard& board = Board::Sim::board();
    Hardware::TonecReceiverService& tone = Hardware::TonecReceiverService::instance();
    Hardware::DSProcReceiverService& voice = Hardware::DSProcReceiverService::instance();
    testsupport::Capture errors{std::cerr};
    testsupport::Capture log{std::clog};
};

// The helper does to the receivers exactly what the operation of the mapping
// does, and answers as the mapping says.
TEST_F(DspIoctlTest, MapsEveryAlternativeOntoItsReceiverOperation)
{
    DspIoctl::Set covered = 0;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        P params;
        row.select(params);
        // Sets the bit at the row's alternative number. The final equality with All proves that
        // each alternative in All has a row and that no row uses one outside it.
        covered |= DspIoctl::Set(1) << params.currentSelection();
        // Serve's result is empty when the alternative is left to the slot kind; the tests below
        // rely on that.
        std::optional<bool> answer;
        // One slot is passed as both receivers, the same object the direct call uses.
        Lines served = run(row.before, [&](EngineSlot& slot) { answer = DspIoctl::Serve(params, DspIoctl::All, &slot, &slot); });
        bool directAnswer = false;
        Lines direct = run(row.before, [&](EngineSlot& slot) { directAnswer = row.direct(slot); });
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, row.answer);
        EXPECT_EQ(directAnswer, row.answer);
        EXPECT_EQ(served, direct);
        // An alternative marked quiet must issue no request; every other row must reach at least
        // one engine.
        EXPECT_EQ(served.empty(), row.quiet) << "the alternative reached an engine";
    }
    EXPECT_EQ(covered, DspIoctl::All) << "every alternative of the mapping has its row";
}

// An alternative the kind does not take, or one for an engine it does not
// carry, is left to the slot kind, and no engine hears of it.
TEST_F(DspIoctlTest, LeavesToTheSlotKindWhatItDoesNotTake)
{
    struct Case {
        const char* what;
        std::function<void(P&)> select;
        DspIoctl::Set taken;
        bool tone;
        bool voice;
    } cases[] = {
        {"not in the kind's set", [](P& p) { p.select_dtmf_disable(); }, DspIoctl::RtpSlot, true, true},
        {"no tone receiver", [](P& p) { p.select_dtmf_enable(true); }, DspIoctl::All, false, true},
        {"no voice receiver", [](P& p) { p.select_vad_enable(true); }, DspIoctl::All, true, false},
        {"not a DSP alternative", [](P& p) { p.select_ss7RqBSN(); }, ~DspIoctl::Set(0), true, true},
        {"nothing selected", [](P&) {}, ~DspIoctl::Set(0), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        P params;
        c.select(params);
        // Starts as true, so that an empty result from Serve shows as a change.
        std::optional<bool> answer = true;
        // When a row has no tone or no voice receiver, null is passed for that receiver.
        Lines lines = run(nullptr, [&](EngineSlot& slot) {
            answer = DspIoctl::Serve(params, c.taken, c.tone ? &slot : nullptr, c.voice ? &slot : nullptr);
        });
        EXPECT_FALSE(answer.has_value());
        EXPECT_EQ(lines, Lines{});
    }
}

// The kinds' sets, as their ioctl tables give them.
TEST(DspIoctlSets, TakeWhatEachSlotKindServes)
{
    // Each case holds a kind's set, the alternatives only that kind takes among the three, and the
    // alternatives it must not take.
    struct Case {
        const char* kind;
        DspIoctl::Set set;
        std::vector<int> only;       // alternatives of this kind alone among the three
        std::vector<int> refused;    // alternatives it answers itself (unsupported)
    } cases[] = {
        {"rtp", DspIoctl::RtpSlot, {P::activateWaitTone::id, P::deactivateWaitTone::id, P::selcal::id},
         {P::dtmf_disable::id, P::dtmf_reject_disable::id, P::delays::id, P::tone_gen_enable::id, P::iva_enable::id}},
        {"mixer input", DspIoctl::MixerInput, {P::iva_params::id},
         {P::dtmf_disable::id, P::dtmf_reject_disable::id, P::tone_gen_enable::id, P::tone_gen_disable::id}},
        {"mixer output", DspIoctl::MixerOutput,
         {P::dtmf_reject_disable::id, P::dtmf_disable::id, P::tone_gen_enable::id, P::tone_gen_disable::id},
         {P::echoSuppressor::id, P::dtmf_enable::id, P::dtmf_reject_enable::id, P::iva_params::id, P::rx_gain::id}},
    };
    const DspIoctl::Set sets[] = {DspIoctl::RtpSlot, DspIoctl::MixerInput, DspIoctl::MixerOutput};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A kind's set may hold no alternative outside the mapping's All.
        EXPECT_EQ(c.set & ~DspIoctl::All, 0u);
        for (int alternative : c.only) {
            int takers = 0;
            for (DspIoctl::Set set : sets)
                takers += (set >> alternative) & 1;
            EXPECT_TRUE((c.set >> alternative) & 1) << alternative;
            EXPECT_EQ(takers, 1) << alternative;
        }
        // Each alternative listed as refused must have its bit clear in this kind's set.
        for (int alternative : c.refused)
            EXPECT_FALSE((c.set >> alternative) & 1) << alternative;
    }
}

} // namespace
