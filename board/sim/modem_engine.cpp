#include "board/sim/modem_engine.h"

#include "board/sim/board.h"

namespace Board::Sim {

ModemEngine::ModemEngine() : Device("/dev/mctl", {{MDM_ENUM, "MDM_ENUM", Argument::Value, "previous"}}) {}

int ModemEngine::serve(OpenFile&, const RequestInfo& request, void*, unsigned long value)
{
    if (request.number != MDM_ENUM)
        return -ENOTTY;
    // The previous id arrives as the integer the caller passed: -1 first.
    long previous = static_cast<long>(static_cast<int>(value));
    long next = previous < 0 ? 0 : previous + 1;
    return next < modems_ ? int(next) : -ENODEV;
}

ModemEngine& modemEngine()
{
    static ModemEngine& engine = board().fit(std::make_unique<ModemEngine>());
    return engine;
}

} // namespace Board::Sim
