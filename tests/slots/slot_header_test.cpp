// A slot kind compiles against the slot base alone: the base names the
// engines' event records but includes none of the engines.
#include "slots/slot.h"

#if defined(KELVORD_BOARD_TONEC_RECEIVER_H) || defined(KELVORD_BOARD_DSPROC_RECEIVER_H) || \
    defined(KELVORD_BOARD_RTP_DRIVER_H) || defined(KELVORD_BOARD_TONEC_DRIVER_H) ||        \
    defined(KELVORD_BOARD_DSPROC_DRIVER_H)
#error "slots/slot.h pulls in an engine's header"
#endif

#include <gtest/gtest.h>

namespace {

class PlainSlot : public Slot {
public:
    const char* GetName() const override { return "plain"; }
};

TEST(SlotHeader, AKindOnNoEngineNeedsNoEngineHeader)
{
    PlainSlot slot;
    EXPECT_EQ(slot.GetTransmitChannel(), -1);
}

} // namespace
