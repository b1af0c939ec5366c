// Radio signalling packets from arbitrary octets: what unpacks packs again
// into a packet that unpacks to the same record, with the same header
// octets; the record then goes through the dumps, the radio state of both
// ends and the controller's radio records.

#include "radio/radio_records.h"
#include "radio/sig_proto.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(sig_proto_buffer_size))
        return 0;
    // A buffer of exactly the input's size, so that a read past it is caught.
    const std::vector<unsigned char> input(data, data + size);
    sig_proto packet;
    sig_proto_init(&packet);
    if (sig_proto_unpack(&packet, input.data(), int(input.size())) != 0)
        return 0;

    unsigned char packed[sig_proto_buffer_size];
    const int length = sig_proto_pack(&packet, packed, sizeof packed);
    if (length < 4 || length % 4 != 0 || std::memcmp(packed, input.data(), 4) != 0)
        abort();
    sig_proto again;
    sig_proto_init(&again);
    if (sig_proto_unpack(&again, packed, length) != 0 || cmp_sig_proto(&packet, &again) != 0)
        abort();
    unsigned char repacked[sig_proto_buffer_size];
    if (sig_proto_pack(&again, repacked, sizeof repacked) != length || std::memcmp(packed, repacked, size_t(length)))
        abort();

    // A short dump buffer: the text is cut, never overrun.
    char text[64];
    const int whole = sprintf_sig_proto(text, sizeof text, &packet, data[0] & 7);
    const int kept = int(std::strlen(text));
    if (whole < 0 || kept > int(sizeof text) - 1 || (whole < int(sizeof text) && kept != whole))
        abort();

    ZurkRadioState received;
    if (ZurkRadio::DecodeProto(packet, received) != 0)
        abort();
    for (ZurkRadio::End end : {ZurkRadio::End::gateway, ZurkRadio::End::workstation}) {
        ZurkRadioState channel, radio;
        ZurkRadio::AccessFormChanToRadio(end, radio, received);
        ZurkRadio::PutProtoFromChanToRadio(end, channel, received);
        ZurkRadio::PutProtoFromRadioToChan(end, radio, received);
        sig_proto out;
        ZurkRadio::EncodeProto(end, received, out);
    }
    TERM::RtpRadioRequest request;
    ZurkRadio::EncodeASN(ZurkRadioState(), received, request);
    ZurkRadioState decoded;
    ZurkRadio::DecodeASN(request.get_request().get_zurk(), decoded);
    if (decoded.type != received.type)
        abort();
    return 0;
}
