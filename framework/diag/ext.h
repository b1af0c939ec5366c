#ifndef KELVORD_FRAMEWORK_DIAG_EXT_H
#define KELVORD_FRAMEWORK_DIAG_EXT_H

#include <ostream>

// Stream manipulators for log lines. Each writes through a Put(std::ostream&)
// and returns the stream, so they chain:
//     std::clog << ext::header(this) << "frame " << ext::hex(data, length) << std::endl;
namespace ext {

// An object's line prefix: writing it calls the object's
// `void PutHeader(std::ostream&) const` ("ctrl [", "hwMux: ", ...).
template <class T>
class OutObjHeader {
public:
    explicit OutObjHeader(const T& object) : object_(object) {}
    void Put(std::ostream& os) const { object_.PutHeader(os); }

private:
    const T& object_;
};

template <class T>
OutObjHeader<T> header(const T* object)
{
    return OutObjHeader<T>(*object);
}

template <class T>
std::ostream& operator<<(std::ostream& os, const OutObjHeader<T>& header)
{
    header.Put(os);
    return os;
}

// Octets as two upper-case hex digits and a blank each ("0A FF "), whatever
// the signedness of char; the stream's format flags are kept.
class OutBufInHex {
public:
    OutBufInHex(const unsigned char* begin, const unsigned char* end) : begin_(begin), end_(end) {}
    void Put(std::ostream& os) const;

private:
    const unsigned char* begin_;
    const unsigned char* end_;
};

OutBufInHex hex(const char* buffer, unsigned length);
OutBufInHex hex(const unsigned char* begin, const unsigned char* end);

// "0x" and the value in upper-case hex, zero-filled to at least `width` digits.
class OutUnsignedInHex {
public:
    OutUnsignedInHex(unsigned value, unsigned width) : value_(value), width_(width) {}
    void Put(std::ostream& os) const;

private:
    unsigned value_;
    unsigned width_;
};

OutUnsignedInHex hex(unsigned value, unsigned width = 0);

// A text between double quotes, unchanged.
template <class T>
class OutQuoted;

template <>
class OutQuoted<const char*> {
public:
    explicit OutQuoted(const char* const& text) : text_(text) {}
    void Put(std::ostream& os) const;

private:
    // The pointer itself, not a reference to it: quoted("literal") binds the
    // argument to a temporary pointer.
    const char* text_;
};

OutQuoted<const char*> quoted(const char* const& text);

std::ostream& operator<<(std::ostream& os, const OutBufInHex& dump);
std::ostream& operator<<(std::ostream& os, const OutUnsignedInHex& number);
std::ostream& operator<<(std::ostream& os, const OutQuoted<const char*>& text);

} // namespace ext

#endif
