// The mixer factory, its units and the mixer slots through the command
// server, on the simulated "/dev/mixer", "/dev/voice", "/dev/dtmf" and
// "/dev/dsp": the refresh on every query, the report, the requests each
// create and destroy makes (compared with the engine's log and state), the
// ioctl tables, and the lifetimes of units that vanish under their slots.

#include "mediaslots/mixer_factory.h"
#include "mediaslots/mixer_slot.h"

#include "board/sim/control.h"
#include "board/sim/mixer.h"
#include "framework/manual_clock.h"
#include "tests/slots/slot_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using slottest::Strings;
namespace Sim = Board::Sim;
using P = LGCP::IoctlParams;

class MixerTest : public slottest::SlotsTest {
protected:
    MixerTest()
    {
        mixer.powerOn();
        voice.powerOn();
        tone.powerOn();
        dsp.powerOn();
        Hardware::TonecReceiverService::instance().init();
        Hardware::DSProcReceiverService::instance().init();
        mixers = std::make_unique<Mixer::MixerFactory>();
        // The units of the examples: unit 2 on timeslots 800.., unit 4 on 900...
        mixer.removeUnit(0);
        mixer.setUnit({2, 32, 0, 64, 800});
        mixer.setUnit({4, 16, 0, 128, 900});
    }
    ~MixerTest() override { server.Deactivate(); }

