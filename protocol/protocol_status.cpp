/*
 * Prints a text status, and streams any status through its own virtual out().
 */
#include "protocol/protocol_status.h"

#include <ostream>

void Protocol_status_text::out(std::ostream& os) const
{
    os << text_;
}

std::ostream& operator<<(std::ostream& os, const Internal_protocol_status& status)
{
    status.out(os);
    return os;
}
