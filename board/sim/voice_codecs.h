#ifndef KELVORD_BOARD_SIM_VOICE_CODECS_H
#define KELVORD_BOARD_SIM_VOICE_CODECS_H

#include "board/sim/device.h"
#include "board/voice_driver.h"

#include <cstdint>
#include <map>

namespace Board::Sim {

// "/dev/voice": the voice engine's codec channels. VOICE_GET_CAPACITY answers
// the free channels of a codec id (an unknown id is refused with EINVAL);
// VOICE_GET_VERSION its five version words.
class VoiceCodecs : public Device {
public:
    VoiceCodecs();

    void setCapacity(int32_t codec, int capacity) { capacity_[codec] = capacity; }
    int capacity(int32_t codec) const;
    void setVersion(const voice_version& version) { version_ = version; }
    const voice_version& version() const { return version_; }

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;

private:
    std::map<int32_t, int> capacity_;
    voice_version version_{};
};

} // namespace Board::Sim

#endif
