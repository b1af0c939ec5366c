// Arbitrary framer status texts, as the framer driver's file might hold them
// after a read cut short or a driver gone wrong. The reader must stay within
// the octets it is given, keep a state text without line ends or zero octets,
// derive the carrier from the state text alone, and read the same text the
// same way every time.

#include "monitoring/framer_status.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is seen by the sanitizer.
    std::vector<unsigned char> text(data, data + size);
    FramerDataHolder first(1, "/proc/driver/hdlc/peb22554/0");
    bool changed = first.setFramerStatus(text);

    const std::string& state = first.stateText();
    if (state.find('\n') != std::string::npos || state.find('\0') != std::string::npos)
        std::abort();
    if (state != "absent" && first.carrier() != (state != "No Carrier"))
        std::abort();

    FramerDataHolder second(1, "/proc/driver/hdlc/peb22554/0");
    if (second.setFramerStatus(data, size) != changed || second.stateText() != state ||
        second.carrier() != first.carrier() || second.lossOfSignal() != first.lossOfSignal() ||
        second.lossOfFrameAlignment() != first.lossOfFrameAlignment() ||
        second.slipNegative() != first.slipNegative() || second.slipPositive() != first.slipPositive())
        std::abort();
    return 0;
}
