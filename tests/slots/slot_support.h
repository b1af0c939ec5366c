#ifndef KELVORD_TESTS_SLOTS_SLOT_SUPPORT_H
#define KELVORD_TESTS_SLOTS_SLOT_SUPPORT_H

// A controller, a command server with the slot-table service, and small slot
// kinds of the tests' own, until the real ones exist.
//
// Commands and what comes back are written as short texts:
//
//   "seq 1 slot 3 create test 80 81"  a test slot transmitting on switch
//                                     channel 80, fed by switch output 81
//   "seq 2 slot 3 create trunk 9 16"  parameters no factory takes
//   "seq 3 slot 3 connect 7"          slot 3 becomes the source of slot 7
//   "slot 3 destroy", "slot 3 disconnect", "slot 3 activate", "slot 3 deactivate",
//   "slot 3 userData", "slot 3 ioctl", "query", "ping"
//
//   "seq 1 slot 3 success", "seq 2 slot 3 error slotNotExists",
//   "slot 3 signal transmitter active 80", "slot 7 signal receiver inactive",
//   "signal query"
//
// Hooks, factory calls and the signals the other services are offered go
// into one journal, in the order they happen:
//
//   "03 IOnOutputStream", "07 IHwConnectReceiver 03", "Test INewSlot",
//   "signal transmitter"

#include "board/hwmux.h"
#include "board/sim/board.h"
#include "core/ctrl_server.h"
#include "framework/multiplexer.h"
#include "messages/lgcp.h"
#include "messages/term.h"
#include "slots/connect.h"
#include "slots/slot.h"
#include "slots/slot_factory.h"
#include "slots/slots.h"
#include "tests/core/server_fixture.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace slottest {

using Strings = std::vector<std::string>;

// What a test slot answers; set on the factory before the create.
struct Behaviour {
    bool output = true;       // IOnOutputStream
    bool input = true;        // IOnInputStream
    int priority = 0;         // GetConnectionPriority
    bool atOnce = true;       // IBeforeDestroy
    bool commands = false;    // IActivate, IDeactivate, IUserData, Ioctl
    bool announce = false;    // IAfterCreate announces both streams
    bool hwOwn = false;       // the hardware hooks succeed without the switch
};

// The journal name of a slot: its number, or "na" before it has one.
inline std::string tag(const Slot& slot)
{
    std::ostringstream text;
    PutSlotNumber(text, slot.GetSlotNumber());
    return text.str();
}

class TestSlot : public Slot {
public:
    TestSlot(int transmit, int receive, Behaviour behaviour, Strings& journal)
        : transmit_(transmit), receive_(receive), behaviour_(behaviour), journal_(journal)
    {
    }

    bool IBeforeDestroy() override
    {
        note("IBeforeDestroy");
        return behaviour_.atOnce;
    }
    void IAfterCreate() override
    {
        note("IAfterCreate");
        if (behaviour_.announce) {
            OnChangeOutputStream(true);
            OnChangeInputStream(true);
        }
    }
    bool IActivate(const TERM::TermActivateParams&) override { return command("IActivate"); }
    bool IDeactivate() override { return command("IDeactivate"); }
    bool IUserData(const std::vector<char>&) override { return command("IUserData"); }
    bool Ioctl(const LGCP::IoctlParams&) override { return command("Ioctl"); }
    int GetConnectionPriority() override
    {
        note("GetConnectionPriority");
        return behaviour_.priority;
    }
    bool IHwConnectTransmitter(Slot& receiver) override
    {
        note("IHwConnectTransmitter " + tag(receiver));
        return behaviour_.hwOwn || Slot::IHwConnectTransmitter(receiver);
    }
    bool IHwConnectReceiver(Slot& transmitter) override
    {
        note("IHwConnectReceiver " + tag(transmitter));
        return behaviour_.hwOwn || Slot::IHwConnectReceiver(transmitter);
    }
    bool IHwDisconnectTransmitter(Slot& receiver) override
    {
        note("IHwDisconnectTransmitter " + tag(receiver));
        return behaviour_.hwOwn || Slot::IHwDisconnectTransmitter(receiver);
    }
    bool IHwDisconnectReceiver(Slot& transmitter) override
    {
        note("IHwDisconnectReceiver " + tag(transmitter));
        return behaviour_.hwOwn || Slot::IHwDisconnectReceiver(transmitter);
    }
    bool IOnOutputStream() override
    {
        note("IOnOutputStream");
        return behaviour_.output;
    }
    bool IOnInputStream() override
    {
        note("IOnInputStream");
        return behaviour_.input;
    }
    void IOnOutputRelease() override { note("IOnOutputRelease"); }
    void IOnInputRelease() override { note("IOnInputRelease"); }
    int IGetTransmitChannel() override { return transmit_; }
    int IGetReceiveChannel() override { return receive_; }
    const char* GetName() const override { return "test"; }

