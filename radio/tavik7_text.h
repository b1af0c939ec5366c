#ifndef KELVORD_RADIO_TAVIK7_TEXT_H
#define KELVORD_RADIO_TAVIK7_TEXT_H

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Builds a dump text line by line into a caller's buffer of a given size: what
// does not fit is cut (the text always ends with a zero), while length()
// counts the whole text, as snprintf does.
class TvkText {
public:
    TvkText(char* buffer, int size) : buffer_(buffer), size_(size > 0 ? size_t(size) : 0)
    {
        if (buffer_ && size_ > 0)
            buffer_[0] = '\0';
    }

    __attribute__((format(printf, 2, 3))) void add(const char* format, ...)
    {
        char* at = nullptr;
        size_t room = 0;
        if (buffer_ && length_ < size_) {
            at = buffer_ + length_;
            room = size_ - length_;
        }
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(at, room, format, args);
        va_end(args);
        if (n > 0)
            length_ += size_t(n);
    }

    int length() const { return int(length_); }

private:
    char* buffer_;
    size_t size_;
    size_t length_ = 0;
};

// Compares two records by their dump texts, as the codec's comparisons do:
// by length first (the second's minus the first's), then byte by byte. Each
// dump is a callable (text, size) -> whole length.
template <typename DumpA, typename DumpB>
int tvk_compare_dumps(DumpA dump_a, DumpB dump_b)
{
    constexpr int size = 8192;
    char text_a[size];
    char text_b[size];
    int length_a = std::min(dump_a(text_a, size), size - 1);
    int length_b = std::min(dump_b(text_b, size), size - 1);
    if (length_a != length_b)
        return length_b - length_a;
    return std::memcmp(text_a, text_b, size_t(length_a));
}

#endif
