/*
 * Tests of the slot base, run through the slot-table fixture. They cover how a slot number prints,
 * how a slot prints with its kind's name, how each signal operation becomes one message to the
 * controller, and how stream changes are announced and cut links. Each fixture test first creates
 * test slots by command. It then calls the slot's operations directly and reads back three things:
 * the controller's messages, which received() decodes into `messages`; the journal; and the switch
 * requests.
 */
#include "slots/slot.h"

#include "messages/acp.h"
#include "messages/term.h"
#include "messages/zurkgw.h"
#include "tests/slots/slot_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

namespace {

using namespace slottest;

// Numbers up to 1023 are filled to at least two digits, so 7 gives "07" and 100 gives "100".
// NoNumber prints "na", and any number from 1024 up prints with an "i" before it, as 1024 gives
// "i1024".
TEST(SlotPrinting, ShowsTheNumberZeroFilledOrWhyThereIsNone)
{
    struct Case {
        unsigned number;
        const char* text;
    } cases[] = {
        {0, "00"}, {7, "07"}, {42, "42"}, {100, "100"}, {1023, "1023"},
        {Slot::NoNumber, "na"}, {1024, "i1024"}, {0xFFFFFFFE, "i4294967294"},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        PutSlotNumber(os, c.number);
        // The fill goes back to blank for whatever the line prints next.
        os << "|" << std::setw(3) << 5;
        // The setw(3) of 5 must come out as "  5", which holds only if the zero fill was not left
        // on the stream.
        EXPECT_EQ(os.str(), std::string(c.text) + "|  5") << c.number;
    }
}

TEST_F(SlotsTest, PrintsItsNumberAndItsKindsName)
{
    // Both slots must exist before the dereferences below, since slot() gives null for a free
    // number.
    exchange({"slot 7 create test 80 81", "slot 42 create test 90 91"});
    std::ostringstream os;
    os << *slot(7) << " " << *slot(42);
    EXPECT_EQ(os.str(), "07:test 42:test");

    // This slot is made directly and never enters the table, so it has no number and prints "na"
    // before its kind's name.
    TestSlot fresh(1, 2, {}, journal);
    os.str("");
    os << fresh;
    EXPECT_EQ(os.str(), "na:test");
}

// Each signal operation sends one signal, with the slot's number and no seq.
TEST_F(SlotsTest, SendsEachSignalWithTheSlotsNumberAndNoSeq)
{
    // ASSERT rather than EXPECT, since `s` below dereferences slot 5.
    ASSERT_EQ(command("seq 1 slot 5 create test 80 81"), Strings{"seq 1 slot 5 success"});
    TestSlot& s = *slot(5);

    LGCP::TonecEvent tonec;
    tonec.set_timestamp(1234);
    tonec.set_event().select_dtmf(7);
    TERM::ModemProceeding proceeding;
    proceeding.select_auth().set_username("u");
    TERM::ModemInformation information;
    information.set_rxSpeed(33600);
    LGCP::IoctlResponse ioctl;
    ioctl.select_ss7BSN(17);
    TERM::RtpRadioRequest radio;
    radio.set_status().select_ed_137();
    radio.set_rx_delay(3);
    LGCP::VADEvent vad;
    vad.set_vad_rx(true);
    ZURKGW::ProtoZurkPackets packets;
    LGCP::SDEvent sd;
    sd.set_sd_rx(false);
    LGCP::RtpEvent rtp;
    rtp.select_pd().set_value(9);

    // Each case pairs a call with the one signal it must send. The two stream cases carry the
    // channels given at create: 81 for the receiver and 80 for the transmitter.
    struct Case {
        std::function<void()> call;
        LGCP::Signal expected;
    } cases[] = {
        {[&] { s.OnTonecEvent(tonec); }, LGCP::Signal(LGCP::Signal::tonec::id, tonec)},
        {[&] { s.OnNumber("5551234"); }, LGCP::Signal(LGCP::Signal::number::id, std::string("5551234"))},
        {[&] { s.OnModem(proceeding); }, LGCP::Signal(LGCP::Signal::modemProceeding::id, proceeding)},
        {[&] { s.OnModem(information); }, LGCP::Signal(LGCP::Signal::modemInformation::id, information)},
        {[&] { s.OnActivated(); }, LGCP::Signal(LGCP::Signal::activated::id, ASN1::Null())},
        {[&] { s.OnDeactivated(); },
         LGCP::Signal(LGCP::Signal::deactivated::id, LGCP::DeactivateCause::networkError)},
        {[&] { s.OnAbort(-3); }, LGCP::Signal(LGCP::Signal::abort::id, -3)},
        {[&] { s.OnUserData({char(0xFF), 0, 1}); },
         LGCP::Signal(LGCP::Signal::userData::id, std::vector<char>{char(0xFF), 0, 1})},
        {[&] { s.OnChangeInputStream(true); },
         LGCP::Signal(LGCP::Signal::receiver::id, LGCP::Stream(LGCP::Stream::active::id, 81))},
        {[&] { s.OnChangeOutputStream(true); },
         LGCP::Signal(LGCP::Signal::transmitter::id, LGCP::Stream(LGCP::Stream::active::id, 80))},
        {[&] { s.OnIoctlResponse(ioctl); }, LGCP::Signal(LGCP::Signal::ioctl::id, ioctl)},
        {[&] { s.OnRtpRadioEvent(radio); }, LGCP::Signal(LGCP::Signal::rtpExt::id, radio)},
        {[&] { s.OnVADEvent(vad); }, LGCP::Signal(LGCP::Signal::vad::id, vad)},
        {[&] { s.OnProtoZurkEvent(packets); }, LGCP::Signal(LGCP::Signal::protoZurk::id, packets)},
        {[&] { s.OnSDEvent(sd); }, LGCP::Signal(LGCP::Signal::sd::id, sd)},
        {[&] { s.OnRtpEvent(rtp); }, LGCP::Signal(LGCP::Signal::rtp::id, rtp)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.getSelectionName());
        // Clearing `messages` first makes front() this call's message, and received() must return
        // exactly one.
        messages.clear();
        c.call();
        ASSERT_EQ(received().size(), 1u);
        const LGCP::Message& sent = messages.front();
        EXPECT_FALSE(sent.seq_isPresent());
        ASSERT_TRUE(sent.slot_isPresent());
        EXPECT_EQ(sent.get_slot().getValue(), 5u);
        ASSERT_TRUE(sent.get_pdu().signal_isSelected());
        EXPECT_EQ(sent.get_pdu().get_signal(), c.expected) << sent.get_pdu().get_signal();
    }
    EXPECT_EQ(errors.text(), "");
}

TEST_F(SlotsTest, AnnouncesAStreamOnlyWhenItsStateChanges)
{
    command("slot 5 create test 80 81");
    TestSlot& s = *slot(5);
    s.OnChangeOutputStream(true);
    s.OnChangeOutputStream(true);
    s.OnChangeInputStream(false);
    s.OnChangeInputStream(true);
    s.OnChangeInputStream(true);
    s.OnChangeOutputStream(false);
    s.OnChangeOutputStream(false);
    // Seven calls yield three signals. A repeated true sends nothing, and so does the first false
    // on the input stream, since that stream starts inactive.
    EXPECT_EQ(received(), (Strings{"slot 5 signal transmitter active 80", "slot 5 signal receiver active 81",
                                   "slot 5 signal transmitter inactive"}));
    EXPECT_TRUE(s.GetInputStream());
    EXPECT_FALSE(s.GetOutputStream());
}

// Withdrawing a stream first cuts the links that use it, with the switch
// outputs freed and the release hooks run, then says so.
TEST_F(SlotsTest, WithdrawingAStreamCutsTheLinksThatUseIt)
{
    exchange({"slot 1 create test 10 11", "slot 2 create test 20 21", "slot 3 create test 30 31",
              "slot 4 create test 40 41"});
    // Slot 1 becomes the source of slots 2, 3 and 4. The journal and switch requests are then
    // emptied, so the checks below see only what the cut does.
    ASSERT_EQ(exchange({"seq 1 slot 1 connect 2", "seq 2 slot 1 connect 3", "seq 3 slot 1 connect 4"}).size(), 7u);
    takeJournal();
    takeSwitchRequests();

    // The receivers are kept by address, and cut in that order.
    std::vector<Slot*> receivers = slot(1)->GetReceivers();
    ASSERT_EQ(receivers.size(), 3u);
    EXPECT_TRUE(std::is_sorted(receivers.begin(), receivers.end(), std::less<Slot*>()));
    Strings cuts, outputs;
    for (Slot* receiver : receivers) {
        std::string number = tag(*receiver);
        // Each receiver's cut runs in the same order: both priorities, receiver first; the
        // source's disconnect hook; then the receiver's input release. Each cut also writes the
        // receiver's switch output back to 0. The source's output release and the signal to the
        // watcher come once, after every receiver is cut.
        cuts.insert(cuts.end(), {number + " GetConnectionPriority", "01 GetConnectionPriority",
                                 "01 IHwDisconnectTransmitter " + number, number + " IOnInputRelease"});
        outputs.push_back("HAL_MUX_WRITE output=" + std::to_string(receiver->GetReceiveChannel()) + " value=213 -> 0");
    }
    cuts.insert(cuts.end(), {"01 IOnOutputRelease", "signal transmitter"});

    slot(1)->OnChangeOutputStream(false);
    EXPECT_EQ(takeJournal(), cuts);
    EXPECT_EQ(takeSwitchRequests(), outputs);
    EXPECT_EQ(received(), Strings{"slot 1 signal transmitter inactive"});
    EXPECT_TRUE(slot(1)->GetReceivers().empty());

    // The receivers keep their input streams; one is cut from its source now.
    command("slot 2 connect 3");
    takeJournal();
    slot(3)->OnChangeInputStream(false);
    // Slot 3 was slot 2's only receiver, so cutting it also runs slot 2's output release. Slot 3
    // is left with no source.
    EXPECT_EQ(takeJournal(), (Strings{"03 GetConnectionPriority", "02 GetConnectionPriority",
                                      "02 IHwDisconnectTransmitter 03", "03 IOnInputRelease", "02 IOnOutputRelease",
                                      "signal receiver"}));
    EXPECT_EQ(received(), Strings{"slot 3 signal receiver inactive"});
    EXPECT_EQ(slot(3)->GetSource(), nullptr);
}

TEST_F(SlotsTest, OnReleaseOfASlotNotBeingDestroyedDoesNothing)
{
    command("slot 5 create test 80 81");
    // The slot is not releasing, so this call leaves it in the table and in its factory, and
    // nothing reaches the controller.
    slot(5)->on_release();
    ASSERT_NE(slot(5), nullptr);
    EXPECT_EQ(factory.slots().size(), 1u);
    EXPECT_EQ(received(), Strings{});
}

} // namespace
