#ifndef KELVORD_BOARD_SIM_WATCHDOG_H
#define KELVORD_BOARD_SIM_WATCHDOG_H

#include "board/sim/device.h"

#include <deque>
#include <string>

namespace Board::Sim {

// "/dev/misc/gw-wd": the board watchdog, written "START" once, "PING" while
// the loop lives and "STOP" when it ends. Anything else is refused with
// EINVAL. What is written straight to the descriptor, not through the seam,
// is taken when the state is next asked for.
class Watchdog : public Device {
public:
    // Commands kept for inspection; older ones are forgotten.
    static constexpr size_t KeptCommands = 1024;

    Watchdog();

    bool running();
    unsigned long starts();
    unsigned long pings();
    unsigned long stops();
    // The commands taken, oldest first.
    std::deque<std::string> commands();
    // A command that reached the watchdog by another way than a descriptor of
    // this device; false when it is no command of the watchdog.
    bool take(const std::string& command);

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;
    int admitWrite(OpenFile& file, const void* data, size_t length) override;
    void written(OpenFile& file) override;

private:
    void drain();

    bool running_ = false;
    unsigned long starts_ = 0, pings_ = 0, stops_ = 0;
    std::deque<std::string> commands_;
};

} // namespace Board::Sim

#endif