    Behaviour& behaviour() { return behaviour_; }

protected:
    void note(const std::string& what) { journal_.push_back(tag(*this) + " " + what); }
    bool command(const char* what)
    {
        note(what);
        return behaviour_.commands;
    }

private:
    int transmit_;
    int receive_;
    Behaviour behaviour_;
    Strings& journal_;
};

// The tests' own slot kind. Its create parameters ride in the `rtpOnMixer`
// alternative, which no factory of the gateway takes, so that a test slot is
// never mistaken for a real kind nor a real factory for this one: `tdm` is the
// transmit channel, `rtp` the receive channel ("create test 80 81"). Its
// resources: rtp-g711 and mcc-data.
class TestFactory : public SlotFactory {
public:
    explicit TestFactory(Strings& journal, int g711 = 10) : journal_(journal), g711_(g711) {}

    const char* GetName() const override { return "Test"; }
    Slot* INewSlot(const LGCP::CreateParams& params) override
    {
        journal_.push_back("Test INewSlot");
        if (!params.rtpOnMixer_isSelected())
            return nullptr;
        const LGCP::RtpOnMixerParams& test = params.get_rtpOnMixer();
        return make(test.get_tdm().getValue(), test.get_rtp().getValue());
    }
    void Query(LGCP::Resources& resources) override
    {
        resources.set_rtp_g711(g711_);
        resources.set_mcc_data(3);
    }
    void SelfSignal(const LGCP::Signal& signal) override
    {
        journal_.push_back(std::string("Test SelfSignal ") + signal.getSelectionName());
    }
    void IForceDelete(Slot& slot) override { journal_.push_back("Test IForceDelete " + tag(slot)); }

    // What the next slots will answer.
    Behaviour behaviour;

protected:
    virtual Slot* make(int transmit, int receive) { return new TestSlot(transmit, receive, behaviour, journal_); }

    Strings& journal_;

private:
    int g711_;
};

// Takes nothing, and is asked before the factories built earlier.
class RefusingFactory : public SlotFactory {
public:
    explicit RefusingFactory(Strings& journal) : journal_(journal) {}
    const char* GetName() const override { return "Refusing"; }
    Slot* INewSlot(const LGCP::CreateParams&) override
    {
        journal_.push_back("Refusing INewSlot");
        return nullptr;
    }
    void Query(LGCP::Resources& resources) override
    {
        resources.set_rtp_g711(20);
        resources.set_modem(2);
    }

private:
    Strings& journal_;
};

// A service bound after the slot-table service: it is offered every signal
// the slots send, and so writes them into the journal where they happen.
class Watcher : public CtrlSrv::Service {
public:
    explicit Watcher(Strings& journal) : journal_(journal) {}
    void OnConnect() override {}
    void OnDisconnect() override {}
    bool OnCommand(const LGCP::Command&) override { return false; }
    void OnSignal(const LGCP::Signal& signal) override
    {
        journal_.push_back(std::string("signal ") + signal.getSelectionName());
    }

private:
    Strings& journal_;
};

// ---- Messages

inline LGCP::Message message(const std::string& text)
{
    std::istringstream words(text);
    std::string word;
    words >> word;
    LGCP::Message message;
    if (word == "seq") {
        int seq;
        words >> seq >> word;
        message.set_seq(seq);
    }
    if (word == "slot") {
        unsigned slot;
        words >> slot >> word;
        message.set_slot(slot);
    }
    LGCP::Command& command = message.set_pdu().select_command();
    if (word == "create") {
        std::string kind;
        int first = 0, second = 0;
        words >> kind >> first >> second;
        LGCP::CreateParams& params = command.select_create();
        if (kind == "test") {
            LGCP::RtpOnMixerParams& test = params.select_rtpOnMixer();
            test.set_tdm(first);
            test.set_rtp(second);
        } else if (kind == "trunk") {
            LGCP::TrunkParams& trunk = params.select_trunk();
            trunk.set_trunk(unsigned(first));
            trunk.set_timeslot(unsigned(second));
        } else {
            ADD_FAILURE() << "no such create in the tests: " << kind;
        }
    } else if (word == "connect") {
        unsigned receiver;
        words >> receiver;
        command.select_connect(receiver);
    } else if (word == "disconnect") {
        command.select_disconnect();
    } else if (word == "destroy") {
        command.select_destroy();
    } else if (word == "activate") {
        command.select_activate().select_empty();
    } else if (word == "deactivate") {
        command.select_deactivate();
    } else if (word == "userData") {
        command.select_userData(std::vector<char>{1, 2, 3});
    } else if (word == "ioctl") {
        command.select_ioctl().select_echoSuppressor(true);
    } else if (word == "query") {
        command.select_query();
    } else if (word == "ping") {
        command.select_ping();
    } else {
        ADD_FAILURE() << "no such command in the tests: " << word;
    }
    return message;
}

