#include "monitoring/framer_status.h"

#include <cctype>
#include <climits>
#include <cstring>

const char* const FramerDataHolder::statusDirectory = "/proc/driver/hdlc/peb22554/";

namespace {

enum class Key { State, LossOfSignal, LossOfFrameAlignment, SlipNegative, SlipPositive };

// In the order they are tried on a line: the first key found decides.
const struct {
    const char* text;
    Key key;
} keys[] = {
    {"Current state           : ", Key::State},
    {"Loss of Signal          : ", Key::LossOfSignal},
    {"Loss of Frame Alignment : ", Key::LossOfFrameAlignment},
    {"Receive Slip Negative   : ", Key::SlipNegative},
    {"Receive Slip Positive   : ", Key::SlipPositive},
};

// The first occurrence of `key` in the line, or null. The line holds no
// terminating zero, so the library's searches cannot be used on it.
const char* find(const char* line, size_t length, const char* key)
{
    size_t keyLength = std::strlen(key);
    for (size_t at = 0; at + keyLength <= length; ++at)
        if (std::memcmp(line + at, key, keyLength) == 0)
            return line + at;
    return nullptr;
}

// The value's leading decimal integer: leading white space and a sign are
// allowed, none gives 0, and a number beyond 32 bits stops at the limit.
int32_t leadingInteger(const std::string& value)
{
    size_t at = 0;
    while (at < value.size() && std::isspace(static_cast<unsigned char>(value[at])))
        ++at;
    bool negative = false;
    if (at < value.size() && (value[at] == '+' || value[at] == '-'))
        negative = value[at++] == '-';
    long long number = 0;
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
        number = number * 10 + (value[at] - '0');
        if (number > 1LL + INT32_MAX)
            number = 1LL + INT32_MAX;
    }
    if (negative)
        number = -number;
    if (number > INT32_MAX)
        number = INT32_MAX;
    return int32_t(number);
}

template <class T>
bool store(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

FramerDataHolder::FramerDataHolder(int number, const std::string& path) : framerNumber_(number), statusPath_(path) {}

bool FramerDataHolder::setFramerStatus(std::vector<unsigned char>& text)
{
    return setFramerStatus(text.data(), text.size());
}

bool FramerDataHolder::setFramerStatus(const unsigned char* text, size_t length)
{
    // An empty vector may hand over no buffer at all.
    if (length == 0)
        return false;
    const char* at = reinterpret_cast<const char*>(text);
    const void* zero = std::memchr(at, 0, length);
    const char* end = zero ? static_cast<const char*>(zero) : at + length;

    bool changed = false;
    while (at < end) {
        const void* lineEnd = std::memchr(at, '\n', size_t(end - at));
        const char* stop = lineEnd ? static_cast<const char*>(lineEnd) : end;
        changed |= applyLine(at, size_t(stop - at));
        at = stop + (lineEnd ? 1 : 0);
    }
    return changed;
}

bool FramerDataHolder::applyLine(const char* line, size_t length)
{
    for (const auto& entry : keys) {
        const char* found = find(line, length, entry.text);
        if (!found)
            continue;
        const char* valueStart = found + std::strlen(entry.text);
        std::string value(valueStart, line + length);
        switch (entry.key) {
        case Key::State:
            if (value == stateText_)
                return false;
            stateText_ = value;
            carrier_ = value != "No Carrier";
            return true;
        case Key::LossOfSignal:
            return store(lossOfSignal_, value == "yes");
        case Key::LossOfFrameAlignment:
            return store(lossOfFrameAlignment_, value == "yes");
        case Key::SlipNegative:
            return store(slipNegative_, leadingInteger(value));
        case Key::SlipPositive:
            return store(slipPositive_, leadingInteger(value));
        }
    }
    return false;
}
