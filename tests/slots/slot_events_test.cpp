/*
 * Tests how a slot turns board event records into signals for the controller. The helpers at the
 * top build the expected LGCP::Signal values. Each Case holds a name, a lambda that hands one
 * record to a slot, the signals expected in order, and an optional line for standard error. SetUp
 * creates slot 5 of the test kind, and check() runs each case against it. Records that are
 * malformed give no signal and one error line, while some well-formed ones are just dropped in
 * silence.
 */
#include "slots/slot.h"

#include "board/dsproc_receiver.h"
#include "board/rtp_driver.h"
#include "board/tonec_receiver.h"

#include "tests/slots/slot_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace slottest;

// The caller's lambda picks which alternative of the tonec code is set.
LGCP::Signal tonec(int timestamp, const std::function<void(LGCP::TonecCode&)>& select)
{
    LGCP::TonecEvent event;
    event.set_timestamp(timestamp);
    select(event.set_event());
    return LGCP::Signal(LGCP::Signal::tonec::id, event);
}

LGCP::Signal vad(int rx, int tx)  // -1: the field is absent
{
    LGCP::VADEvent event;
    // Any nonzero value counts as true.
    if (rx >= 0)
        event.set_vad_rx(rx != 0);
    if (tx >= 0)
        event.set_vad_tx(tx != 0);
    return LGCP::Signal(LGCP::Signal::vad::id, event);
}

LGCP::Signal selcal(bool inProgress)
{
    LGCP::SelcalEvent event;
    event.set_in_progress(inProgress);
    return LGCP::Signal(LGCP::Signal::selcal::id, event);
}

LGCP::Signal bss(const std::string& score)
{
    LGCP::BSSEvent event;
    event.set_score(score);
    return LGCP::Signal(LGCP::Signal::bss::id, event);
}

LGCP::Signal sd(bool rx)
{
    LGCP::SDEvent event;
    event.set_sd_rx(rx);
    return LGCP::Signal(LGCP::Signal::sd::id, event);
}

LGCP::Signal rtpPd(int value, int timeout)
{
    LGCP::RtpEvent event;
    LGCP::RtpPDEvent& pd = event.select_pd();
    pd.set_value(value);
    pd.set_timeout(timeout);
    return LGCP::Signal(LGCP::Signal::rtp::id, event);
}

// A null error means nothing may be written to standard error.
struct Case {
    const char* what;
    std::function<void(Slot&)> record;
    std::vector<LGCP::Signal> expected;
    const char* error;  // the line on standard error, if any
};

class SlotEventsTest : public SlotsTest {
protected:
    // Hands the record to slot 5 and checks the signals the controller gets,
    // in order, each with the slot's number and no seq.
    void check(const Case& c)
    {
        SCOPED_TRACE(c.what);
        // Clearing the messages lets messages[i] index only this case's signals. errorsBefore
        // limits the error comparison to text that this record appends.
        messages.clear();
        const size_t errorsBefore = errors.text().size();
        c.record(*slot(5));
        // The count must match before messages is indexed, or a short reply would be read past its
        // end.
        ASSERT_EQ(received().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const LGCP::Message& sent = messages[i];
            EXPECT_FALSE(sent.seq_isPresent());
            ASSERT_TRUE(sent.slot_isPresent());
            EXPECT_EQ(sent.get_slot().getValue(), 5u);
            ASSERT_TRUE(sent.get_pdu().signal_isSelected());
            EXPECT_EQ(sent.get_pdu().get_signal(), c.expected[i]) << sent.get_pdu().get_signal();
        }
        EXPECT_EQ(errors.text().substr(errorsBefore), c.error ? std::string(c.error) + "\n" : std::string());
    }

    // Every case goes to this slot 5.
    void SetUp() override { ASSERT_EQ(command("slot 5 create test 80 81"), Strings{"slot 5 success"}); }
};

