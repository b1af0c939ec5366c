/*
 * Answers the capacity and version requests from a codec table and version record; reset()
 * restores both to fixed defaults, and setCapacity() and setVersion() change them until the next
 * reset.
 */
#include "board/sim/voice_codecs.h"

#include <cerrno>

namespace Board::Sim {

VoiceCodecs::VoiceCodecs()
    : Device("/dev/voice", {
          {VOICE_GET_CAPACITY, "VOICE_GET_CAPACITY", Argument::Record, "codec:i32"},
          {VOICE_GET_VERSION, "VOICE_GET_VERSION", Argument::Record, "w0:u32 w1:u32 w2:u32 w3:u32 w4:u32"},
      })
{
    // Calling reset() here gives a new device the same defaults as a reset one.
    reset();
}

void VoiceCodecs::reset()
{
    capacity_ = {{VOICE_CODEC_G729, 30},
                 {VOICE_CODEC_G723, 20},
                 {VOICE_CODEC_G711, 60},
                 {VOICE_CODEC_G711MCC, 40},
                 {VOICE_CODEC_UNIVERSAL, 120}};
    version_ = voice_version{{2, 4, 1, 0, 17}};
}

int VoiceCodecs::capacity(int32_t codec) const
{
    auto it = capacity_.find(codec);
    return it == capacity_.end() ? -1 : it->second;
}

int VoiceCodecs::serve(OpenFile&, const RequestInfo& request, void* record, unsigned long)
{
    switch (request.number) {
    case VOICE_GET_CAPACITY: {
        // The capacity is the positive request result; an unknown codec (-1), or a negative
        // capacity set by a test, answers EINVAL.
        int free = capacity(*static_cast<const int32_t*>(record));
        return free < 0 ? -EINVAL : free;
    }
    case VOICE_GET_VERSION:
        *static_cast<voice_version*>(record) = version_;
        return 0;
    }
    return -ENOTTY;
}

} // namespace Board::Sim