    Strings send(const LGCP::Message& message)
    {
        std::string bytes = testsupport::tpkt(testsupport::encode(message));
        EXPECT_EQ(::write(controller.lowlevel_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        return received();
    }
    LGCP::Message command(unsigned slot, int seq = 1)
    {
        return slottest::message("seq " + std::to_string(seq) + " slot " + std::to_string(slot) + " ping");
    }
    // A create of a mixer input on the unit's TDM channel; `edit` adds the rest.
    Strings createInput(unsigned slot, int unit, int channel,
                        const std::function<void(LGCP::MixerInParams&)>& edit = nullptr)
    {
        LGCP::Message message = command(slot);
        LGCP::MixerInParams& params = message.set_pdu().select_command().select_create().select_mixerIn();
        params.set_unit(unit);
        params.set_channel().select_tdm(channel);
        if (edit)
            edit(params);
        return send(message);
    }
    // A create of a mixer output; each input is {tdm channel or -1 for an
    // rtp channel, gain}.
    Strings createOutput(unsigned slot, int unit, int channel, const std::vector<std::pair<int, int>>& inputs)
    {
        LGCP::Message message = command(slot);
        LGCP::MixerOutParams& params = message.set_pdu().select_command().select_create().select_mixerOut();
        params.set_unit(unit);
        params.set_channel().select_tdm(channel);
        for (auto [input, gain] : inputs) {
            LGCP::MixerInput element;
            if (input >= 0)
                element.set_channel().select_tdm(input);
            else
                element.set_channel().select_rtp(1);
            element.set_gain(gain);
            params.set_inputs().push_back(element);
        }
        return send(message);
    }
    Strings ioctl(unsigned slot, const std::function<void(P&)>& select)
    {
        LGCP::Message message = command(slot, 2);
        select(message.set_pdu().select_command().select_ioctl());
        return send(message);
    }
    Strings destroy(unsigned slot) { return send(slottest::message("seq 3 slot " + std::to_string(slot) + " destroy")); }
    // A resource query; the mixer rows of its answer as "unit tdm_in tdm_out inputs 770 17 24".
    Strings query()
    {
        Strings answers = send(slottest::message("seq 9 query"));
        EXPECT_FALSE(messages.empty());
        Strings rows;
        if (messages.empty() || !messages.back().get_pdu().signal_isSelected())
            return Strings{"no resources"};
        for (const auto& row : messages.back().get_pdu().get_signal().get_query().get_mixer())
            rows.push_back(std::to_string(row.get_unit().getValue()) + " " +
                           std::to_string(row.get_tdm_inputs().getValue()) + " " +
                           std::to_string(row.get_tdm_outputs().getValue()) + " " +
                           std::to_string(row.get_mixer_inputs().getValue()) + " " +
                           std::to_string(row.get_dpu_per_mixer().getValue()) + " " +
                           std::to_string(row.get_dpu_per_ec().getValue()) + " " +
                           std::to_string(row.get_dpu_per_lms().getValue()));
        return rows;
    }
    std::string board(const std::string& line) { return Sim::command(Sim::board(), line); }
    // The mixer's requests since the last call, as its log prints them.
    Strings requests()
    {
        Strings lines = mixer.requestLines();
        mixer.clearRequests();
        return lines;
    }
    // The requests without the clears of a unit's reset.
    Strings requestsBut(const char* name)
    {
        Strings lines;
        for (const std::string& line : requests())
            if (line.rfind(name, 0) != 0)
                lines.push_back(line);
        return lines;
    }
    // The lines of the board's "mixer" that show the unit's outputs.
    std::string outputs(int unit)
    {
        std::string text = board("mixer"), lines, head = "unit " + std::to_string(unit) + " output ";
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            if (text.compare(at, head.size(), head) == 0)
                lines += text.substr(at, end + 1 - at);
        return lines;
    }
    // The signal of the last message received, when it is a tonec.
    const LGCP::TonecEvent* lastTonec() const
    {
        if (messages.empty() || !messages.back().get_pdu().signal_isSelected())
            return nullptr;
        return messages.back().get_pdu().get_signal().find_tonec();
    }

    Sim::MixerEngine& mixer = Sim::mixerEngine();
    Sim::VoiceCodecs& voice = Sim::board().voiceCodecs();
    Sim::ToneEngine& tone = Sim::board().toneEngine();
    Sim::VoiceEngine& dsp = Sim::board().voiceEngine();
    std::unique_ptr<Mixer::MixerFactory> mixers;
};

std::string add(int unit, int rx, int tx, int gain, const std::string& result = "0")
{
    std::string u = std::to_string(unit);
    return "MIX_RX_ADD rx_dev=" + u + " rx_type=0 rx=" + std::to_string(rx) + " tx_dev=" + u +
           " tx_type=0 tx=" + std::to_string(tx) + " gain=" + std::to_string(gain) + " -> " + result;
}

std::string removal(int unit, int rx, int tx, const std::string& result = "0")
{
    std::string u = std::to_string(unit);
    return "MIX_RX_REMOVE rx_dev=" + u + " rx_type=0 rx=" + std::to_string(rx) + " tx_dev=" + u +
           " tx_type=0 tx=" + std::to_string(tx) + " -> " + result;
}

std::string channelRequest(const char* request, int unit, int number, const std::string& result = "0")
{
    return std::string(request) + " dev_no=" + std::to_string(unit) + " type=0 number=" + std::to_string(number) +
           " -> " + result;
}

// ---- The factory and its units

TEST_F(MixerTest, MakesNoSlotBeforeTheFirstQuery)
{
    EXPECT_EQ(createInput(1, 2, 0), Strings{"seq 1 slot 1 error insufficientResources"});
    EXPECT_EQ(createOutput(1, 2, 0, {}), Strings{"seq 1 slot 1 error insufficientResources"});
    EXPECT_TRUE(requests().empty()) << "nothing asks the mixer before a query";
    EXPECT_EQ(mixers->tdm_channels(), -1);
}

TEST_F(MixerTest, RefreshResetsNewUnitsWithTheMinimumKnownAndReportsTheMinimaOnEveryRow)
{
    EXPECT_EQ(query(), (Strings{"2 16 16 64 770 17 24", "4 16 16 64 770 17 24"}));
    Strings lines = requests();
    // Unit 2 is found first, with 32 channels the smallest known: all 32 of
    // its outputs are cleared; unit 4 brings the minimum down to 16.
    Strings expected{"MIX_UNIT_INFO id=-1 tdm_channels=0 reserved=0 mixer_inputs=0 -> 0"};
    for (int n = 0; n < 32; ++n)
        expected.push_back(channelRequest("MIX_RX_CLEAR", 2, n));
    // The record goes back to the driver as it left it.
    expected.push_back("MIX_UNIT_INFO id=2 tdm_channels=32 reserved=0 mixer_inputs=64 -> 0");
    for (int n = 0; n < 16; ++n)
        expected.push_back(channelRequest("MIX_RX_CLEAR", 4, n));
    expected.push_back("MIX_UNIT_INFO id=4 tdm_channels=16 reserved=0 mixer_inputs=128 -> -1 (No such device)");
    EXPECT_EQ(lines, expected);
    EXPECT_NE(log.text().find("mixer [2]: clear all inputs\n"), std::string::npos) << log.text();
    // The voice driver's version words are kept.
    EXPECT_TRUE(mixers->driverVersionValid());
    EXPECT_EQ(mixers->driverVersion().words[4], 17u);
    EXPECT_EQ(voice.requests(VOICE_GET_VERSION).size(), 1u);

    // Known units are not reset again.
    EXPECT_EQ(query(), (Strings{"2 16 16 64 770 17 24", "4 16 16 64 770 17 24"}));
    EXPECT_EQ(requestsBut("MIX_UNIT_INFO"), Strings{});

    // A new unit's reset failures are counted and reported once.
    EXPECT_EQ(board("mixunit 6 8 32 7"), "ok\n");
    EXPECT_EQ(board("fail mixer MIX_RX_CLEAR EIO 3"), "ok\n");
    EXPECT_EQ(query(), (Strings{"2 8 8 32 770 17 24", "4 8 8 32 770 17 24", "6 8 8 32 770 17 24"}));
    EXPECT_NE(errors.text().find("mixer [6]: reset fail: 3 errors.\n"), std::string::npos) << errors.text();

    // The version request failing leaves the flag false, the report as it was.
    EXPECT_EQ(board("fail voice VOICE_GET_VERSION EIO"), "ok\n");
    EXPECT_EQ(query().size(), 3u);
    EXPECT_FALSE(mixers->driverVersionValid());
    // Without the device the words stay as they were.
    voice.setAbsent(true);
    EXPECT_EQ(query().size(), 3u);
    EXPECT_NE(errors.text().find("device \"/dev/voice\" open fail: "), std::string::npos) << errors.text();
    voice.setAbsent(false);
}

TEST_F(MixerTest, AUnitThatVanishesAbortsItsSlotsAndLastsUntilTheLastOneGoes)
{
    query();
    ASSERT_EQ(createInput(1, 4, 3, [](LGCP::MixerInParams& p) { p.set_summator().select_tdm(5); }),
              Strings{"seq 1 slot 1 success"});
    ASSERT_EQ(createOutput(2, 4, 5, {{3, 100}}), Strings{"seq 1 slot 2 success"});
    ASSERT_EQ(createInput(3, 2, 1), Strings{"seq 1 slot 3 success"});
    EXPECT_EQ(board("mixunit 4 none"), "ok\n");
    EXPECT_EQ(query(), (Strings{"2 32 32 64 770 17 24"}));
    // Each slot of the vanished unit hears of it once, in creation order;
    // the report went out after the refresh.
    Strings aborts;
    for (const LGCP::Message& message : messages)
        if (message.get_pdu().signal_isSelected() && message.get_pdu().get_signal().abort_isSelected())
            aborts.push_back(std::to_string(message.get_slot().getValue()) + " abort " +
                             std::to_string(message.get_pdu().get_signal().get_abort().getValue()));
    EXPECT_EQ(aborts, (Strings{"1 abort 0", "2 abort 0"}));
    EXPECT_EQ(createInput(4, 4, 0), Strings{"seq 1 slot 4 error insufficientResources"});

    // The unit comes back: a new unit, reset again; the old slots stay on
    // the old one.
    EXPECT_EQ(board("mixunit 4 16 128 0 900"), "ok\n");
    requests();
    query();
    EXPECT_EQ(requests().size(), 3u + 16u);
    ASSERT_EQ(createInput(4, 4, 0), Strings{"seq 1 slot 4 success"});
    requests();

    // The old slots' releases address the old unit: the driver answers
    // (here it knows the id again), and the old unit goes with the last.
    EXPECT_EQ(destroy(1), Strings{"seq 3 slot 1 success"});
    EXPECT_EQ(requests(), Strings{removal(4, 5, 3, "-1 (No such file or directory)")});
    EXPECT_NE(errors.text().find("mixer [4]: MIX_RX_REMOVE rx.number=5 tx.number=3 fail : "), std::string::npos);
    EXPECT_EQ(destroy(2), Strings{"seq 3 slot 2 success"});
    EXPECT_EQ(requests(), Strings{channelRequest("MIX_RX_CLEAR", 4, 5)});
    // The new unit's slot is untouched and still released on its unit.
    EXPECT_EQ(destroy(4), Strings{"seq 3 slot 4 success"});
    EXPECT_EQ(mixers->units().size(), 2u);
}

TEST_F(MixerTest, ReleasesOfAVanishedUnitMeetTheDriversRefusal)
{
    query();
    ASSERT_EQ(createInput(1, 4, 3, [](LGCP::MixerInParams& p) { p.set_summator().select_tdm(5); }),
              Strings{"seq 1 slot 1 success"});
    board("mixunit 4 none");
    query();
    requests();
    EXPECT_EQ(destroy(1), Strings{"seq 3 slot 1 success"});
    EXPECT_EQ(requests(), Strings{removal(4, 5, 3, "-1 (No such device)")});
    // Every unit gone at once: the list empties, nothing is left to abort.
    board("mixunit 2 none");
    query();
    EXPECT_TRUE(mixers->units().empty());
    EXPECT_EQ(mixers->tdm_channels(), -1);
    EXPECT_EQ(query(), Strings{});
}

TEST_F(MixerTest, OnlyTheUnitsOfThisRefreshCountTowardTheLimit)
{
    for (int id = 10; id < 130; ++id)
        mixer.setUnit({id, 32, 0, 64, Sim::MixerEngine::defaultFirstTimeslot(id)});
    Strings rows = query();
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front(), "2 16 16 64 770 17 24");
    EXPECT_EQ(rows.back(), "107 16 16 64 770 17 24");
    ASSERT_EQ(createInput(1, 2, 0), Strings{"seq 1 slot 1 success"});
    // With the list full the driver is asked all the same: the units stay,
    // and the slot hears nothing.
    requests();
    EXPECT_EQ(query().size(), 100u);
    EXPECT_EQ(requestsBut("MIX_RX_CLEAR").size(), 100u);
    EXPECT_EQ(received(), Strings{});
    for (const LGCP::Message& message : messages)
        EXPECT_FALSE(message.get_pdu().signal_isSelected() && message.get_pdu().get_signal().abort_isSelected());
    // Units that go make room for the next ones the driver lists.
    for (int id = 10; id < 20; ++id)
        mixer.removeUnit(id);
    rows = query();
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.back(), "117 16 16 64 770 17 24");
    EXPECT_LE(mixers->units().size(), Mixer::MixerFactory::MaxUnits);
}