std::function<void(Slot&)> tonecRecord(uint32_t code, uint32_t timestamp)
{
    return [=](Slot& s) { s.processTonecEvent(Hardware::TonecReceiver::Params{code, timestamp}); };
}

// An IVA code sits at bit 8 and up. Worked: iva(20) = 20 × 256 = 5120, which leaves the low byte
// free for the 0x7F case.
uint32_t iva(int code) { return static_cast<uint32_t>(code) << 8; }

TEST_F(SlotEventsTest, ToneDetectorCodesBecomeTonecSignals)
{
    auto dtmf = [](unsigned d) { return [d](LGCP::TonecCode& c) { c.select_dtmf(d); }; };
    auto ivaCode = [](unsigned n) { return [n](LGCP::TonecCode& c) { c.select_iva().select_code(n); }; };
    // Codes 0–127 are DTMF, except that 17 and 18 are the fax tones. IVA 1–20 are codes, 21 is
    // ring-off, and 22 is refused.
    const Case cases[] = {
        {"dtmf 0", tonecRecord(0, 100), {tonec(100, dtmf(0))}, nullptr},
        {"dtmf 16", tonecRecord(16, 1), {tonec(1, dtmf(16))}, nullptr},
        // Fax tones are decided before the DTMF range takes their codes.
        {"ced", tonecRecord(17, 2), {tonec(2, [](LGCP::TonecCode& c) { c.select_ced(); })}, nullptr},
        {"cng", tonecRecord(18, 3), {tonec(3, [](LGCP::TonecCode& c) { c.select_cng(); })}, nullptr},
        {"dtmf 127", tonecRecord(127, 4), {tonec(4, dtmf(127))}, nullptr},
        {"iva 1", tonecRecord(iva(1), 5), {tonec(5, ivaCode(1))}, nullptr},
        {"iva 20 with low bits", tonecRecord(iva(20) | 0x7F, 6), {tonec(6, ivaCode(20))}, nullptr},
        {"iva ring-off", tonecRecord(iva(21), 7),
         {tonec(7, [](LGCP::TonecCode& c) { c.select_iva().select_ringoff(); })}, nullptr},
        // The timestamp is the board's 32-bit word, read as signed.
        {"late timestamp", tonecRecord(5, 0x80000001u), {tonec(-2147483647, dtmf(5))}, nullptr},
        {"code 128", tonecRecord(128, 0), {}, "bad DTMF code, ignored."},
        {"iva 22", tonecRecord(iva(22), 0), {}, "bad DTMF code, ignored."},
        // A negative code stays negative when shifted, so it is no IVA code.
        {"negative", tonecRecord(0xFFFFFF01u, 0), {}, "bad DTMF code, ignored."},
        {"sign bit with an IVA pattern", tonecRecord(0x80000000u | iva(3), 0), {}, "bad DTMF code, ignored."},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(SlotEventsTest, VoiceProcessingRecordsBecomeTheirSignals)
{
    // A negative field is absent, and any other nonzero value is true. So (7, -1) gives rx only,
    // and (-5, 2) gives tx only.
    auto vadRecord = [](int32_t rx, int32_t tx) {
        return [=](Slot& s) { s.processVADEvent(Hardware::DSProcVADEvent{rx, tx}); };
    };
    // Only the bits set in the mask are reported. With flags rx|tx and mask rx, only rx shows.
    auto flags = [](uint32_t flags, uint32_t mask) {
        return [=](Slot& s) {
            dsproc_flags_event ev{flags, mask};
            s.processFlagsEvent(&ev);
        };
    };
    auto toneFilter = [](uint32_t freq, uint8_t presence) {
        return [=](Slot& s) {
            dsproc_tone_event ev{freq, presence, {0xFF, 0xFF, 0xFF}};
            s.processToneFltEvent(&ev);
        };
    };
    // 3 is read as on and 0 as off. -1 is refused with an error.
    auto sdRecord = [](int32_t rx) { return [=](Slot& s) { s.processSDEvent(Hardware::DSProcSDEvent{rx}); }; };
    auto presence = [](int freq, bool present) {
        return [=](LGCP::TonecCode& c) {
            LGCP::TonePresence& p = c.select_tone_presence();
            p.set_freq(freq);
            p.set_presence(present);
        };
    };
    // Bits 29, 30 and 31 carry rx, tx and selcal. The mask 0x1FFFFFFF leaves out all three, so
    // that case sends nothing.
    constexpr uint32_t rx = 1u << 29, tx = 1u << 30, sel = 1u << 31;
    const Case cases[] = {
        {"vad both", vadRecord(1, 0), {vad(1, 0)}, nullptr},
        {"vad rx only", vadRecord(7, -1), {vad(1, -1)}, nullptr},
        {"vad tx only", vadRecord(-5, 2), {vad(-1, 1)}, nullptr},
        {"vad neither", vadRecord(-1, -1), {}, "bad VAD event, ignored."},
        {"tone generator done", [](Slot& s) { s.processToneGenEvent(); },
         {tonec(0, [](LGCP::TonecCode& c) { c.select_dtmfDone(); })}, nullptr},
        // Only the first octet of the presence word counts.
        {"tone present", toneFilter(2100, 1), {tonec(0, presence(2100, true))}, nullptr},
        {"tone gone", toneFilter(2100, 0), {tonec(0, presence(2100, false))}, nullptr},
        {"flags vad rx", flags(rx | tx, rx), {vad(1, -1)}, nullptr},
        {"flags vad both", flags(tx, rx | tx), {vad(0, 1)}, nullptr},
        {"flags selcal", flags(sel, sel), {selcal(true)}, nullptr},
        {"flags vad then selcal", flags(rx, rx | tx | sel), {vad(1, 0), selcal(false)}, nullptr},
        {"flags nothing reported", flags(0xFFFFFFFF, 0x1FFFFFFF), {}, nullptr},
        {"sd on", sdRecord(3), {sd(true)}, nullptr},
        {"sd off", sdRecord(0), {sd(false)}, nullptr},
        {"sd absent", sdRecord(-1), {}, "bad SD event, ignored."},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(SlotEventsTest, TheBssScoreIsSentAsBoundedText)
{
    auto score = [](float value) {
        return [=](Slot& s) {
            dsproc_bss_event ev{value};
            s.processBSSEvent(&ev);
        };
    };
    // The expected texts carry six decimals, so 0.5 gives "0.500000".
    const Case cases[] = {
        {"small", score(0.5f), {bss("0.500000")}, nullptr},
        {"negative", score(-12.25f), {bss("-12.250000")}, nullptr},
        // 3.4e38 prints 46 characters: the text is cut at 30.
        {"huge", score(std::numeric_limits<float>::max()), {bss("340282346638528859811704183484")}, nullptr},
        {"not a number", score(std::nanf("")), {bss(" nan")}, nullptr},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(SlotEventsTest, OnlyPacketDetectorRtpEventsAreSent)
{
    // Only type 1 is the packet detector. Types 0 and 2 give no signal and no error line.
    auto record = [](uint32_t type, uint32_t value, uint32_t timeout) {
        return [=](Slot& s) { s.processRtpEvent(rtp_event{type, value, timeout, {}}); };
    };
    // The words are read as signed: 0xFFFFFFFF is -1 and 0x80000000 is the lowest int.
    const Case cases[] = {
        {"pd", record(1, 3, 4000), {rtpPd(3, 4000)}, nullptr},
        {"pd words as signed", record(1, 0xFFFFFFFF, 0x80000000u), {rtpPd(-1, -2147483647 - 1)}, nullptr},
        {"other type", record(2, 3, 4000), {}, nullptr},
        {"type 0", record(0, 0, 0), {}, nullptr},
    };
    for (const Case& c : cases)
        check(c);
}

} // namespace
