// The channel's receive path on arbitrary byte streams, cut into pieces as
// the input says. Every record it decodes must frame again on the sending
// side's channel (or be refused as a command the addressed board does not
// take) and decode once more into the same message.

#include "lineif/channel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace lineif;

namespace {

int sender_of(int receiver_mode, std::uint16_t msgID)
{
    if (receiver_mode != PROTO_MODE_GATEWAY)
        return PROTO_MODE_GATEWAY;
    switch (msgID & 0xF000) {
    case 0x2000: return PROTO_MODE_DIGITAL;
    case 0x3000: return PROTO_MODE_ANALOG;
    default: return PROTO_MODE_GATEWAY;
    }
}

// The message without what depends on the frame it came in.
s_data_cmd message_of(s_data_cmd r)
{
    r.msgSeqNum = 0;
    r.length = 0;
    return r;
}

// The channels of the round trip, one per mode, opened once: each use drains
// them again, and with the sequence check off no state of theirs matters.
s_proto_ctrl* channel_of(int mode, bool sending)
{
    static s_proto_ctrl channels[2][3];
    static bool opened = false;
    if (!opened) {
        for (int side = 0; side < 2; ++side)
            for (int m = 0; m < 3; ++m) {
                proto_chan_open(&channels[side][m], 2);
                channels[side][m].mode = m;
            }
        opened = true;
    }
    return &channels[sending ? 1 : 0][mode];
}

void round_trip(int receiver_mode, const s_data_cmd& decoded)
{
    s_proto_ctrl* sender = channel_of(sender_of(receiver_mode, decoded.msgID), true);
    proto_chan_write_output(sender, &decoded, 1);
    static unsigned char frame[PROTO_MAX_FRAME];
    const int n = proto_chan_read_input(sender, frame, PROTO_MAX_FRAME);
    s_data_cmd written;
    if (proto_chan_read_written_output(sender, &written, 1) != 1 || sender->encoded.count != 0)
        abort();
    if (written.cmdStatus != CONVERT_OK) {
        if (written.cmdStatus != CONVERT_BAD_PARAM)
            abort();
        return;
    }

    s_proto_ctrl* receiver = channel_of(receiver_mode, false);
    proto_chan_write_input(receiver, frame, n);
    s_data_cmd again;
    const int got = proto_chan_read_output(receiver, &again, 1);
    if (got != 1 || again.cmdStatus != CONVERT_OK || receiver->received.count != 0)
        abort();
    const s_data_cmd a = message_of(decoded), b = message_of(again);
    if (std::memcmp(&a, &b, sizeof a) != 0)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] % 3;
    const int piece = 1 + data[1] % 64;
    data += 2;
    size -= 2;

    s_proto_ctrl channel;
    proto_chan_open(&channel, data[-1] & 0x80 ? 0 : 2);
    channel.mode = mode;
    s_data_cmd records[PROTO_QUEUE_SIZE];
    for (std::size_t at = 0; at < size; at += piece) {
        const int n = int(size - at < std::size_t(piece) ? size - at : piece);
        // Exactly the piece on the heap, so that an overread is seen.
        std::vector<unsigned char> bytes(data + at, data + at + n);
        proto_chan_write_input(&channel, bytes.data(), n);
        const int got = proto_chan_read_output(&channel, records, PROTO_QUEUE_SIZE);
        for (int i = 0; i < got; ++i)
            if (records[i].cmdStatus == CONVERT_OK)
                round_trip(mode, records[i]);
    }
    proto_chan_close(&channel);
    return 0;
}