TEST_F(MixerTest, AUnitOutlivesItsFactoryWhileASlotStandsOnIt)
{
    query();
    LGCP::CreateParams params;
    LGCP::MixerInParams& input = params.select_mixerIn();
    input.set_unit(4);
    input.set_channel().select_tdm(1);
    Slot* slot = mixers->NewSlot(params);
    ASSERT_NE(slot, nullptr);
    // The factory goes: its units without slots with it, unit 4 with the
    // slot, which is deleted here without a release.
    mixers.reset();
    delete slot;
}

// ---- The input

TEST_F(MixerTest, InputsLinkTheirSummatorAndLeaveItAtDestroy)
{
    query();
    requests();
    struct Case {
        const char* what;
        std::function<void(LGCP::MixerInParams&)> edit;
        Strings created;    // the mixer's requests at the create
        Strings destroyed;  // and at the destroy
        const char* error;  // a line the create writes on the error stream
    } cases[] = {
        {"summator tdm 5",
         [](LGCP::MixerInParams& p) { p.set_summator().select_tdm(5); },
         {channelRequest("MIX_TDM", 2, 7, "807"), add(2, 5, 7, 32767)},
         {removal(2, 5, 7)},
         nullptr},
        {"no summator", nullptr, {channelRequest("MIX_TDM", 2, 7, "807")}, {}, nullptr},
        {"summator rtp: the request goes out zeroed with output -1",
         [](LGCP::MixerInParams& p) { p.set_summator().select_rtp(5); },
         {channelRequest("MIX_TDM", 2, 7, "807"), add(2, -1, 7, 32767, "-1 (Invalid argument)")},
         {},
         "mixer [2]: wrong summator coding !\nmixer [2]: MIX_RX_ADD fail : Invalid argument\n"},
        {"summator refused: no summator to leave",
         [](LGCP::MixerInParams& p) { p.set_summator().select_tdm(40); },
         {channelRequest("MIX_TDM", 2, 7, "807"), add(2, 40, 7, 32767, "-1 (Invalid argument)")},
         {},
         "mixer [2]: MIX_RX_ADD fail : Invalid argument\n"},
    };
    for (const Case& c : cases) {
        testsupport::Capture lines{std::cerr};
        EXPECT_EQ(createInput(5, 2, 7, c.edit), Strings{"seq 1 slot 5 success"}) << c.what;
        EXPECT_EQ(requests(), c.created) << c.what;
        EXPECT_EQ(lines.text(), c.error ? c.error : "") << c.what;
        EXPECT_EQ(destroy(5), Strings{"seq 3 slot 5 success"}) << c.what;
        EXPECT_EQ(requests(), c.destroyed) << c.what;
        EXPECT_TRUE(mixer.outputs(2).empty()) << c.what;
    }

    // The channel must lie below every unit's channel count, and the driver
    // must give its timeslot.
    for (int channel : {-1, 16, 31})
        EXPECT_EQ(createInput(5, 2, channel), Strings{"seq 1 slot 5 error insufficientResources"}) << channel;
    EXPECT_EQ(board("fail mixer MIX_TDM EIO"), "ok\n");
    EXPECT_EQ(createInput(5, 2, 3), Strings{"seq 1 slot 5 error insufficientResources"});
    EXPECT_NE(errors.text().find("mixer [2]: MIX_TDM dev_no=2 type=0 number=3 fail : Input/output error\n"),
              std::string::npos)
        << errors.text();
    EXPECT_EQ(createInput(5, 9, 3), Strings{"seq 1 slot 5 error insufficientResources"}) << "no unit 9";
}

