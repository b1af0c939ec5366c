#ifndef KELVORD_TESTS_LINEIF_SUPPORT_H
#define KELVORD_TESTS_LINEIF_SUPPORT_H

// Test helpers of the line-interface codec: hex bytes, an opened channel that
// closes itself, and calls of a single converter the way the channel makes them.

#include "lineif/channel.h"
#include "lineif/convert.h"
#include "lineif/record.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lineif_test {

using Bytes = std::vector<unsigned char>;

inline Bytes from_hex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string to_hex(const Bytes& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

inline lineif::s_data_cmd blank_record()
{
    lineif::s_data_cmd r;
    std::memset(&r, 0, sizeof r);
    return r;
}

inline bool same_record(const lineif::s_data_cmd& a, const lineif::s_data_cmd& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// An open channel of a given mode and level.
struct Channel {
    lineif::s_proto_ctrl ctrl;
    explicit Channel(int mode = lineif::PROTO_MODE_GATEWAY, int level = 2)
    {
        lineif::proto_chan_open(&ctrl, level);
        ctrl.mode = mode;
    }
    ~Channel() { lineif::proto_chan_close(&ctrl); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void feed(const Bytes& bytes)
    {
        if (!bytes.empty())
            lineif::proto_chan_write_input(&ctrl, bytes.data(), int(bytes.size()));
    }
    void feed(const unsigned char* bytes, size_t count)
    {
        if (count > 0)
            lineif::proto_chan_write_input(&ctrl, bytes, int(count));
    }
    std::vector<lineif::s_data_cmd> records()
    {
        std::vector<lineif::s_data_cmd> out(lineif::PROTO_QUEUE_SIZE);
        int n = lineif::proto_chan_read_output(&ctrl, out.data(), int(out.size()));
        out.resize(n);
        return out;
    }
    // Frames one record; the bytes, and the framed record in `written`.
    Bytes send(const lineif::s_data_cmd& record, lineif::s_data_cmd* written = nullptr)
    {
        lineif::proto_chan_write_output(&ctrl, &record, 1);
        Bytes out(2 * lineif::PROTO_MAX_FRAME);
        int n = lineif::proto_chan_read_input(&ctrl, out.data(), int(out.size()));
        out.resize(n);
        lineif::s_data_cmd w = blank_record();
        lineif::proto_chan_read_written_output(&ctrl, &w, 1);
        if (written != nullptr)
            *written = w;
        return out;
    }
};

// Calls a converter the way the channel does, with the header words given.
struct ConverterCall {
    unsigned short flags = 0;
    unsigned char src = 0;
    unsigned char dst = 0;
    lineif::s_proto_transiver_event entry{0, 1, 0, nullptr};

    int operator()(lineif::proto_converter converter, unsigned char* payload, int size,
                   lineif::s_data_cmd* record)
    {
        return converter(&entry, &flags, &src, &dst, payload, size, record);
    }
};

// ---- single converter calls ----

struct Received {
    int status;
    lineif::s_data_cmd record;
};

// Runs a receive converter on exactly these payload bytes (on the heap, so
// that the sanitizer sees any overread), with a flag word of the given
// version and device kind.
inline Received recv(lineif::proto_converter converter, const Bytes& payload, int mode = 0,
                     int version = 0, unsigned char dst = lineif::PROTO_ADDR_LGW)
{
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[payload.size() + payload.empty()]);
    if (!payload.empty())
        std::memcpy(bytes.get(), payload.data(), payload.size());
    ConverterCall call;
    call.flags = static_cast<unsigned short>(mode << 8 | version << 12);
    call.dst = dst;
    Received out{0, blank_record()};
    out.status = call(converter, bytes.get(), int(payload.size()), &out.record);
    return out;
}

struct Sent {
    int status;
    Bytes bytes; // the whole buffer, filled with 0xEE where not written
};

inline Sent trans(lineif::proto_converter converter, const lineif::s_data_cmd& record,
                  int capacity = 64)
{
    Bytes buffer(std::max(capacity, 1), 0xEE); // never a null buffer, even of capacity 0
    ConverterCall call;
    lineif::s_data_cmd copy = record;
    const int status = call(converter, buffer.data(), capacity, &copy);
    return {status, buffer};
}

inline Bytes head(const Sent& s, size_t n)
{
    return Bytes(s.bytes.begin(), s.bytes.begin() + n);
}

inline lineif::s_data_cmd with_mode(int mode, int version = 0)
{
    lineif::s_data_cmd r = blank_record();
    r.stateMode = std::uint8_t(mode);
    r.stateProtocol = std::uint8_t(version);
    return r;
}

} // namespace lineif_test

#endif
