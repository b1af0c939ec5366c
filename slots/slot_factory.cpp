/*
 * Keeps the global factory list, newest first, and each factory's list of the slots it built.
 * NewSlot ties a built slot to its factory and appends it, and Remove drops it.
 */
#include "slots/slot_factory.h"

#include "slots/slot.h"

#include <algorithm>

SlotFactory* SlotFactory::firstFactory = nullptr;

SlotFactory::SlotFactory() : next_(firstFactory)
{
    firstFactory = this;
}

SlotFactory::~SlotFactory()
{
    // Walks the links by address, so unlinking the head and unlinking an inner factory take the
    // same step.
    for (SlotFactory** link = &firstFactory; *link; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
}

void SlotFactory::SelfSignal(const LGCP::Signal&) {}

void SlotFactory::IForceDelete(Slot&) {}

Slot* SlotFactory::NewSlot(const LGCP::CreateParams& params)
{
    Slot* slot = INewSlot(params);
    if (slot) {
        slot->factory_ = this;
        slots_.push_back(slot);
    }
    return slot;
}

void SlotFactory::Remove(Slot* slot)
{
    auto at = std::find(slots_.begin(), slots_.end(), slot);
    if (at != slots_.end())
        slots_.erase(at);
}
