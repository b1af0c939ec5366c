#ifndef KELVORD_TESTS_MEDIASLOTS_MEDIA_SUPPORT_H
#define KELVORD_TESTS_MEDIASLOTS_MEDIA_SUPPORT_H

// The slot table behind a command server on the simulated board (see
// tests/slots/slot_support.h), with whole messages sent as built and what
// comes back written with the values these slot kinds report:
//
//   "slot 1 signal userData 512"     the octet count of the signal
//   "slot 1 signal abort 9"          the raw value
//   "signal query t38 4 mcc 5 5 5"   t38-instances, mcc-data, -bri, -trans

#include "board/sim/board.h"
#include "tests/slots/slot_support.h"

#include <string>
#include <vector>

namespace mediatest {

using slottest::Strings;

class MediaSlotsTest : public slottest::SlotsTest {
protected:
    MediaSlotsTest()
    {
        mcc.powerOn();
    }
    ~MediaSlotsTest() override
    {
        server.Deactivate();
        mcc.powerOn();
    }

    // Sends the message with this sequence number and slot; what came back.
    Strings send(unsigned slot, int seq, LGCP::Message message)
    {
        message.set_slot(slot);
        if (seq >= 0)
            message.set_seq(seq);
        std::string bytes = testsupport::tpkt(testsupport::encode(message));
        EXPECT_EQ(::write(controller.lowlevel_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        return texts(received());
    }
    Strings send(unsigned slot, int seq, const LGCP::Command& command)
    {
        LGCP::Message message;
        message.set_pdu().select_command() = command;
        return send(slot, seq, message);
    }
    // Runs the loop and gives what came back, in the texts above.
    Strings poll() { return texts(received()); }

    // The texts of the last `count` messages received, with their values.
    Strings texts(const Strings& plain)
    {
        Strings out = plain;
        size_t first = messages.size() - plain.size();
        for (size_t i = 0; i < plain.size(); ++i) {
            const LGCP::PDU& pdu = messages[first + i].get_pdu();
            if (!pdu.signal_isSelected())
                continue;
            const LGCP::Signal& signal = pdu.get_signal();
            if (const auto* data = signal.find_userData())
                out[i] += " " + std::to_string(data->size());
            else if (const auto* abort = signal.find_abort())
                out[i] += " " + std::to_string(abort->getValue());
            else if (const auto* query = signal.find_query())
                out[i] += " t38 " + std::to_string(query->get_t38_instances().getValue()) + " mcc "
                          + std::to_string(query->get_mcc_data().getValue()) + " "
                          + std::to_string(query->get_mcc_bri().getValue()) + " "
                          + std::to_string(query->get_mcc_trans().getValue());
        }
        return out;
    }

    // The octets of the userData signal among the last messages, in order.
    std::vector<std::vector<char>> userData() const
    {
        std::vector<std::vector<char>> out;
        for (const LGCP::Message& message : messages)
            if (message.get_pdu().signal_isSelected())
                if (const auto* data = message.get_pdu().get_signal().find_userData())
                    out.emplace_back(data->begin(), data->end());
        return out;
    }

    // The requests of "/dev/mcc/ctl" since the last call.
    Strings takeMccRequests()
    {
        Strings lines = mcc.requestLines();
        mcc.clearRequests();
        return lines;
    }

    Board::Sim::Mcc& mcc = Board::Sim::board().mcc();
};

} // namespace mediatest

#endif
