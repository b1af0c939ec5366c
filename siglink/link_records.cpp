/*
 * Builds the link records signalling slots send the controller, and carries messages between the
 * controller and a protocol stack. hdlcLinkInfo and isdnLinkInfo fill an ioctl response.
 * passTrunkStatus hands a trunk state to every slot of a factory. sendDown and octetsOf convert
 * between octet vectors and packets. The functions keep no state of their own: sendDown writes its
 * drop line through the caller's rate limit.
 */
#include "siglink/link_records.h"

#include "siglink/lapd.h"
#include "protocol/protocol.h"
#include "slots/slot.h"
#include "slots/slot_factory.h"

#include <iostream>

namespace Siglink {

LGCP::IoctlResponse hdlcLinkInfo(const HDLC::Statistics& statistics)
{
    LGCP::IoctlResponse response;
    LGCP::HdlcLinkInfo& info = response.select_hdlcLinkInfo();
    info.set_txSU(int(statistics.txSU));
    info.set_txDiscard(int(statistics.txDiscard));
    info.set_txError(int(statistics.txError));
    info.set_txOverflow(int(statistics.txOverflow));
    info.set_rxSU(int(statistics.rxSU));
    return response;
}

bool isdnLinkInfo(const ISDN::LAPD& lapd, LGCP::IoctlResponse& response)
{
    ACP::IsdnLinkInfo info;
    // When GetInfo reports nothing new, `response` is left as the caller passed it.
    if (!lapd.GetInfo(info))
        return false;
    response.select_isdnLinkInfo(info);
    return true;
}

void passTrunkStatus(SlotFactory& factory, const LGCP::Signal& signal)
{
    const ACP::TrunkStatus* status = signal.find_trunkStatus();
    if (!status)
        return;
    unsigned trunk = unsigned(status->get_trunk().getValue());
    ACP::TrunkState::NamedNumber state = status->get_state();
    for (size_t i = 0; i < factory.slots().size(); ++i)
        factory.slots()[i]->OnTrunkStatus(trunk, state);
}

bool sendDown(Protocol& stack, const std::vector<char>& octets, LogRateLimit& lines)
{
    // The message waits in its link's queues until the far end takes it: it
    // may not take the buffers kept for the controller link and for reading
    // the acknowledgements that empty those queues.
    Packet p;
    // Without queue room the packet stays null, so the check below drops the message.
    if (Packet::may_queue())
        stack.prepare_head(p);
    // A message longer than the tailroom is dropped whole, never split over packets.
    if (p.null() || p.tailroom() < octets.size()) {
        if (lines.pass())
            std::clog << "signalling slot: no buffer for a message of " << octets.size() << " octets, dropped"
                      << lines.held() << std::endl;
        return false;
    }
    for (char octet : octets)
        p.put8(uint8_t(octet));
    stack.message(p);
    return true;
}

std::vector<char> octetsOf(const Packet& p)
{
    const unsigned char* data = p.data();
    // Copies exactly `length()` octets from the packet's data; an empty packet gives an empty
    // vector.
    return std::vector<char>(data, data + p.length());
}

} // namespace Siglink