TEST_F(MixerTest, InputsSwitchTheEchoCancellerAsTheCreateAsks)
{
    query();
    struct Case {
        bool ec, es, on;
    } cases[] = {{false, true, true}, {true, false, true}, {false, false, false}};
    for (const Case& c : cases) {
        createInput(5, 2, 7, [&](LGCP::MixerInParams& p) {
            p.set_ecm().set_ec(c.ec);
            p.set_ecm().set_es(c.es);
        });
        EXPECT_EQ(tone.timeslot(807).echoCanceller, c.on) << c.ec << c.es;
        destroy(5);
    }
}

TEST_F(MixerTest, AnInputIsAReceiverOnItsTimeslotAndReportsItsDetectors)
{
    query();
    factory.behaviour.announce = false;
    ASSERT_EQ(send(slottest::message("seq 1 slot 1 create test 60 61")), Strings{"seq 1 slot 1 success"});
    ASSERT_EQ(createInput(5, 2, 7), Strings{"seq 1 slot 5 success"});
    EXPECT_EQ(send(slottest::message("seq 4 slot 1 connect 5")),
              (Strings{"slot 1 signal transmitter active 60", "slot 5 signal receiver active 807",
                       "seq 4 slot 1 success"}));
    // An input is no source.
    EXPECT_EQ(send(slottest::message("seq 4 slot 5 connect 1")), Strings{"seq 4 slot 5 error connectFail"});

    EXPECT_EQ(ioctl(5, [](P& p) { p.select_dtmf_enable(true); }), Strings{"seq 2 slot 5 success"});
    EXPECT_EQ(board("dtmf 807 5"), "ok\n");
    EXPECT_EQ(received(), Strings{"slot 5 signal tonec"});
    EXPECT_EQ(ioctl(5, [](P& p) { p.select_vad_enable(true); }), Strings{"seq 2 slot 5 success"});
    EXPECT_EQ(board("vad 807 1 -"), "ok\n");
    EXPECT_EQ(received(), Strings{"slot 5 signal vad"});

    // Destroying it disables its timeslot in the switch and switches off
    // what its receivers left on.
    hal.clearRequests();
    EXPECT_EQ(destroy(5), Strings{"seq 3 slot 5 success"});
    EXPECT_FALSE(tone.timeslot(807).detector);
    EXPECT_FALSE(dsp.timeslot(807).on(DSPROC_VAD));
    bool disabled = false;
    for (const std::string& line : hal.requestLines())
        disabled = disabled || line.rfind("HAL_MUX_DISABLE output=807", 0) == 0;
    EXPECT_TRUE(disabled);
}

