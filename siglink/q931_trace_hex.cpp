#include "siglink/q931_trace.h"

#include <cstdio>

// The plain form of the frame line: the direction and the octets in hex.
// The Q.931 decoder takes this file's place with the readable form behind
// the same call.
namespace ISDN {

void dlogframe(const unsigned char* frame, unsigned length, int netToUser, char* out)
{
    constexpr unsigned size = 1024;
    int used = std::snprintf(out, size, "%s", netToUser ? "network->user" : "user->network");
    unsigned at = used > 0 ? unsigned(used) : 0;
    // Three characters per octet and the line end must fit with the zero.
    for (unsigned i = 0; i < length && at + 4 < size; ++i)
        at += unsigned(std::snprintf(out + at, size - at, " %02X", unsigned(frame[i])));
    std::snprintf(out + at, size - at, "\n");
}

} // namespace ISDN
