#ifndef KELVORD_SLOTS_SLOT_FACTORY_H
#define KELVORD_SLOTS_SLOT_FACTORY_H

#include "messages/lgcp.h"

#include <vector>

class Slot;

// The builder of one kind of slot.
//
// Every factory links itself in at the head of one global list when it is
// constructed, so the newest factory is asked first: a create command is
// offered to the factories in list order until one builds a slot. The E1
// and BRI trunk factories are static objects and register before main;
// start-up builds the others later, so the trunk factories end the list.
//
//     class EchoFactory : public SlotFactory {
//     public:
//         static EchoFactory& instance() { static EchoFactory factory; return factory; }
//         const char* GetName() const override { return "Echo"; }
//         Slot* INewSlot(const LGCP::CreateParams& params) override
//         {
//             if (!params.echo_isSelected())
//                 return nullptr;          // another kind: ask the next factory
//             ...
//         }
//         void Query(LGCP::Resources& resources) override { ... }
//     };
class SlotFactory {
public:
    // Links the factory in at the head of the list.
    SlotFactory();
    // Factories live for the whole process; one that goes anyway (a test's)
    // leaves the list, so that nobody asks a destroyed factory.
    virtual ~SlotFactory();
    SlotFactory(const SlotFactory&) = delete;
    SlotFactory& operator=(const SlotFactory&) = delete;

    virtual const char* GetName() const = 0;
    // A new slot, or none for parameters of another kind, parameters out of
    // the factory's range, or when no resource is free.
    virtual Slot* INewSlot(const LGCP::CreateParams& params) = 0;
    // Adds the factory's free resources to the report.
    virtual void Query(LGCP::Resources& resources) = 0;
    // A signal the slot-table service passes on (the trunk status).
    virtual void SelfSignal(const LGCP::Signal& signal);
    // One of this factory's slots is about to be deleted with its release
    // still pending (the controller is lost and the wait is over): the
    // release will never end, so whatever the factory keeps for the slot
    // (a channel it holds, a pointer to it) must be let go now. The slot is
    // still whole and has left the table and this factory's list; by default
    // nothing.
    virtual void IForceDelete(Slot& slot);

    // INewSlot; a slot it gives is tied to this factory and appended to its
    // list.
    Slot* NewSlot(const LGCP::CreateParams& params);
    // Takes the slot out of the factory's list; nothing when it is not there.
    void Remove(Slot* slot);

    // The slots this factory built that are not yet destroyed, in build order.
    const std::vector<Slot*>& slots() const { return slots_; }

    // The factory list, newest first.
    static SlotFactory* first() { return firstFactory; }
    SlotFactory* next() const { return next_; }

private:
    // Constant-initialised, so that factories built during static
    // initialisation find it set, whatever the order of the files.
    static SlotFactory* firstFactory;

    std::vector<Slot*> slots_;
    SlotFactory* next_ = nullptr;
};

#endif
