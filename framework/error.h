#ifndef KELVORD_FRAMEWORK_ERROR_H
#define KELVORD_FRAMEWORK_ERROR_H

#include <cerrno>
#include <iosfwd>

// The error number of the failed call before it, captured at construction and
// printed as the system's text for it (nothing else: no number, no prefix).
//     std::cerr << "open failed: " << Errno() << std::endl;
class Errno {
public:
    Errno() : value_(errno) {}
    int value() const { return value_; }
    void Put(std::ostream& os) const;

private:
    int value_;
};

std::ostream& operator<<(std::ostream& os, const Errno& error);

#endif
