#ifndef KELVORD_MEDIASLOTS_T38_SLOT_H
#define KELVORD_MEDIASLOTS_T38_SLOT_H

#include "framework/child_wait.h"
#include "slots/slot.h"
#include "slots/slot_factory.h"

#include <iosfwd>
#include <string>
#include <vector>

// Software T.38: one fax call on the switch, carried to a remote T.38 peer by
// the engine program "/usr/local/sbin/t38", a child of the gateway. The
// factory allocates a transparent channel of "/dev/mcc/ctl", starts the
// engine with that channel as its standard input and the remote address on
// its command line, and gives the slot the channel's switch timeslot. The
// gateway only watches the engine: its end becomes an abort signal with the
// raw wait status, and destroying the slot sends it SIGTERM (SIGKILL after a
// grace period when it does not end).
class T38SoftSlot : public Slot {
public:
    T38SoftSlot(int pid, int channel);

    void IAfterCreate() override;
    bool IBeforeDestroy() override;
    bool IOnOutputStream() override;
    bool IOnInputStream() override;
    int IGetTransmitChannel() override;
    int IGetReceiveChannel() override;
    const char* GetName() const override;

    // How long the engine has to end after the destroy's SIGTERM before it
    // gets SIGKILL, in ms.
    static constexpr unsigned stopGrace = 5000;

    // The engine's process id; -1 once it has ended or the slot has let it go.
    int processId() const { return pid; }
    void PutHeader(std::ostream& os) const;

private:
    void OnT38Terminate(int status);

    int pid;
    int channel;
    ChildWait wait_;
};

class T38SoftFactory : public SlotFactory {
public:
    // Entries of the engine's argument vector, its closing null included.
    static constexpr size_t MaxArgs = 32;
    // The buffer of the remote entry "<iaddr>/<dport>/<sport>".
    static constexpr size_t RemoteSize = 64;

    // The gateway's factory, built on the first call.
    static T38SoftFactory& instance();
    // Tests build factories of their own.
    T38SoftFactory() = default;

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    // The instances the engine says it can run.
    void Query(LGCP::Resources& resources) override;

    // How long the instance query waits for the engine's answer and end, in ms.
    static constexpr unsigned defaultQueryWait = 500;

    // Runs the engine with "--num-of-instances" and waits for its first line;
    // 0 when it cannot be run, says nothing or does not answer within the
    // query's wait (it is killed then).
    int QueryNumOfInstances();
    // Tests on a loaded machine give a slow stand-in more time.
    void setQueryWait(unsigned ms) { queryWait_ = ms; }
    void PutHeader(std::ostream& os) const;

    // The engine's argument vector for these parameters, without the closing
    // null; false when the remote entry does not fit its buffer.
    static bool Arguments(const LGCP::T38Soft& params, std::vector<std::string>& args);

private:
    unsigned queryWait_ = defaultQueryWait;
};

#endif
