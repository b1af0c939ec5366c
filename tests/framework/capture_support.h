#ifndef KELVORD_TESTS_FRAMEWORK_CAPTURE_SUPPORT_H
#define KELVORD_TESTS_FRAMEWORK_CAPTURE_SUPPORT_H

// What the tests that hand captures to tshark share: octets in network and
// in capture-file order, a classic pcap file, and the output of a command.

#include <cstdio>
#include <string>

namespace testsupport {

inline void put16(std::string& s, unsigned v)
{
    s += char(v >> 8);
    s += char(v);
}

inline void put32(std::string& s, unsigned v)
{
    put16(s, v >> 16);
    put16(s, v & 0xFFFF);
}

inline void put32le(std::string& s, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        s += char(v >> (8 * i));
}

// The global header of a classic pcap file (version 2.4, little-endian).
inline std::string pcapHeader(unsigned linkType)
{
    std::string file;
    put32le(file, 0xA1B2C3D4);
    put32le(file, 0x00040002);
    put32le(file, 0);
    put32le(file, 0);
    put32le(file, 65535);
    put32le(file, linkType);
    return file;
}

// One record of a classic pcap file, stamped `second`.
inline std::string pcapRecord(unsigned second, const std::string& record)
{
    std::string out;
    put32le(out, second);
    put32le(out, 0);
    put32le(out, unsigned(record.size()));
    put32le(out, unsigned(record.size()));
    return out + record;
}

// What `command` writes to its standard output.
inline std::string runCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

} // namespace testsupport

#endif
