/*
 * Prints a captured error number as the system's text for it.
 */
#include "framework/error.h"

#include <cstring>
#include <ostream>

void Errno::Put(std::ostream& os) const
{
    os << strerror(value_);
}

std::ostream& operator<<(std::ostream& os, const Errno& error)
{
    error.Put(os);
    return os;
}