inline std::string describe(const LGCP::Message& message)
{
    std::string text = testsupport::describe(message);
    if (!message.get_pdu().signal_isSelected())
        return text;
    const LGCP::Signal& signal = message.get_pdu().get_signal();
    const LGCP::Stream* stream = nullptr;
    if (signal.transmitter_isSelected())
        stream = &signal.get_transmitter();
    else if (signal.receiver_isSelected())
        stream = &signal.get_receiver();
    if (stream) {
        if (stream->active_isSelected())
            text += " active " + std::to_string(stream->get_active().getValue());
        else
            text += " inactive";
    }
    return text;
}

// ---- The fixture

// Pauses asked for by the lost-controller handling, instead of sleeping.
inline std::vector<unsigned>& pauses()
{
    static std::vector<unsigned> asked;
    return asked;
}

inline void notePause(unsigned milliseconds)
{
    pauses().push_back(milliseconds);
}

// A server with the slot-table service and the watcher, a controller
// connected to it, and the test factory. The switch is the gateway's own,
// on the simulated board.
class SlotsFixture {
public:
    SlotsFixture()
    {
        hal.powerOn();
        HwMux::instance();
        hal.clearRequests();
        pauses().clear();
        Slots::instance().SetPause(&notePause);
        server.Bind(&Slots::instance());
        server.Bind(&watcher);
        link = new testsupport::PairLink;
        server.Activate(link);
        controller = link->Connect();
        received();
        journal.clear();
    }
    // Loses the controller, so that no slot outlives the test.
    ~SlotsFixture() { server.Deactivate(); }
    SlotsFixture(const SlotsFixture&) = delete;
    SlotsFixture& operator=(const SlotsFixture&) = delete;

    // Sends the commands, lets the loop run, and gives what came back.
    Strings exchange(const Strings& commands)
    {
        for (const std::string& text : commands) {
            std::string bytes = testsupport::tpkt(testsupport::encode(message(text)));
            EXPECT_EQ(::write(controller.lowlevel_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        return received();
    }
    Strings command(const std::string& text) { return exchange(Strings{text}); }

    Strings received()
    {
        for (int i = 0; i < 3; ++i)
            multiplexer.pass(0);
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(controller.lowlevel_fd(), buffer, sizeof buffer)) > 0)
            stream.append(buffer, size_t(count));
        Strings texts;
        for (const std::string& payload : testsupport::takeFrames(stream)) {
            LGCP::Message message;
            ASN1::CoderEnv env(ASN1::CoderEnv::PER);
            if (!ASN1::decode(payload.data(), payload.data() + payload.size(), &env, message, true)) {
                texts.push_back("undecodable");
                continue;
            }
            messages.push_back(message);
            texts.push_back(describe(message));
        }
        return texts;
    }

    Strings takeJournal() { return std::exchange(journal, {}); }

    // The switch requests other than the refresh's disables, then forgotten.
    Strings takeSwitchRequests()
    {
        Strings lines;
        for (const std::string& line : hal.requestLines())
            if (line.rfind("HAL_MUX_DISABLE", 0) != 0)
                lines.push_back(line);
        hal.clearRequests();
        return lines;
    }

    TestSlot* slot(unsigned number) { return static_cast<TestSlot*>(Slots::instance().Find(number)); }

    // The controller goes away; the link tells the server on a later pass.
    void loseController()
    {
        controller = Fd();
        for (int i = 0; i < 3; ++i)
            multiplexer.pass(0);
    }

    Board::Sim::Hal& hal = Board::Sim::board().hal();
    testsupport::Capture errors{std::cerr};
    testsupport::Capture log{std::clog};
    Strings journal;
    TestFactory factory{journal};
    Watcher watcher{journal};
    std::vector<LGCP::Message> messages;
    CtrlSrv::Server server;
    testsupport::PairLink* link = nullptr;
    Fd controller;
    std::string stream;
};

class SlotsTest : public ::testing::Test, public SlotsFixture {};

} // namespace slottest

#endif
