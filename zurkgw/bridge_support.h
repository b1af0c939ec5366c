#ifndef KELVORD_ZURKGW_BRIDGE_SUPPORT_H
#define KELVORD_ZURKGW_BRIDGE_SUPPORT_H

// What both ways of the bridge share. Internal to zurkgw/.

#include <cstddef>

namespace zurkgw {
namespace detail {

template <class T, std::size_t N> constexpr int capacity_of(const T (&)[N]) { return static_cast<int>(N); }

} // namespace detail
} // namespace zurkgw

#endif
