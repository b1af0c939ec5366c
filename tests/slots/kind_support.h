#ifndef KELVORD_TESTS_SLOTS_KIND_SUPPORT_H
#define KELVORD_TESTS_SLOTS_KIND_SUPPORT_H

// The fixed-channel slot kinds behind the slot table: a fixture with a
// factory of every kind (twelve trunk factories, map, external and echo),
// and the create commands of those kinds as short texts:
//
//   "seq 1 slot 3 create trunk 2 16"      E1 trunk 2, timeslot 16
//   "slot 3 create trunk_bri 5 2"         BRI trunk 5, channel 2
//   "slot 3 create map 1/5 2/0"           transmitter bus 1 channel 5,
//                                         receiver bus 2 channel 0; "-" for none
//   "slot 3 create ext 5 9"               transmitter 5, receiver 9
//   "slot 3 create echo 3 4"              bus 3, channel 4
//
// Any other command as slot_support.h writes it.

#include "slots/echo_slot.h"
#include "slots/ext_slot.h"
#include "slots/map_slot.h"
#include "slots/trunk_slot.h"
#include "tests/slots/slot_support.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace slotkinds {

using slottest::Strings;

inline bool sharedChannel(const std::string& text, LGCP::SharedChannel& channel)
{
    if (text == "-")
        return false;
    unsigned bus = 0, number = 0;
    char slash = 0;
    std::istringstream(text) >> bus >> slash >> number;
    channel.set_bus(bus);
    channel.set_channel(number);
    return true;
}

inline LGCP::Message message(const std::string& text)
{
    size_t at = text.find(" create ");
    if (at == std::string::npos)
        return slottest::message(text);
    LGCP::Message message = slottest::message(text.substr(0, at) + " ping");
    std::istringstream words(text.substr(at + 8));
    std::string kind, first, second;
    words >> kind >> first >> second;
    LGCP::CreateParams& params = message.set_pdu().select_command().select_create();
    if (kind == "trunk" || kind == "trunk_bri") {
        LGCP::TrunkParams& trunk = kind == "trunk" ? params.select_trunk() : params.select_trunk_bri();
        trunk.set_trunk(unsigned(std::stoul(first)));
        trunk.set_timeslot(unsigned(std::stoul(second)));
    } else if (kind == "map") {
        LGCP::MapParams& map = params.select_map();
        LGCP::SharedChannel channel;
        if (sharedChannel(first, channel))
            map.set_transmitter(channel);
        if (sharedChannel(second, channel))
            map.set_receiver(channel);
    } else if (kind == "ext") {
        LGCP::ExtParams& ext = params.select_ext();
        ext.set_transmitter(int(std::stol(first)));
        ext.set_receiver(int(std::stol(second)));
    } else if (kind == "echo") {
        LGCP::EchoParams& echo = params.select_echo();
        echo.set_bus(int(std::stol(first)));
        echo.set_channel(int(std::stol(second)));
    } else {
        ADD_FAILURE() << "no such create in the tests: " << kind;
    }
    return message;
}

// A server with the slot table, a controller, and every fixed-channel factory
// of the tests' own (newer than the slot tests' own factory, so asked first).
class SlotKindsTest : public slottest::SlotsTest {
protected:
    SlotKindsTest()
    {
        for (unsigned trunk = 0; trunk < 4; ++trunk)
            trunks.push_back(std::make_unique<TrunkFactory>(trunk, 32 * trunk));
        for (unsigned trunk = 0; trunk < 8; ++trunk)
            trunks.push_back(std::make_unique<TrunkBRIFactory>(trunk, 4 * trunk));
        map = std::make_unique<MapFactory>();
        ext = std::make_unique<ExtFactory>();
        echo = std::make_unique<EchoFactory>();
    }
    // The slots go before the factories that made them.
    ~SlotKindsTest() override { server.Deactivate(); }

    // Sends the commands, lets the loop run, and gives what came back.
    Strings run(const Strings& commands)
    {
        for (const std::string& text : commands) {
            std::string bytes = testsupport::tpkt(testsupport::encode(message(text)));
            EXPECT_EQ(::write(controller.lowlevel_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        return received();
    }

    // The switch output as the simulated board holds it: "disabled",
    // "constant D5", "connected 5".
    std::string output(uint32_t channel) const
    {
        Board::Sim::Hal::Output state = hal.output(channel);
        std::ostringstream text;
        switch (state.mode) {
        case Board::Sim::Hal::Mode::Disabled:
            text << "disabled";
            break;
        case Board::Sim::Hal::Mode::Constant:
            text << "constant " << std::hex << std::uppercase << state.value;
            break;
        case Board::Sim::Hal::Mode::Connected:
            text << "connected " << state.value;
            break;
        }
        return text.str();
    }

    Slot* at(unsigned number) const { return Slots::instance().Find(number); }
    TrunkFactory& e1(unsigned trunk) { return *trunks[trunk]; }
    TrunkFactory& bri(unsigned trunk) { return *trunks[4 + trunk]; }

    std::vector<std::unique_ptr<TrunkFactory>> trunks;
    std::unique_ptr<MapFactory> map;
    std::unique_ptr<ExtFactory> ext;
    std::unique_ptr<EchoFactory> echo;
};

} // namespace slotkinds

#endif
