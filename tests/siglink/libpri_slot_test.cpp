// The PSTN signalling slot against real Q.921/Q.931 peers: libpri, run by
// pri_peer (the network) or pri_te_peer (basic-rate terminals) on a line end
// socket of the simulated board, with the test as the controller. The controller sends SETUP as userData; libpri answers
// the call, and its CALL PROCEEDING and CONNECT come back as userData
// signals. tshark's LAPD and Q.931 dissectors read the line's capture as the
// independent judge of what crossed it.

#include "peer_process.h"

#include "platform/paths.h"
#include "tests/framework/capture_support.h"
#include "tests/framework/loop_support.h"
#include "siglink/isdn_slot.h"
#include "tests/siglink/signalling_slot_support.h"
#include "tests/framework/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace {

using namespace sigslots;
using siglinktest::Peer;

const char* const setup = "08 01 01 05 a1 04 03 80 90 a3 18 01 89 70 04 81 31 32 33";

class SlotsAgainstLibpri : public SignallingSlotsBase {
protected:
    // Runs the loop on the real clock until `done`, collecting what the
    // controller receives.
    bool until(const std::function<bool()>& done)
    {
        return testsupport::runUntil(
            [&] {
                for (const std::string& text : texts())
                    seen.push_back(text);
                return done();
            },
            5000);
    }
    // Sends the commands; what comes back joins what was seen.
    void send(const Strings& commands)
    {
        for (const std::string& text : run(commands))
            seen.push_back(text);
    }
    bool saw(const std::string& text) const { return std::find(seen.begin(), seen.end(), text) != seen.end(); }
    // The Q.931 message types the slot passed up, in order.
    std::vector<unsigned> typesUp(unsigned slot) const
    {
        std::vector<unsigned> types;
        const std::string prefix = "slot " + std::to_string(slot) + " signal userData ";
        for (const std::string& text : seen) {
            if (text.rfind(prefix, 0) != 0)
                continue;
            std::istringstream octets(text.substr(prefix.size()));
            std::vector<unsigned> message;
            for (unsigned octet; octets >> std::hex >> octet;)
                message.push_back(octet);
            if (message.size() > 2 + (message[1] & 0x0F))
                types.push_back(message[2 + (message[1] & 0x0F)]);
        }
        return types;
    }
    std::string listen(uint32_t output)
    {
        Board::Sim::LineEnd& end = lines.add(output);
        std::string error;
        EXPECT_TRUE(end.listen(error)) << error;
        EXPECT_TRUE(end.tap("/line.pcap", Board::Sim::LineEnd::LinkTypeLapd, error)) << error;
        return end.socketPath();
    }
    // The Q.931 message types tshark finds in the line's capture, in order.
    std::vector<unsigned> tsharkTypes()
    {
        std::string fields = testsupport::runCommand(
            "tshark -r '" + Platform::path("/line.pcap") +
            "' -o 'uat:user_dlts:\"User 0 (DLT=147)\",\"lapd\",\"0\",\"\",\"0\",\"\"' -T fields -e q931.message_type "
            "2>/dev/null");
        std::vector<unsigned> types;
        std::istringstream rows(fields);
        for (std::string row; std::getline(rows, row);)
            if (!row.empty())
                types.push_back(unsigned(std::stoul(row, nullptr, 16)));
        return types;
    }
    void callAnswered(Peer& peer, unsigned slot)
    {
        ASSERT_TRUE(until([&] { return saw("slot " + std::to_string(slot) + " signal activated"); }))
            << peer.output() << testing::PrintToString(seen);
        send({"slot " + std::to_string(slot) + " userData " + setup});
        ASSERT_TRUE(until([&] {
            std::vector<unsigned> types = typesUp(slot);
            return std::find(types.begin(), types.end(), 0x07u) != types.end();
        })) << peer.output()
            << testing::PrintToString(seen);
        EXPECT_TRUE(peer.said("event RING 123")) << peer.output();
        std::vector<unsigned> up = typesUp(slot);
        // CALL PROCEEDING before CONNECT.
        ASSERT_NE(std::find(up.begin(), up.end(), 0x02u), up.end());
        EXPECT_LT(std::find(up.begin(), up.end(), 0x02u), std::find(up.begin(), up.end(), 0x07u));
        // tshark saw the same call on the line: our SETUP, then libpri's
        // answers.
        std::vector<unsigned> line = tsharkTypes();
        ASSERT_FALSE(line.empty()) << "tshark read nothing";
        EXPECT_EQ(line.front(), 0x05u);
        std::vector<unsigned> answers(line.begin() + 1, line.end());
        EXPECT_EQ(answers, up);
    }