// ---- The output

TEST_F(MixerTest, OutputsClearThenAddTheirInputsAndCheckTheChannelAfterThem)
{
    query();
    requests();
    struct Case {
        const char* what;
        int channel;
        std::vector<std::pair<int, int>> inputs;
        bool created;
        Strings requests;
        std::string state;  // the engine's outputs of unit 2 afterwards
        const char* error;
    } cases[] = {
        {"no inputs", 4, {}, true, {channelRequest("MIX_RX_CLEAR", 2, 4), channelRequest("MIX_TDM", 2, 4, "804")}, "", nullptr},
        {"two inputs",
         4,
         {{1, 100}, {3, -200}},
         true,
         {channelRequest("MIX_RX_CLEAR", 2, 4), add(2, 4, 1, 100), add(2, 4, 3, -200), channelRequest("MIX_TDM", 2, 4, "804")},
         "unit 2 output 4 inputs 2/0/1:100 2/0/3:-200\n",
         nullptr},
        {"the second input on rtp: the first stays",
         4,
         {{1, 100}, {-1, 50}},
         false,
         {channelRequest("MIX_RX_CLEAR", 2, 4), add(2, 4, 1, 100)},
         "unit 2 output 4 inputs 2/0/1:100\n",
         "mixer [2]: SetTX error: translation fail [2]\n"},
        {"a channel out of range, checked after the inputs",
         16,
         {{2, 7}},
         false,
         {channelRequest("MIX_RX_CLEAR", 2, 16), add(2, 16, 2, 7)},
         "unit 2 output 16 inputs 2/0/2:7\n",
         nullptr},
        {"an input the driver refuses",
         4,
         {{1, 100}, {40, 1}},
         false,
         {channelRequest("MIX_RX_CLEAR", 2, 4), add(2, 4, 1, 100), add(2, 4, 40, 1, "-1 (Invalid argument)")},
         "unit 2 output 4 inputs 2/0/1:100\n",
         "mixer [2]: MIX_RX_ADD fail : Invalid argument\n"},
    };
    for (const Case& c : cases) {
        mixer.setUnit({2, 32, 0, 64, 800});
        testsupport::Capture lines{std::cerr};
        EXPECT_EQ(createOutput(6, 2, c.channel, c.inputs),
                  Strings{c.created ? "seq 1 slot 6 success" : "seq 1 slot 6 error insufficientResources"})
            << c.what;
        EXPECT_EQ(requests(), c.requests) << c.what;
        EXPECT_EQ(outputs(2), c.state) << c.what;
        EXPECT_EQ(lines.text(), c.error ? c.error : "") << c.what;
        if (c.created) {
            EXPECT_EQ(destroy(6), Strings{"seq 3 slot 6 success"});
            EXPECT_EQ(requests(), Strings{channelRequest("MIX_RX_CLEAR", 2, c.channel)}) << c.what;
            EXPECT_TRUE(mixer.outputs(2).empty()) << c.what;
        }
    }
    EXPECT_NE(log.text().find("mixer [2]: clear tdm output 4\n"), std::string::npos) << log.text();

    // An output on an rtp channel has nothing to clear.
    LGCP::Message rtp = command(6);
    LGCP::MixerOutParams& params = rtp.set_pdu().select_command().select_create().select_mixerOut();
    params.set_unit(2);
    params.set_channel().select_rtp(4);
    EXPECT_EQ(send(rtp), Strings{"seq 1 slot 6 error insufficientResources"});
    EXPECT_EQ(requests(), Strings{});
    EXPECT_NE(log.text().find("mixer [2]: ClearTX error: translation fail\n"), std::string::npos);

    // A refused clear ends the create before any input.
    EXPECT_EQ(board("fail mixer MIX_RX_CLEAR EBUSY"), "ok\n");
    EXPECT_EQ(createOutput(6, 2, 4, {{1, 1}}), Strings{"seq 1 slot 6 error insufficientResources"});
    EXPECT_EQ(requests(), Strings{channelRequest("MIX_RX_CLEAR", 2, 4, "-1 (Device or resource busy)")});
    EXPECT_NE(errors.text().find("mixer [2]: MIX_RX_CLEAR dev_no=2 type=0 number=4 fail : Device or resource busy\n"),
              std::string::npos);
}

