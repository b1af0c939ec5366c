#ifndef KELVORD_BOARD_SIM_MODEM_ENGINE_H
#define KELVORD_BOARD_SIM_MODEM_ENGINE_H

#include "board/modem_driver.h"
#include "board/sim/device.h"

#include <map>
#include <string>

namespace Board::Sim {

// "/dev/mctl": the DSP modem engine with modems 0..n-1.
//
//   MDM_ENUM           the previous id as a value (-1 first): the next id, or
//                      ENODEV after the last
//   MDM_ALLOCATE       the lowest free modem, held by this open until its
//                      last descriptor is closed; EBUSY when none is free or
//                      the open holds one already
//   MDM_GET_TIMESLOT   the TDM timeslot of the open's modem (FirstTimeslot +
//                      id); EINVAL without one
//   MDM_SET_DDM        the modem's digital data mode bits
//   MDM_RESET_DMP      forgets the modem's parameters
//   MDM_SET_DMP        sets one parameter {offset, value}; EINVAL for an
//                      offset outside 0..Parameters-1
//   MDM_ANSWER, MDM_ORIGINATE, MDM_FAX_ORIGINATE
//                      the call the modem makes
//
// The records name their modem: a modem that is not allocated fails with
// EINVAL. Allocating a modem makes its line "/dev/mdm<id>" exist under the
// path root (a link to /dev/null: a character device, as the PPP daemon
// wants a line to be); with the system's own root nothing is created.
class ModemEngine : public Device {
public:
    static constexpr RequestNumber MDM_ENUM = ::MDM_ENUM;
    // The engine offers modems 0..n-1 after power-on.
    static constexpr int defaultModems = 4;
    static constexpr int FirstTimeslot = 1536;
    // A modem's parameters: offsets 0..Parameters-1.
    static constexpr int Parameters = 256;

    struct Modem {
        const OpenFile* file = nullptr;  // the open that allocated it; null when free
        int ddm = -1;                    // the mode bits; -1 before MDM_SET_DDM
        std::map<int32_t, int32_t> dmp;  // parameters by offset
        const char* call = "";           // "answer", "originate", "fax originate"
    };

    ModemEngine();
    void setModems(int count) { modems_ = count; }
    int modems() const { return modems_; }
    // The allocated modem `id`; null when it is free.
    const Modem* allocated(int id);
    static std::string line(int id) { return "/dev/mdm" + std::to_string(id); }

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;
    void closing(OpenFile& file) override;

private:
    Modem* modemOf(const OpenFile& file);
    int allocate(OpenFile& file);
    void makeLine(int id);

    int modems_ = defaultModems;
    std::map<int, Modem> allocated_;
};

// The process's modem engine, fitted to the simulated board on first use.
ModemEngine& modemEngine();

} // namespace Board::Sim

#endif
