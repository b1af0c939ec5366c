#ifndef KELVORD_MEDIASLOTS_MODEM_SLOT_H
#define KELVORD_MEDIASLOTS_MODEM_SLOT_H

#include "framework/child_wait.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"
#include "mediaslots/auth_link.h"
#include "messages/term.h"
#include "slots/slot.h"

#include <iosfwd>
#include <string>
#include <vector>

class ModemFactory;

// The common base of the dial-in modem slots: it keeps the create's
// parameters, runs the PPP daemon on the modem's line, hangs it up when the
// controller destroys the slot, answers `activate` with the user's IP
// settings sent to the dial-in server, and passes the dial-in server's
// authentication and accounting records on to the controller.
//
//   state       entered by                       left by
//   idle        creation; child exit             pppd_exec (the line starts)
//   running     a successful fork                exit (idle, abort); destroy (hanging up)
//   hanging up  destroy: SIGHUP, 5000 ms timer   exit or timer expiry (SIGKILL once): released
//   released    destroy without child, or the    deletion by the slot table
//               ends of hanging up
//
// The child gets no descriptor of the gateway and ends with it, and runs only
// a program of the allowed directories with no option that would start
// another program, touch a file or load code, unless the factory's settings
// allow it: the controller's parameters must not choose what runs on the
// board.
class ModemSlot : public Slot {
public:
    static constexpr unsigned hangUpWait = 5000;
    // The argument list holds at most 64 entries, the terminating null included.
    static constexpr unsigned maxArguments = 64;
    // The words of `execargs` that fit between the program and the closing
    // "nodetach".
    static constexpr unsigned maxExecargs = maxArguments - 3;
    static constexpr const char* defaultProgram = "/usr/local/sbin/pppd";

    explicit ModemSlot(const TERM::ModemParams& params);
    ~ModemSlot() override;

    ModemFactory& GetSlotFactory() const;
    bool IActivate(const TERM::TermActivateParams& params) override;
    bool IBeforeDestroy() override;
    const char* GetName() const override { return "generic-modem"; }

    // The session id under which the dial-in server knows this modem.
    virtual int modem_id() const = 0;
    // Hands the slot back to its factory.
    virtual void unbind() = 0;

    // Starts the PPP daemon on `line` with `optionsFile`; nothing while a
    // child runs.
    void pppd_exec(const char* line, const char* optionsFile);
    void pppd_kill();
    bool pppd_executing() const { return childPid_ >= 0; }
    int child_pid() const { return childPid_; }

    // The command line pppd_exec gives the child, its paths under the path
    // root (unchanged on the board), always ending with "nodetach" so that
    // pppd stays the slot's child; empty with `error` set and logged when it
    // is refused: EACCES when the settings refuse it, E2BIG when `execargs`
    // holds more than maxExecargs words. `execargs` replaces the default
    // list; it may hold what that list holds ("file" with a file of the
    // options folder, the line, "remotenumber" with a text), the options of
    // PppdOptions with their plain values, and options the settings allow by
    // name ("execoption") with whatever values they take.
    std::vector<std::string> pppdArguments(const char* line, const char* optionsFile, int& error) const;
    // The options file `name` names, resolved (no "..", no link leads out of
    // the options folder under the path root); empty when it lies elsewhere
    // or does not exist.
    std::string optionsFile(const std::string& name) const;

    // The program a child runs: `execfile` when it lies in one of the
    // program directories, else `defaultProgram`, under the path root.
    // Empty with `error` set (EACCES, logged) when `execfile` lies elsewhere.
    std::string programPath(const char* defaultProgram, int& error) const;

    bool EqAuthId(int id) const { return modem_id() == id; }
    void OnAuth(const ModemAuth::Record& record);

    const TERM::ModemParams& params() const { return params_; }
    void PutHeader(std::ostream& os) const;

protected:
    void on_terminate(int status);
    void on_terminate_timeout(Timer*);

    // Forks a child that runs arguments[0] with `arguments`, with descriptors
    // 0-2 only and the default signal state, after `delayMs` (0: it gives up
    // the processor once). A child with a `banner` writes it to its standard
    // output before the exec and "fail to exec!" when the exec fails; every
    // child whose exec fails ends with status 2. The pid, or -1 with errno.
    pid_t spawn(std::vector<std::string> arguments, unsigned delayMs = 0, const char* banner = nullptr);
    // Records the child and waits for its exit, which `exited` gets with the
    // raw wait status; SIGHUP and the kill timer reach it at `destroy`.
    template <class T>
    void watchChild(pid_t pid, T* self, void (T::*exited)(int))
    {
        childPid_ = pid;
        killed_ = false;
        waiter_.Bind(self, exited);
        waiter_.Attach(pid);
    }
    // The recorded child has ended: forgets it. When the slot was being
    // destroyed it is released (unbind, on_release) and true is returned.
    bool childEnded();

private:
    void OnAuthRequest(const ModemAuth::Record& record);
    void OnAcctInformation(const ModemAuth::Record& record);
    // A line about a record of the dial-in server, under the rate limit.
    template <class... Parts>
    void complain(const Parts&... parts);

    TERM::ModemParams params_;
    int childPid_ = -1;
    bool killed_ = false;
    ChildWait waiter_;
    Timer killTimer_;
    LogRateLimit limit_;
};

#endif