TEST_F(MixerTest, AnOutputIsASourceOnItsTimeslot)
{
    query();
    factory.behaviour.announce = false;
    ASSERT_EQ(send(slottest::message("seq 1 slot 1 create test 60 61")), Strings{"seq 1 slot 1 success"});
    ASSERT_EQ(createOutput(6, 2, 4, {}), Strings{"seq 1 slot 6 success"});
    EXPECT_EQ(send(slottest::message("seq 4 slot 6 connect 1")),
              (Strings{"slot 6 signal transmitter active 804", "slot 1 signal receiver active 61",
                       "seq 4 slot 6 success"}));
    // An output is no receiver.
    EXPECT_EQ(send(slottest::message("seq 4 slot 1 connect 6")).back(), "seq 4 slot 1 error connectFail");
    // Its detectors' events are dropped.
    EXPECT_EQ(ioctl(6, [](P& p) { p.select_iva_enable(true); }), Strings{"seq 2 slot 6 success"});
    EXPECT_EQ(board("dtmf 804 5"), "ok\n");
    EXPECT_EQ(received(), Strings{});
}

// ---- The ioctl tables

TEST_F(MixerTest, AnswersEachIoctlAsItsKindTakesIt)
{
    query();
    ASSERT_EQ(createInput(5, 2, 7), Strings{"seq 1 slot 5 success"});
    ASSERT_EQ(createOutput(6, 2, 4, {}), Strings{"seq 1 slot 6 success"});
    struct Case {
        const char* what;
        std::function<void(P&)> select;
        bool input, output;
    } cases[] = {
        {"echoSuppressor", [](P& p) { p.select_echoSuppressor(true); }, true, false},
        {"dtmf-enable", [](P& p) { p.select_dtmf_enable(true); }, true, false},
        {"dtmf-reject-enable", [](P& p) { p.select_dtmf_reject_enable(true); }, true, false},
        {"dtmf-reject-disable", [](P& p) { p.select_dtmf_reject_disable(); }, false, true},
        {"dtmf-disable, no string being sent", [](P& p) { p.select_dtmf_disable(); }, false, false},
        {"iva-enable", [](P& p) { p.select_iva_enable(true); }, true, true},
        {"vad-disable", [](P& p) { p.select_vad_disable(); }, true, true},
        {"sd-params", [](P& p) { p.select_sd_params(); }, true, true},
        {"rx-gain", [](P& p) { p.select_rx_gain().set_gainDB(3); }, true, false},
        {"tone-gen-enable", [](P& p) { p.select_tone_gen_enable().set_freq(1000); }, false, true},
        {"tone-gen-disable", [](P& p) { p.select_tone_gen_disable(); }, false, true},
        {"delays", [](P& p) { p.select_delays(); }, true, true},
        {"activateWaitTone", [](P& p) { p.select_activateWaitTone(); }, false, false},
        {"pd-disable", [](P& p) { p.select_pd_disable(); }, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ioctl(5, c.select), Strings{c.input ? "seq 2 slot 5 success" : "seq 2 slot 5 error unsupported"})
            << "input " << c.what;
        EXPECT_EQ(ioctl(6, c.select), Strings{c.output ? "seq 2 slot 6 success" : "seq 2 slot 6 error unsupported"})
            << "output " << c.what;
    }
}

