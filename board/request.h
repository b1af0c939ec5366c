#ifndef KELVORD_BOARD_REQUEST_H
#define KELVORD_BOARD_REQUEST_H

#include <cstdint>

// Driver request numbers are kept as the literal numbers the board's drivers
// expect: this machine's ioctl macros would give other ones. The board encodes
// a request as the direction in the top three bits (none 1, read 2, write 4,
// read and write 6), a 13-bit argument size, the type letter and the number;
// these helpers take that encoding apart, so that every record's size can be
// checked against its request at compile time.
namespace Board {

using RequestNumber = uint32_t;

constexpr unsigned requestDirection(RequestNumber request) { return request >> 29; }
constexpr unsigned requestSize(RequestNumber request) { return (request >> 16) & 0x1FFF; }
constexpr char requestType(RequestNumber request) { return static_cast<char>((request >> 8) & 0xFF); }
constexpr unsigned requestIndex(RequestNumber request) { return request & 0xFF; }

} // namespace Board

#endif
