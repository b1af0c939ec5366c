#ifndef KELVORD_SIGLINK_LINK_RECORDS_H
#define KELVORD_SIGLINK_LINK_RECORDS_H

#include "board/hdlc.h"
#include "framework/log_rate_limit.h"
#include "messages/lgcp.h"
#include "protocol/packet.h"

#include <vector>

class Protocol;
class SlotFactory;

namespace ISDN {
class LAPD;
}

// The link records the signalling slots send the controller unprompted, in
// the ioctl signal's LGCP::IoctlResponse, and the trunk states their
// factories pass on.
namespace Siglink {

// hdlcLinkInfo: the channel's five counters, in their order.
LGCP::IoctlResponse hdlcLinkInfo(const HDLC::Statistics& statistics);

// isdnLinkInfo filled by the engine; false (nothing to send) when the link
// information has not changed since the engine was last asked.
bool isdnLinkInfo(const ISDN::LAPD& lapd, LGCP::IoctlResponse& response);

// A trunkStatus signal goes to OnTrunkStatus of each of the factory's slots,
// in creation order; any other signal is ignored.
void passTrunkStatus(SlotFactory& factory, const LGCP::Signal& signal);

// One layer-3 message from the controller down the stack: a packet with the
// head room the stack asks for. A message the packet pool cannot hold, or
// could hold only from its reserve, is dropped with a line, rate-limited by
// the slot's own `lines`; false then.
bool sendDown(Protocol& stack, const std::vector<char>& octets, LogRateLimit& lines);

// The octets of a message coming up, for the userData signal.
std::vector<char> octetsOf(const Packet& p);

} // namespace Siglink

#endif
