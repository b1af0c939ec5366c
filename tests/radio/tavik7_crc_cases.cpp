// Reads one buffer per line, as hex octets, and prints the Tavik7 CRC of each
// (CRC-16/MODBUS from 0xFFFF) as four hex digits: the subject of
// tavik7_crc_crcmod_test.py.

#include "radio/tavik7_proto.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<uint8_t> octets;
        std::istringstream in(line);
        std::string octet;
        while (in >> octet)
            octets.push_back(uint8_t(std::strtoul(octet.c_str(), nullptr, 16)));
        // Run in two pieces, the second continuing from the first.
        size_t half = octets.size() / 2;
        uint16_t crc = proto_tvk::calc_crc16(0xFFFF, octets.data(), int(half));
        crc = proto_tvk::calc_crc16(crc, octets.data() + half, int(octets.size() - half));
        std::printf("%04X\n", crc);
    }
    return 0;
}