TEST_F(MixerTest, RxGainPassesTheLowOctet)
{
    query();
    ASSERT_EQ(createInput(5, 2, 7), Strings{"seq 1 slot 5 success"});
    struct Case {
        int gain;
        uint8_t octet;
    } cases[] = {{-6, 0xFA}, {300, 0x2C}, {-128, 0x80}, {127, 0x7F}};
    for (const Case& c : cases) {
        EXPECT_EQ(ioctl(5, [&](P& p) { p.select_rx_gain().set_gainDB(c.gain); }), Strings{"seq 2 slot 5 success"});
        EXPECT_EQ(dsp.timeslot(807).rxGain, c.octet) << c.gain;
    }
}

class MixerToneTest : public MixerTest {
protected:
    MixerToneTest()
    {
        query();
        createOutput(6, 2, 4, {});
    }
    // Sends two digits on the output.
    Strings translate()
    {
        return ioctl(6, [](P& p) {
            LGCP::TranslateDtmfParams& params = p.select_translateDTMF();
            for (int freq : {697, 770}) {
                LGCP::DualTone digit;
                digit.set_freq1(freq);
                digit.set_freq2(1209);
                params.set_digits().push_back(digit);
            }
        });
    }
    // The loop moves on by `ms`, a pass every 10 ms; what came back.
    Strings after(long ms)
    {
        for (long passed = 0; passed < ms; passed += 10) {
            clock.advance(10);
            multiplexer.pass(0);
        }
        return received();
    }
    Sim::ToneEngine::Generator generator() const { return tone.timeslot(804).generator; }

