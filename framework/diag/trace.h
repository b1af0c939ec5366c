#ifndef KELVORD_FRAMEWORK_DIAG_TRACE_H
#define KELVORD_FRAMEWORK_DIAG_TRACE_H

#include <ostream>

namespace Trace {

// Writes "Enter <name>" now and "Leave <name>" at the end of the scope, when
// enabled.
class Block {
public:
    Block(bool enabled, const char* name, std::ostream& out) : enabled_(enabled), name_(name), out_(out)
    {
        if (enabled_)
            out_ << "Enter " << name_ << std::endl;
    }
    ~Block()
    {
        if (enabled_)
            out_ << "Leave " << name_ << std::endl;
    }

    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

private:
    bool enabled_;
    const char* name_;
    std::ostream& out_;
};

} // namespace Trace

#endif
