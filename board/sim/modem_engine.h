#ifndef KELVORD_BOARD_SIM_MODEM_ENGINE_H
#define KELVORD_BOARD_SIM_MODEM_ENGINE_H

#include "board/sim/device.h"

namespace Board::Sim {

// "/dev/mctl": the DSP modem engine. So far it answers the enumeration of its
// modems: MDM_ENUM (0xBB0C) takes the previous modem id as a plain integer
// (-1 first) and returns the next one, or fails with ENODEV after the last.
class ModemEngine : public Device {
public:
    static constexpr RequestNumber MDM_ENUM = 0xBB0C;
    // The engine offers modems 0..n-1 after power-on.
    static constexpr int defaultModems = 4;

    ModemEngine();
    void setModems(int count) { modems_ = count; }
    int modems() const { return modems_; }

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override { modems_ = defaultModems; }

private:
    int modems_ = defaultModems;
};

// The process's modem engine, fitted to the simulated board on first use.
ModemEngine& modemEngine();

} // namespace Board::Sim

#endif
