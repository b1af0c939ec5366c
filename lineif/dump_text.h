#ifndef KELVORD_LINEIF_DUMP_TEXT_H
#define KELVORD_LINEIF_DUMP_TEXT_H

// The appender every dump writes through (see dump.h for the contract): it
// keeps the full length of the text, fitted or not, and writes a line only
// into the room left before the buffer's size.

#include "lineif/dump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace lineif {
namespace dump {

class Text {
public:
    Text(char* buffer, long size) : buffer_(buffer), size_(size) {}

    // The record dump's opening: the checks, the clearing of the buffer and
    // the header. False when the dump must return 0.
    bool open(const s_data_cmd* record, int flags)
    {
        if (buffer_ == nullptr || record == nullptr || size_ < 1)
            return false;
        length_ = sprintf_dummy(buffer_, size_, record, flags);
        return true;
    }

    void line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        int n;
        if (length_ < size_)
            n = std::vsnprintf(buffer_ + length_, std::size_t(size_ - length_), format, args);
        else
            n = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        if (n > 0)
            length_ += n;
    }

    // The elements of a counted byte list after its count line: the heading,
    // then one line per element below the count and the array's capacity.
    // The count fields are unsigned, up to 32 bits: they are compared as such,
    // whatever the width of long.
    void byte_elements(const char* heading, const std::uint8_t* data, std::uint32_t count, std::uint32_t capacity)
    {
        line("%s", heading);
        const std::uint32_t n = count < capacity ? count : capacity;
        for (std::uint32_t i = 0; i < n; ++i)
            line("[%d] : 0x%02X,\n", int(i), data[i]);
    }

    // An array of fixed length in decimal.
    void fixed(const char* heading, const std::uint8_t* data, int n)
    {
        line("%s", heading);
        for (int i = 0; i < n; ++i)
            line("[%d] : %d,\n", i, data[i]);
    }

    // Gain pairs after their count line: identifier (row 0) and value (row 1).
    template <int N> void gain_elements(const char* heading, const gain<N>& g, int count)
    {
        line("%s", heading);
        const long n = clamp(count, N);
        for (long j = 0; j < n; ++j)
            line("[%d] : 0x%02X 0x%02X,\n", int(j), g.rows[0][j], g.rows[1][j]);
    }

    // Hands the rest of the buffer to a dump that writes without a header and
    // adds its result; a dump given no room writes nothing and adds nothing.
    template <typename Dump> void nested(Dump dump)
    {
        if (length_ < size_)
            length_ += dump(buffer_ + length_, size_ - length_);
    }

    int result() const { return int(length_); }

    static long clamp(long count, long capacity) { return count < capacity ? count : capacity; }

private:
    char* buffer_;
    long size_;
    long length_ = 0;
};

// A record dump: the opening of the contract, then the body's lines.
template <typename Body> int record(char* buffer, long size, const s_data_cmd* r, int flags, Body body)
{
    Text t(buffer, size);
    if (!t.open(r, flags))
        return 0;
    body(t, r);
    return t.result();
}

} // namespace dump
} // namespace lineif

#endif
