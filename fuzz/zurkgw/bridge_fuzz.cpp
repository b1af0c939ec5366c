// The bridge on arbitrary input, both ways. First byte even: the rest is a
// byte stream from the boards; the gateway's channel parses it, every good
// record goes through the bridge, and the packets taken make one batch that
// must encode in aligned PER (no packet may hold a CHOICE without
// alternative). First byte odd: the rest is a packet from the controller in
// aligned PER; when it decodes, the bridge fills a record that the gateway's
// channel must frame or refuse cleanly.

#include "zurkgw/bridge.h"

#include "asn1/coder_env.h"
#include "lineif/channel.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

using namespace lineif;

namespace {

void from_boards(const std::uint8_t* data, std::size_t size)
{
    s_proto_ctrl channel;
    proto_chan_open(&channel, 2);
    channel.mode = PROTO_MODE_GATEWAY;
    std::vector<unsigned char> bytes(data, data + size);
    if (!bytes.empty())
        proto_chan_write_input(&channel, bytes.data(), static_cast<int>(bytes.size()));
    static s_data_cmd records[PROTO_QUEUE_SIZE];
    const int got = proto_chan_read_output(&channel, records, PROTO_QUEUE_SIZE);
    proto_chan_close(&channel);

    ZURKGW::ProtoZurkPackets batch;
    ZURKGW::ProtoZurkPacket packet; // one object for every record, as the controller keeps it
    for (int i = 0; i < got; ++i) {
        if (records[i].cmdStatus != CONVERT_OK)
            continue;
        if (!zurkgw::ProtoZurkEncodeASN(records[i], packet))
            continue;
        if (zurkgw::hasUnselectedChoice(packet))
            abort();
        batch.set_packets().push_back(packet);
    }
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    std::vector<char> octets;
    if (!ASN1::encode(batch, &env, std::back_inserter(octets)))
        abort();
}

void from_controller(const std::uint8_t* data, std::size_t size)
{
    ASN1::CoderEnv env(ASN1::CoderEnv::PER);
    std::vector<char> octets(data, data + size);
    ZURKGW::ProtoZurkPacket packet;
    if (!ASN1::decode(octets.data(), octets.data() + octets.size(), &env, packet, true))
        return;
    s_data_cmd record;
    if (!zurkgw::ProtoZurkDecodeASN(packet, record))
        return;
    s_proto_ctrl channel;
    proto_chan_open(&channel, 2);
    channel.mode = PROTO_MODE_GATEWAY;
    proto_chan_write_output(&channel, &record, 1);
    static unsigned char frame[2 * PROTO_MAX_FRAME];
    proto_chan_read_input(&channel, frame, static_cast<int>(sizeof frame));
    proto_chan_close(&channel);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        from_controller(data + 1, size - 1);
    else
        from_boards(data + 1, size - 1);
    return 0;
}
