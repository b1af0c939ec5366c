#ifndef KELVORD_TESTS_BOARD_SERVICE_SUPPORT_H
#define KELVORD_TESTS_BOARD_SERVICE_SUPPORT_H

// The board's command services driven as the controller drives them: a
// command server with the services under test bound, a controller on a local
// socket pair, the loop on a manual clock, and the simulated devices powered
// on afresh (open descriptors kept, so that the gateway's own switch stays
// usable). Messages the gateway sends are read back as short texts:
//
//   "seq 1 success", "seq 2 error busError"        responses
//   "cas 1/5/3/13"                                  a cas signal, path/timeslot/rx/tx
//   "trunkStatus e1 2 lossBF slips 5 lossBF 1"      a trunk status: type, trunk,
//                                                   state, slips, the non-zero
//                                                   losses, a name, clockMaster

#include "board/sim/board.h"
#include "core/ctrl_server.h"
#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "messages/acp.h"
#include "tests/core/controller_support.h"
#include "tests/core/server_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace servicetest {

using Strings = std::vector<std::string>;

// The name of an enumeration's value; its number when it has none.
inline std::string nameOf(const ASN1::ENUMERATED& value)
{
    const char* name = value.getName();
    return name ? name : std::to_string(value.asInt());
}

inline std::string describeTrunk(const ACP::TrunkStatus& status)
{
    std::string text = "trunkStatus " + nameOf(status.get_type()) + " " + std::to_string(status.get_trunk().getValue()) +
                       " " + nameOf(status.get_state()) + " slips " + std::to_string(status.get_slips().getValue());
    const struct {
        const char* name;
        int value;
    } losses[] = {
        {"lossBF", status.get_lossBF().getValue()},
        {"lossCarrier", status.get_lossCarrier().getValue()},
        {"lossAIS", status.get_lossAIS().getValue()},
        {"lossRAI", status.get_lossRAI().getValue()},
    };
    for (const auto& loss : losses)
        if (loss.value != 0)
            text += std::string(" ") + loss.name + " " + std::to_string(loss.value);
    std::string name = status.get_name();
    if (!name.empty())
        text += " name \"" + name + "\"";
    if (status.get_clockMaster())
        text += " clockMaster";
    return text;
}

inline std::string describe(const std::string& payload)
{
    LGCP::Message message;
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    if (!ASN1::decode(payload.data(), payload.data() + payload.size(), &env, message, true))
        return "undecodable";
    const LGCP::PDU& pdu = message.get_pdu();
    if (!pdu.signal_isSelected())
        return testsupport::describe(message);
    std::string text = message.slot_isPresent() ? "slot " + std::to_string(message.get_slot().getValue()) + " " : "";
    const LGCP::Signal& signal = pdu.get_signal();
    if (signal.trunkStatus_isSelected())
        return text + describeTrunk(signal.get_trunkStatus());
    if (signal.cas_isSelected()) {
        const LGCP::CasSignalling& cas = signal.get_cas();
        return text + "cas " + std::to_string(cas.get_channel().get_path().getValue()) + "/" +
               std::to_string(cas.get_channel().get_timeslot().getValue()) + "/" +
               std::to_string(cas.get_rx().getValue()) + "/" + std::to_string(cas.get_tx().getValue());
    }
    return testsupport::describe(message);
}

// The texts of the trunk statuses, "<type> <trunk> <state>", for tests that
// look at the states only.
inline Strings states(const Strings& texts)
{
    Strings out;
    for (const std::string& text : texts) {
        if (text.rfind("trunkStatus ", 0) != 0)
            continue;
        std::string rest = text.substr(12);
        out.push_back(rest.substr(0, rest.find(" slips")));
    }
    return out;
}

class ServiceFixture {
public:
    // Binds the services in this order; the controller connects with connect().
    explicit ServiceFixture(std::initializer_list<CtrlSrv::Service*> services)
    {
        Board::Sim::SimulatedBoard& board = Board::Sim::board();
        board.hal().powerOn();
        board.maintenance().powerOn();
        board.cas().powerOn();
        for (CtrlSrv::Service* service : services)
            server.Bind(service);
        link = new testsupport::PairLink;
        server.Activate(link);
    }

    void connect() { controller = link->Connect(); }
    // The link ends; the services hear of it on the next loop pass.
    void disconnect()
    {
        link->Disconnect();
        received();
        controller = Fd();
    }

    // Sends the command with the sequence number (and the slot when given),
    // runs the loop and gives what the gateway sent meanwhile.
    Strings command(const LGCP::Command& command, int seq = 1, int slot = -1)
    {
        LGCP::Message message;
        message.set_seq(seq);
        if (slot >= 0)
            message.set_slot(unsigned(slot));
        message.set_pdu().select_command(command);
        std::string bytes = testsupport::tpkt(testsupport::encode(message));
        EXPECT_EQ(::write(controller.lowlevel_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        return received();
    }

    // Moves the clock, runs the loop and gives what the gateway sent.
    Strings after(long long ms)
    {
        clock.advance(ms);
        return received();
    }

    Strings received()
    {
        for (int i = 0; i < 3; ++i)
            multiplexer.pass(0);
        Strings texts;
        if (!controller.is_valid())
            return texts;
        char buffer[8192];
        ssize_t count;
        while ((count = ::read(controller.lowlevel_fd(), buffer, sizeof buffer)) > 0)
            stream.append(buffer, size_t(count));
        for (const std::string& payload : testsupport::takeFrames(stream))
            texts.push_back(describe(payload));
        return texts;
    }

    Mux::ManualClock clock;
    CtrlSrv::Server server;
    testsupport::PairLink* link = nullptr;
    Fd controller;
    std::string stream;
};

} // namespace servicetest

#endif
