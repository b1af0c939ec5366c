#ifndef KELVORD_TESTS_SIGLINK_SIGNALLING_SLOT_SUPPORT_H
#define KELVORD_TESTS_SIGLINK_SIGNALLING_SLOT_SUPPORT_H

// The signalling slot kinds behind the slot table, on the simulated board
// with line ends, on top of the fixed-channel kinds of tests/slots. Their
// commands as short texts:
//
//   "slot 3 create pstn ss7 3 1 10 20"    trunk 3 (from 1), slc, dpc, opc
//   "slot 3 create pstn pri user 3"       PSTN ISDN slot: pri|bri, user|network, trunk
//   "slot 3 create pstn cas 3"
//   "slot 3 create isdn pri network 4"    D-channel slot
//   "slot 3 create hdlc 3 258"            package slot: trunk, address
//   "slot 3 ioctl ss7RqBSN", "slot 3 ioctl ss7Log"
//   "slot 3 ioctl hdlcPackages 0102 03"   one body per word, in hex
//   "slot 3 userData 08 01 02"            octets in hex
//
// What comes back is written as for tests/slots, with the ioctl signal's
// record: "slot 3 signal ioctl hdlcLinkInfo", "slot 3 signal userData 08 01 02".

#include "board/sim/board.h"
#include "board/sim/line_end.h"
#include "core/traces.h"
#include "framework/manual_clock.h"
#include "platform/paths.h"
#include "siglink/hdlc_slot.h"
#include "siglink/isdn_slot.h"
#include "siglink/pstn_slot.h"
#include "tests/slots/kind_support.h"

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace sigslots {

using slottest::Strings;

inline std::vector<char> hexOctets(std::istream& words)
{
    std::vector<char> octets;
    std::string word;
    while (words >> word)
        for (size_t i = 0; i + 1 < word.size(); i += 2)
            octets.push_back(char(std::stoul(word.substr(i, 2), nullptr, 16)));
    return octets;
}

inline std::string hexText(const std::vector<char>& octets)
{
    std::ostringstream text;
    for (char octet : octets)
        text << ' ' << std::hex << std::setw(2) << std::setfill('0') << unsigned(uint8_t(octet));
    return text.str();
}

inline LGCP::Message message(const std::string& text)
{
    std::istringstream words(text);
    std::string head, word;
    while (words >> word) {
        if (word == "create" || word == "ioctl" || word == "userData")
            break;
        head += word + " ";
    }
    if (word == "userData") {
        LGCP::Message message = slotkinds::message(head + "ping");
        message.set_pdu().select_command().select_userData(hexOctets(words));
        return message;
    }
    if (word == "ioctl") {
        LGCP::Message message = slotkinds::message(head + "ping");
        LGCP::IoctlParams& ioctl = message.set_pdu().select_command().select_ioctl();
        words >> word;
        if (word == "ss7RqBSN") {
            ioctl.select_ss7RqBSN();
        } else if (word == "ss7Log") {
            LGCP::SS7L2Log& log = ioctl.select_ss7Log();
            log.set_state(true);
            log.set_raw_receive(false);
            log.set_raw_transmit(false);
            log.set_mtp_transmit(true);
            log.set_mtp_receive(false);
            log.set_mtp_activate(false);
            log.set_timers(true);
            log.set_msu_processing(false);
        } else if (word == "hdlcPackages") {
            auto& packages = ioctl.select_hdlcPackages();
            while (words >> word) {
                std::istringstream one(word);
                LGCP::HdlcPackage package;
                package.set_body(hexOctets(one));
                packages.push_back(package);
            }
        } else {
            ioctl.select_echoSuppressor(true);
        }
        return message;
    }
    if (word != "create")
        return slotkinds::message(text);
    std::string kind;
    words >> kind;
    if (kind != "pstn" && kind != "isdn" && kind != "hdlc")
        return slotkinds::message(text);
    LGCP::Message message = slotkinds::message(head + "ping");
    LGCP::CreateParams& params = message.set_pdu().select_command().select_create();
    auto isdnParams = [&](LGCP::IsdnParams& isdn) {
        std::string type, side;
        int trunk = 0;
        words >> type >> side >> trunk;
        isdn.set_type(type == "bri" ? LGCP::IsdnType::bri : LGCP::IsdnType::pri);
        isdn.set_trunk(trunk);
        isdn.set_log(0);
        if (side == "network")
            isdn.set_side().select_network();
        else
            isdn.set_side().select_user();
    };
    if (kind == "hdlc") {
        int trunk = 0, address = 0;
        words >> trunk >> address;
        LGCP::HdlcParams& hdlc = params.select_hdlcParams();
        hdlc.set_trunk(trunk);
        hdlc.set_log(0);
        hdlc.set_address(address);
    } else if (kind == "isdn") {
        isdnParams(params.select_isdn());
    } else {
        LGCP::PstnParams& pstn = params.select_pstn();
        std::string mode;
        words >> mode;
        if (mode == "ss7") {
            int trunk = 0, slc = 0, dpc = 0, opc = 0;
            words >> trunk >> slc >> dpc >> opc;
            LGCP::SS7Params& ss7 = pstn.select_ss7();
            ss7.set_trunk(trunk);
            ss7.set_slc(slc);
            ss7.set_dpc(dpc);
            ss7.set_opc(opc);
            ss7.set_emergency(false);
        } else if (mode == "cas") {
            int trunk = 0;
            words >> trunk;
            pstn.select_cas().set_trunk(trunk);
        } else {
            std::istringstream rest(mode + " " + std::string(std::istreambuf_iterator<char>(words), {}));
            words.swap(rest);
            isdnParams(pstn.select_isdn());
        }
    }
    return message;
}

inline std::string describe(const LGCP::Message& message)
{
    std::string text = slottest::describe(message);
    if (!message.get_pdu().signal_isSelected())
        return text;
    const LGCP::Signal& signal = message.get_pdu().get_signal();
    if (const LGCP::IoctlResponse* response = signal.find_ioctl()) {
        text += std::string(" ") + response->getSelectionName();
        if (const ACP::SS7LinkInfo* info = response->find_ss7LinkInfo())
            text += std::string(" ") + info->get_ss7state().getName();
        if (const auto* status = response->find_isdnLinkStatus())
            text += std::string(" ") + status->getName();
        if (const auto* packages = response->find_hdlcPackages())
            for (const LGCP::HdlcPackage& package : *packages)
                text += " [" + hexText(package.get_body()).substr(1) + "]";
    } else if (const auto* octets = signal.find_userData()) {
        text += hexText(*octets);
    }
    return text;
}

// The slot table with the fixed-channel kinds and the signalling factories, the
// simulated controller, and a path root for the line ends' sockets and
// captures; on the real clock, for outside peers.
class SignallingSlotsBase : public slotkinds::SlotKindsTest {
protected:
    SignallingSlotsBase()
    {
        Platform::setRoot(root.path());
        board.mcc().powerOn();
        traces = TraceCtl();
    }
    ~SignallingSlotsBase() override
    {
        server.Deactivate();
        board.mcc().setCapacity(Board::Sim::Mcc::Controllers);
        for (uint32_t output : lines.outputs())
            lines.remove(output);
        Platform::setRoot("");
    }

    Strings run(const Strings& commands)
    {
        for (const std::string& text : commands) {
            std::string bytes = testsupport::tpkt(testsupport::encode(message(text)));
            EXPECT_EQ(::write(controller.lowlevel_fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        return texts();
    }
    // What came back since the last look, as texts.
    Strings texts()
    {
        size_t first = messages.size();
        received();
        Strings out;
        for (size_t i = first; i < messages.size(); ++i)
            out.push_back(describe(messages[i]));
        return out;
    }
    // The texts without the periodic link records.
    static Strings withoutRecords(const Strings& texts)
    {
        Strings out;
        for (const std::string& text : texts)
            if (text.find("signal ioctl") == std::string::npos)
                out.push_back(text);
        return out;
    }
    void wire(uint32_t a, uint32_t b)
    {
        lines.add(a);
        lines.add(b);
        lines.find(a)->wire(lines.find(b));
    }

    testsupport::TempDir root;
    Board::Sim::SimulatedBoard& board = Board::Sim::board();
    Board::Sim::LineEnds& lines = Board::Sim::lineEnds();
    // The slots go (in the destructor) before their factories.
    PstnFactory pstn;
    IsdnFactory isdn;
    HdlcSlotFactory hdlcFactory;
};

// The same on the manual clock.
class SignallingSlotsTest : public SignallingSlotsBase {
protected:
    // Lets the loop run `ms` of loop time in steps of 100 ms.
    Strings wait(unsigned ms)
    {
        Strings out;
        for (unsigned done = 0; done < ms; done += 100) {
            clock.advance(100);
            for (const std::string& text : texts())
                out.push_back(text);
        }
        return out;
    }

    Mux::ManualClock clock;
};

} // namespace sigslots

#endif
