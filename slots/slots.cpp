#include "slots/slots.h"

#include "messages/term.h"
#include "slots/connect.h"
#include "slots/slot.h"
#include "slots/slot_factory.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

namespace {

void sleepFor(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

Slots& Slots::instance()
{
    static Slots slots;
    return slots;
}

Slots::Slots() : pause_(&sleepFor)
{
    reaper_.Bind(this, &Slots::DeleteReleased);
}

// The slots still waiting for the deferred call are left to the process's
// end: deleting them now might call into services already gone.
Slots::~Slots() = default;

// ---- Commands

bool Slots::OnCommand(const LGCP::Command& command)
{
    return IsSlotPresent() ? OnSlotCommand(command) : OnBaseCommand(command);
}

bool Slots::OnBaseCommand(const LGCP::Command& command)
{
    if (!command.query_isSelected())
        return false;
    CmdQuery();
    return true;
}

bool Slots::OnSlotCommand(const LGCP::Command& command)
{
    switch (command.currentSelection()) {
    case LGCP::Command::connect::id:
        CmdConnect(command.get_connect().getValue());
        return true;
    case LGCP::Command::disconnect::id:
        CmdDisconnect();
        return true;
    case LGCP::Command::create::id:
        CmdCreate(command.get_create());
        return true;
    case LGCP::Command::destroy::id:
        CmdDestroy();
        return true;
    case LGCP::Command::activate::id:
        CmdActivate(command.get_activate());
        return true;
    case LGCP::Command::deactivate::id:
        CmdDeactivate();
        return true;
    case LGCP::Command::userData::id:
        CmdUserData(command.get_userData());
        return true;
    case LGCP::Command::ioctl::id:
        CmdIoctl(command.get_ioctl());
        return true;
    default:
        return false;
    }
}

Slot* Slots::CommandSlot()
{
    Slot* slot = Find(GetSlot());
    if (!slot)
        Error(LGCP::ErrorCause::slotNotExists);
    return slot;
}

void Slots::CmdQuery()
{
    Success();
    UpdateHardwareResources();
}

void Slots::CmdConnect(unsigned receiverNumber)
{
    if (!CheckSlot(receiverNumber)) {
        Error(LGCP::ErrorCause::invalidSlot);
        return;
    }
    Slot* source = Find(GetSlot());
    Slot* receiver = Find(receiverNumber);
    if (!source || !receiver) {
        Error(LGCP::ErrorCause::slotNotExists);
        return;
    }
    if (source->is_releasing() || receiver->is_releasing()) {
        Error(LGCP::ErrorCause::destroyInProgress);
        return;
    }
    if (Connect(*source, *receiver))
        Success();
    else
        Error(LGCP::ErrorCause::connectFail);
}

void Slots::CmdDisconnect()
{
    Slot* slot = CommandSlot();
    if (!slot)
        return;
    if (Disconnect(*slot))
        Success();
    else
        Error(LGCP::ErrorCause::disconnectFail);
}

void Slots::CmdCreate(const LGCP::CreateParams& params)
{
    unsigned number = GetSlot();
    if (!CheckSlot(number)) {
        Error(LGCP::ErrorCause::invalidSlot);
        return;
    }
    if (Slot* old = table_[number]) {
        if (old->is_releasing()) {
            Error(LGCP::ErrorCause::destroyInProgress);
            return;
        }
        Destroy(old);
        if (table_[number]) {
            Error(LGCP::ErrorCause::slotIdBusy);
            return;
        }
    }

    Slot* slot = nullptr;
    for (SlotFactory* factory = SlotFactory::first(); factory && !slot; factory = factory->next())
        slot = factory->NewSlot(params);
    if (!slot) {
        Error(LGCP::ErrorCause::insufficientResources);
        return;
    }
    slot->number_ = number;
    live_.push_back(slot);
    table_[number] = slot;
    Success();
    slot->IAfterCreate();
}

void Slots::CmdDestroy()
{
    Slot* slot = CommandSlot();
    if (!slot)
        return;
    if (slot->is_releasing()) {
        Error(LGCP::ErrorCause::destroyInProgress);
        return;
    }
    if (Destroy(slot))
        Success();
    else
        slot->deferredDestroy_ = delayResponse();
}

void Slots::CmdActivate(const TERM::TermActivateParams& params)
{
    if (Slot* slot = CommandSlot()) {
        if (slot->IActivate(params))
            Success();
        else
            Error(LGCP::ErrorCause::unsupported);
    }
}

void Slots::CmdDeactivate()
{
    if (Slot* slot = CommandSlot()) {
        if (slot->IDeactivate())
            Success();
        else
            Error(LGCP::ErrorCause::unsupported);
    }
}

void Slots::CmdUserData(const std::vector<char>& octets)
{
    if (Slot* slot = CommandSlot()) {
        if (slot->IUserData(octets))
            Success();
        else
            Error(LGCP::ErrorCause::unsupported);
    }
}

void Slots::CmdIoctl(const LGCP::IoctlParams& params)
{
    if (Slot* slot = CommandSlot()) {
        if (slot->Ioctl(params))
            Success();
        else
            Error(LGCP::ErrorCause::unsupported);
    }
}

// ---- Resources and signals

void Slots::UpdateHardwareResources()
{
    LGCP::Signal signal;
    LGCP::Resources& resources = signal.select_query();
    resources.set_rtp_g729(0);
    resources.set_rtp_g723(0);
    resources.set_rtp_g711(0);
    resources.set_rtp_g711mcc(0);
    resources.set_modem(0);
    resources.set_mcc_data(0);
    resources.set_mcc_bri(0);
    resources.set_mcc_trans(0);
    resources.set_t38_instances(0);
    resources.set_digital_modems(0);
    resources.set_lin16(0);
    resources.set_mux(true);
    // In list order: of two factories that set one field, the later wins.
    for (SlotFactory* factory = SlotFactory::first(); factory; factory = factory->next())
        factory->Query(resources);
    SendSignal(signal);
}

void Slots::OnSignal(const LGCP::Signal& signal)
{
    if (!signal.trunkStatus_isSelected())
        return;
    for (SlotFactory* factory = SlotFactory::first(); factory; factory = factory->next())
        factory->SelfSignal(signal);
}

// ---- Destroy

bool Slots::Destroy(Slot* slot)
{
    if (slot->is_releasing()) {
        std::cerr << "slots: destroy of " << *slot << " refused: its release has started already" << std::endl;
        return false;
    }
    Disconnect(*slot);
    for (size_t n = slot->receivers_.size(); n > 0; --n) {
        if (slot->receivers_.empty()) {
            std::cerr << "mux internal error: expected slots not exists." << std::endl;
            break;
        }
        Disconnect(*slot->receivers_.front());
    }
    if (!slot->receivers_.empty())
        std::cerr << "mux internal error: unexpected slots exists." << std::endl;

    slot->releasing_ = true;
    if (!slot->BeforeDestroy()) {
        // A slot kind may end its release from inside its own hook; the slot
        // is out of the table then and waits for the deferred call.
        return slot->released_;
    }
    on_release(slot);
    return true;
}

void Slots::on_release(Slot* slot)
{
    if (slot->released_)
        return;
    slot->released_ = true;
    if (slot->deferredDestroy_)
        delayedSuccess(slot->number_, *slot->deferredDestroy_);
    remove(slot);
    released_.push_back(slot);
    reaper_.Activate();
}

void Slots::DeleteReleased()
{
    reaper_.Deactivate();
    // A destructor might end another slot's release: take the list first.
    std::vector<Slot*> ended;
    ended.swap(released_);
    for (Slot* slot : ended)
        delete slot;
}

bool Slots::InTable(const Slot* slot) const
{
    return Find(slot->number_) == slot;
}

void Slots::remove(Slot* slot)
{
    auto at = std::find(live_.begin(), live_.end(), slot);
    if (at != live_.end())
        live_.erase(at);
    if (InTable(slot))
        table_[slot->number_] = nullptr;
    // A slot deleted with its release still pending is still on its
    // factory's list, which must not keep it.
    if (slot->factory_)
        slot->factory_->Remove(slot);
}

void Slots::int_destroy(Slot* slot)
{
    remove(slot);
    delete slot;
}

void Slots::OnDisconnect()
{
    // A pending slot stays in the table until it is deleted here; should its
    // release end meanwhile, it is gone already and its entry tells.
    std::vector<std::pair<unsigned, Slot*>> pending;
    while (!live_.empty()) {
        Slot* slot = live_.front();
        if (slot->is_releasing() || !Destroy(slot)) {
            pending.emplace_back(slot->number_, slot);
            live_.erase(live_.begin());
        }
    }
    // The wait gives pending releases their last chance; with none pending it
    // would only stall the loop, and a controller that connects and leaves in
    // a loop would hold every other peer off a second at a time.
    if (!pending.empty())
        pause_(releasePause);
    for (const auto& [number, slot] : pending) {
        if (Find(number) != slot)
            continue;
        // Its release will never end: the factory lets go of what it keeps
        // for the slot before the slot goes.
        remove(slot);
        if (SlotFactory* factory = slot->factory_)
            factory->IForceDelete(*slot);
        delete slot;
    }
    // Every slot is gone when the controller is: also those whose release
    // ended and that the deferred call has not deleted yet.
    DeleteReleased();
}
