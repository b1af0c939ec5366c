/*
 * Serialises SDES and BYE packets into a caller's buffer. Msg::encode writes the first two header
 * octets, calls the subclass's encode_body for everything from the SSRC on, pads the result to a
 * whole word and fills in the word count last.
 */
#include "mediaslots/rtcp.h"

#include <algorithm>
#include <cstring>

namespace RTPC {
namespace {

constexpr unsigned MaxText = 255;

// Writes the value most significant octet first.
void put32(char* at, uint32_t value)
{
    at[0] = char(value >> 24);
    at[1] = char(value >> 16);
    at[2] = char(value >> 8);
    at[3] = char(value);
}

// Zero octets from `length` up to the next multiple of four, within `size`.
unsigned pad(char* buffer, unsigned length, unsigned size)
{
    while (length % 4 != 0 && length < size)
        buffer[length++] = 0;
    return length;
}

} // namespace

unsigned Msg::encode(char* buffer, unsigned size) const
{
    if (size < 8)
        return 0;
    buffer[0] = char(0x80 | (count() & 0x1F));
    buffer[1] = char(pt());
    unsigned length = pad(buffer, 4 + encode_body(buffer + 4, size - 4), size);
    // Example: an SDES holding only CNAME "host" has a body of 4 + 2 + 4 + 1 = 11 octets, padded
    // to 12. The packet is then 16 octets and its length field is 3.
    unsigned words = length / 4 - 1;
    buffer[2] = char(words >> 8);
    buffer[3] = char(words);
    return length;
}

unsigned SDES::encode_body(char* buffer, unsigned size) const
{
    if (size < 4)
        return 0;
    put32(buffer, ssrc_);
    unsigned length = 4;
    // The room in whole words, so that the padding always fits.
    size -= size % 4;
    // With 7 or fewer octets of room past the SSRC no item is tried, and no terminating zero is
    // written either.
    if (items_.empty() || size - length <= 7)
        return length;
    for (const Item& item : items_) {
        unsigned text = unsigned(std::min<size_t>(item.text().size(), MaxText));
        // Counts two octets of type and length, the text and the list's terminating zero, rounded
        // up to a word: a 4-octet text needs 8. Reserving the zero for every item keeps room for
        // it after the last item that fits.
        unsigned need = (text + 3 + 3) / 4 * 4;
        if (size - length < need)
            break;
        buffer[length++] = char(item.type());
        buffer[length++] = char(text);
        std::memcpy(buffer + length, item.text().data(), text);
        length += text;
    }
    buffer[length++] = 0;
    return pad(buffer, length, size);
}

unsigned BYE::encode_body(char* buffer, unsigned size) const
{
    if (size < 4)
        return 0;
    put32(buffer, ssrc_);
    unsigned length = 4;
    size -= size % 4;
    if (reason_.empty() || size - length <= 1)
        return length;
    unsigned text = unsigned(std::min<size_t>(reason_.size(), MaxText));
    // The length octet uses one octet of the remaining room, so the reason is cut to fit: with 8
    // octets left it gets at most 7.
    text = std::min(text, size - length - 1);
    buffer[length++] = char(text);
    std::memcpy(buffer + length, reason_.data(), text);
    length += text;
    return pad(buffer, length, size);
}

} // namespace RTPC
