#ifndef KELVORD_LINEIF_CONFIG_SUPPORT_H
#define KELVORD_LINEIF_CONFIG_SUPPORT_H

// What the configuration converters share: the channel counts checked against
// the record's arrays in both directions. Internal to the codec.

#include "lineif/proto.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace lineif {
namespace detail {

// The channel count at the start of a received payload of at least `least`
// bytes: the count, stored, or CONVERT_NOT_ENOUGHT_PAYLOAD_DATA for a shorter
// payload, CONVERT_BAD_PARAM (nothing stored) for more channels than the
// record holds.
template <class Channels>
int take_channels_count(const unsigned char* p, int size, int least, const Channels& channels,
                        std::uint8_t& count)
{
    if (size < least)
        return CONVERT_NOT_ENOUGHT_PAYLOAD_DATA;
    if (std::size_t(p[0]) > std::size(channels))
        return CONVERT_BAD_PARAM;
    count = p[0];
    return count;
}

// The number of channels a record asks to send, or CONVERT_BAD_PARAM for more
// than it holds.
template <class Channels> int channels_to_send(std::uint8_t count, const Channels& channels)
{
    if (std::size_t(count) > std::size(channels))
        return CONVERT_BAD_PARAM;
    return count;
}

} // namespace detail
} // namespace lineif

#endif