    Mux::ManualClock clock;
};

TEST_F(MixerToneTest, AStringSentToItsEndIsReported)
{
    ASSERT_EQ(translate(), Strings{"seq 2 slot 6 success"});
    EXPECT_EQ(after(1000), Strings{"slot 6 signal tonec"});
    ASSERT_NE(lastTonec(), nullptr);
    EXPECT_TRUE(lastTonec()->get_event().dtmfDone_isSelected());
}

TEST_F(MixerToneTest, AToneCutsAStringShort)
{
    ASSERT_EQ(translate(), Strings{"seq 2 slot 6 success"});
    EXPECT_EQ(ioctl(6,
                    [](P& p) {
                        LGCP::ToneGenerator& tone = p.select_tone_gen_enable();
                        tone.set_freq(1000);
                        tone.set_amp(8000);
                    }),
              Strings{"seq 2 slot 6 success"});
    Sim::ToneEngine::Generator g = generator();
    EXPECT_EQ(std::vector<int>({g.freq1, g.freq2, g.amp1, g.amp2}), std::vector<int>({1000, 0, 8000, 0}));
    EXPECT_EQ(after(1000), Strings{}) << "no dtmfDone";
    // With no string left, dtmf-disable has nothing to end.
    EXPECT_EQ(ioctl(6, [](P& p) { p.select_dtmf_disable(); }), Strings{"seq 2 slot 6 error unsupported"});
}

TEST_F(MixerToneTest, DestroyingSilencesAStringFirst)
{
    ASSERT_EQ(translate(), Strings{"seq 2 slot 6 success"});
    tone.clearRequests();
    EXPECT_EQ(destroy(6), Strings{"seq 3 slot 6 success"});
    Strings dials;
    for (const std::string& line : tone.requestLines())
        if (line.rfind("DTMF_DIAL", 0) == 0)
            dials.push_back(line);
    EXPECT_EQ(dials, (Strings{"DTMF_DIAL timeslot=804 freq1=1000 freq2=1000 amp1=0 amp2=0 -> 0",
                              "DTMF_DIAL timeslot=804 freq1=0 freq2=0 amp1=0 amp2=0 -> 0"}));
    EXPECT_EQ(after(1000), Strings{}) << "no dtmfDone";
}

// ---- The simulated mixer's control commands

TEST_F(MixerTest, TheBoardShowsAndChangesItsUnits)
{
    EXPECT_EQ(board("mixer"), "unit 2 tdm 32 inputs 64 word 0 timeslots 800..831\n"
                              "unit 4 tdm 16 inputs 128 word 0 timeslots 900..915\n"
                              "ok\n");
    EXPECT_EQ(board("mixunit 3 8 2 -5"), "ok\n");
    EXPECT_EQ(board("mixunit 4 none"), "ok\n");
    EXPECT_EQ(board("mixer"), "unit 2 tdm 32 inputs 64 word 0 timeslots 800..831\n"
                              "unit 3 tdm 8 inputs 2 word -5 timeslots 864..871\n"
                              "ok\n");
    for (const char* bad : {"mixunit 4 none", "mixunit x 1 1", "mixunit 5 16384 1 0 1", "mixunit 5 1"})
        EXPECT_EQ(board(bad).rfind("error: ", 0), 0u) << bad;
    // A unit's mixer inputs bound what its outputs take.
    query();
    EXPECT_EQ(createOutput(6, 3, 0, {{0, 1}, {1, 1}, {2, 1}}), Strings{"seq 1 slot 6 error insufficientResources"});
    EXPECT_NE(errors.text().find("mixer [3]: MIX_RX_ADD fail : No space left on device"), std::string::npos);
}

} // namespace