    // The controller answers the last SETUP that came up: CALL PROCEEDING
    // with channel B1, then CONNECT.
    void answer(unsigned slot)
    {
        const std::string prefix = "slot " + std::to_string(slot) + " signal userData ";
        std::string setupText;
        for (const std::string& text : seen)
            if (text.rfind(prefix, 0) == 0)
                setupText = text.substr(prefix.size());
        // The call reference (one octet on basic rate, two on primary rate)
        // comes back with its flag set.
        std::istringstream octets(setupText);
        unsigned discriminator = 0, length = 0;
        octets >> std::hex >> discriminator >> length;
        ASSERT_TRUE(length == 1 || length == 2) << setupText;
        std::ostringstream reply;
        reply << std::hex << "08 0" << length;
        for (unsigned i = 0; i < length; ++i) {
            unsigned octet = 0;
            octets >> octet;
            reply << ' ' << std::setw(2) << std::setfill('0') << (i == 0 ? octet | 0x80 : octet);
        }
        const std::string head = "slot " + std::to_string(slot) + " userData " + reply.str();
        send({head + " 02 18 01 89", head + " 07"});
    }

    Strings seen;
};

TEST_F(SlotsAgainstLibpri, PriUserSlotPlacesACallTheNetworkAnswers)
{
    if (std::string(LIBPRI_PEER).empty())
        KELVORD_ORACLE_MISSING("libpri-dev is not installed");
    // E1 trunk 0 timeslot 16 (switch channel 16).
    Peer peer(LIBPRI_PEER, {listen(16), "pri"});
    send({"slot 1 create trunk 0 16", "slot 3 create pstn pri user 1", "slot 1 connect 3"});
    callAnswered(peer, 3);
}

TEST_F(SlotsAgainstLibpri, BriUserSlotGetsItsTeiAndPlacesACall)
{
    if (std::string(LIBPRI_PEER).empty())
        KELVORD_ORACLE_MISSING("libpri-dev is not installed");
    // BRI trunk 1 channel 2 (switch channel 6), both directions.
    Peer peer(LIBPRI_PEER, {listen(6), "bri"});
    send({"slot 1 create trunk_bri 1 2", "slot 3 create pstn bri user 2", "slot 1 connect 3", "slot 3 connect 1",
         "slot 3 activate"});
    callAnswered(peer, 3);
}

// libpri terminals on the bus of the BRI network-side slot: frames from the
// channel reach the network side, and what it sends reaches the line.
TEST_F(SlotsAgainstLibpri, BriTerminalCallsTheNetworkSideSlot)
{
    if (std::string(LIBPRI_TE_PEER).empty())
        KELVORD_ORACLE_MISSING("libpri-dev is not installed");
    send({"slot 1 create trunk_bri 1 2", "slot 3 create pstn bri network 2", "slot 1 connect 3", "slot 3 connect 1"});
    ASSERT_TRUE(until([&] { return saw("slot 3 signal activated"); })) << testing::PrintToString(seen);
    Peer terminal(LIBPRI_TE_PEER, {listen(6), "1"});
    ASSERT_TRUE(until([&] { return terminal.said("started"); })) << terminal.output();
    ASSERT_TRUE(terminal.tell("call 0 100"));
    // The terminal gets a TEI, then its SETUP comes up as userData.
    ASSERT_TRUE(until([&] {
        std::vector<unsigned> types = typesUp(3);
        return std::find(types.begin(), types.end(), 0x05u) != types.end();
    })) << terminal.output()
        << testing::PrintToString(seen);
    answer(3);
    ASSERT_TRUE(until([&] { return terminal.said("te0 event ANSWER"); })) << terminal.output();
    EXPECT_TRUE(terminal.said("te0 event PROCEEDING"));
    // tshark reads the terminal's SETUP and the answers on the line.
    std::vector<unsigned> line = tsharkTypes();
    EXPECT_NE(std::find(line.begin(), line.end(), 0x05u), line.end()) << testing::PrintToString(line);
    EXPECT_NE(std::find(line.begin(), line.end(), 0x07u), line.end());
}

// A libpri terminal on a primary-rate link calls the network-side D-channel
// slot, which runs the user-side LAPD engine with its side set.
TEST_F(SlotsAgainstLibpri, PriTerminalCallsTheNetworkSideDChannelSlot)
{
    if (std::string(LIBPRI_TE_PEER).empty())
        KELVORD_ORACLE_MISSING("libpri-dev is not installed");
    send({"slot 1 create trunk 0 16", "slot 3 create isdn pri network 1", "slot 1 connect 3", "slot 3 connect 1",
          "slot 3 activate"});
    Peer terminal(LIBPRI_TE_PEER, {listen(16), "pri"});
    ASSERT_TRUE(until([&] { return saw("slot 3 signal activated"); })) << terminal.output()
                                                                       << testing::PrintToString(seen);
    ASSERT_TRUE(terminal.tell("call 0 100"));
    ASSERT_TRUE(until([&] {
        std::vector<unsigned> types = typesUp(3);
        return std::find(types.begin(), types.end(), 0x05u) != types.end();
    })) << terminal.output()
        << testing::PrintToString(seen);
    answer(3);
    ASSERT_TRUE(until([&] { return terminal.said("te0 event ANSWER"); })) << terminal.output();
    EXPECT_TRUE(terminal.said("te0 event PROCEEDING"));
    std::vector<unsigned> line = tsharkTypes();
    EXPECT_NE(std::find(line.begin(), line.end(), 0x05u), line.end()) << testing::PrintToString(line);
    EXPECT_NE(std::find(line.begin(), line.end(), 0x07u), line.end());
}

} // namespace
