#ifndef KELVORD_SLOTS_SLOTS_H
#define KELVORD_SLOTS_SLOTS_H

#include "core/ctrl_server.h"
#include "framework/timer.h"

#include <array>
#include <vector>

class Slot;

// The slot-table service: the command service that owns the live slots.
//
// It keeps the table of the 1024 slot numbers and serves every command
// addressed to one (the number was checked by the command server; the
// service checks every number again before it indexes the table):
//
//   command      action on slot S at the command's number     success / failure
//   connect D    D >= 1024: invalidSlot; S or D missing:        success / connectFail
//                slotNotExists; S or D releasing:
//                destroyInProgress; Connect(S, D)
//   disconnect   Disconnect(S)                                 success / disconnectFail
//   create P     replace S (destroyInProgress, slotIdBusy),    success, then IAfterCreate /
//                offer P to the factories newest first          insufficientResources
//   destroy      S releasing: destroyInProgress; Destroy(S)    success now or when the
//                                                               release finishes
//   activate P   S.IActivate(P)                                success / unsupported
//   deactivate   S.IDeactivate()                               success / unsupported
//   userData O   S.IUserData(O)                                success / unsupported
//   ioctl P      S.Ioctl(P)                                    success / unsupported
//   (any)        S missing                                     slotNotExists
//
// and query without a slot number (success, then the resources signal).
//
// A slot number is free, used, or releasing: a destroy has started and the
// slot kind's release is still pending. A releasing slot stays in the table
// until it is deleted, and nothing may link to it meanwhile: a release
// finishing later deletes the slot, and a slot linked to it would keep a
// pointer to nothing.
//
// Losing the controller destroys every slot, blocks the process for one
// second to give pending releases their chance, and then deletes the slots
// still pending, whatever state their release is in, each after telling its
// factory (SlotFactory::IForceDelete).
//
// Release is safe by construction:
// - a destroy never runs a second time on a releasing slot: Destroy refuses
//   it with a line on standard error;
// - a slot whose release has finished (Slot::on_release) leaves the table,
//   the live list and its factory at once, but is deleted only by a deferred
//   call on a later run of the loop: the slot kind may call on_release from
//   inside its own IBeforeDestroy, a timer or a descriptor handler, and is
//   never deleted under its own stack;
// - a second on_release of the same slot does nothing.
class Slots : public CtrlSrv::Service {
public:
    static constexpr unsigned Size = 1024;
    static constexpr unsigned releasePause = 1000;  // ms

    static Slots& instance();

    Slots();
    // Leaves the slots alone: the lost-controller handling has deleted them.
    ~Slots() override;

    void OnConnect() override {}
    void OnDisconnect() override;
    bool OnCommand(const LGCP::Command& command) override;
    // Passes the trunk status on to every factory.
    void OnSignal(const LGCP::Signal& signal) override;

    // Sends the controller the free resources of every factory as the query
    // signal. Also on SIGHUP.
    void UpdateHardwareResources();

    // Cuts the slot from every link, marks it releasing and deletes it when
    // it agrees, or it ended its release from inside its hook: true. False
    // when its release is pending, or when it was releasing already (a line on
    // standard error: its release has been started once).
    bool Destroy(Slot* slot);
    // The end of a release: answers a deferred destroy, takes the slot out of
    // the table and hands it to the deferred call that deletes it. Nothing
    // for a slot whose release has ended before.
    void on_release(Slot* slot);

    // The slot at the number; none when the number is free or out of range.
    Slot* Find(unsigned number) const { return CheckSlot(number) ? table_[number] : nullptr; }
    static bool CheckSlot(unsigned number) { return number < Size; }
    // The live slots in creation order.
    const std::vector<Slot*>& live() const { return live_; }

    // How the process is blocked while pending releases finish; tests give
    // one that does not sleep.
    using Pause = void (*)(unsigned milliseconds);
    void SetPause(Pause pause) { pause_ = pause; }

private:
    bool OnBaseCommand(const LGCP::Command& command);
    bool OnSlotCommand(const LGCP::Command& command);
    void CmdQuery();
    void CmdConnect(unsigned receiverNumber);
    void CmdDisconnect();
    void CmdCreate(const LGCP::CreateParams& params);
    void CmdDestroy();
    void CmdActivate(const TERM::TermActivateParams& params);
    void CmdDeactivate();
    void CmdUserData(const std::vector<char>& octets);
    void CmdIoctl(const LGCP::IoctlParams& params);

    // The slot of the command being processed; answers slotNotExists when
    // there is none.
    Slot* CommandSlot();
    // Whether the slot is still in the table at its number.
    bool InTable(const Slot* slot) const;
    // Takes the slot out of the table, the live list and its factory's list,
    // and deletes it.
    void int_destroy(Slot* slot);
    // Takes the slot out of the table, the live list and its factory's list.
    void remove(Slot* slot);
    // The deferred call: deletes the slots whose release has ended.
    void DeleteReleased();

    std::array<Slot*, Size> table_{};
    std::vector<Slot*> live_;
    // Out of every list, waiting for the deferred call to delete them.
    std::vector<Slot*> released_;
    Dpc reaper_;
    Pause pause_;
};

#endif
