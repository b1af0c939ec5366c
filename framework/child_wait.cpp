/*
 * Joins ChildWait objects to one process-wide ChildWaitService, made by the first ChildWait::Init
 * and deleted by the last. Once activated, the SIGCHLD handler reaps with waitpid and writes each
 * {pid, status} as a datagram into a non-blocking socket pair. The loop's OnChildEvent drains the
 * other end and calls the waiter whose pid matches. A record that does not fit stays in held_, and
 * reaping pauses until OnChildEvent has read the queue and calls resumeReaping.
 */
#include "framework/child_wait.h"

#include "framework/signals.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>

#include <iostream>

namespace {

// Far more records than children exit at once on the board; the loop reads
// them on its next pass.
const int recordBufferBytes = 1 << 20;

// Points the two vectors at the record's own fields, so writev and readv move the 8 octets as one
// datagram with no buffer in between.
void exchange(iovec (&fields)[2], ChildWaitService::Record& record)
{
    fields[0] = {&record.pid, sizeof record.pid};
    fields[1] = {&record.status, sizeof record.status};
}

} // namespace

int ChildWait::UsageCounter = 0;
ChildWaitService* ChildWaitService::childWaitService = nullptr;

ChildWait::~ChildWait()
{
    // The handler was built with placement new in storage_, so it is destroyed by hand and never
    // deleted; detaching afterwards keeps the service's list free of this waiter.
    handler_->~Handler();
    Detach();
}

void ChildWait::Attach(int pid)
{
    pid_ = pid;
    if (ChildWaitService* service = ChildWaitService::childWaitService)
        service->Attach(this);
}

void ChildWait::Detach()
{
    if (ChildWaitService* service = ChildWaitService::childWaitService)
        service->Detach(this);
}

ChildWait::Init::Init()
{
    // Counts the Init objects of every including file: the first one makes the service, the last
    // one destroyed deletes it.
    if (++UsageCounter == 1)
        Initialize();
}

ChildWait::Init::~Init()
{
    if (--UsageCounter == 0)
        Cleanup();
}

void ChildWait::Initialize()
{
    ChildWaitService::childWaitService = new ChildWaitService;
}

void ChildWait::Cleanup()
{
    ChildWaitService* service = ChildWaitService::childWaitService;
    // The global is cleared before the delete, so SigChldHandlerWrapper finds null rather than a
    // service being destroyed.
    ChildWaitService::childWaitService = nullptr;
    delete service;
}

void ChildWait::Activate()
{
    if (ChildWaitService* service = ChildWaitService::childWaitService)
        service->Activate();
}

void ChildWait::Deactivate()
{
    if (ChildWaitService* service = ChildWaitService::childWaitService)
        service->Deactivate();
}

ChildWaitService::~ChildWaitService()
{
    Deactivate();
}

void ChildWaitService::Activate()
{
    // A valid write end marks an active service, so a second call does nothing and a failed one
    // can simply be tried again.
    if (IsActivated())
        return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::cerr << "ChildWaitService: initialize fails" << std::endl;
        return;
    }
    writeEnd_ = Fd(ends[0]);
    // Non-blocking, so a full socket makes send() fail inside the handler instead of blocking it.
    writeEnd_.NonBlock();
    setRecordBuffer(recordBufferBytes);
    Bind("ChildWaitService::OnChildEvent", &ChildWaitService::OnChildEvent, this);
    Fd readEnd(ends[1]);
    readEnd.NonBlock();
    Schedule(std::move(readEnd), POLLIN);
    IPC::Signal::handle(SIGCHLD, SigChldHandlerWrapper, SA_RESTART);
    // Children that ended before the handler was there.
    resumeReaping();
}

void ChildWaitService::Deactivate()
{
    if (!IsActivated())
        return;
    // The default SIGCHLD action comes back first, so the handler cannot run against the write end
    // closed next; a held record is dropped along with the socket.
    IPC::Signal::system(SIGCHLD);
    Release();
    writeEnd_.close();
    holding_ = 0;
}

void ChildWaitService::setRecordBuffer(int bytes)
{
    setsockopt(writeEnd_.lowlevel_fd(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void ChildWaitService::Attach(ChildWait* waiter)
{
    // Removing before the insert keeps each waiter on the list once; re-attaching moves it to the
    // tail.
    if (waiter->attached_)
        waiters_.remove(waiter);
    waiters_.insert_to_tail(waiter);
    waiter->attached_ = true;
}

void ChildWaitService::Detach(ChildWait* waiter)
{
    if (!waiter->attached_)
        return;
    waiters_.remove(waiter);
    waiter->attached_ = false;
}

void ChildWaitService::SigChldHandlerWrapper(int, siginfo_t*, void*)
{
    if (ChildWaitService* service = childWaitService)
        service->SigChldHandler();
}

bool ChildWaitService::send(const Record& record)
{
    // With no write end the record counts as sent, so the handler keeps reaping.
    if (!writeEnd_.is_valid())
        return true;
    Record copy = record;
    iovec fields[2];
    exchange(fields, copy);
    return writev(writeEnd_.lowlevel_fd(), fields, 2) == ssize_t(sizeof copy);
}

// Runs in the signal handler, or in the loop with SIGCHLD blocked: only
// waitpid and writev, and the held record that no one else touches meanwhile.
void ChildWaitService::SigChldHandler()
{
    // The held record goes out before any new one, keeping records in reaping order; while it
    // still does not fit, no further child is reaped.
    if (holding_) {
        if (!send(held_))
            return;
        holding_ = 0;
    }
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            return;
        Record record = {pid, status};
        if (!send(record)) {
            held_ = record;
            holding_ = 1;
            overflows_ = overflows_ + 1;
            return;
        }
    }
}

void ChildWaitService::resumeReaping()
{
    // SIGCHLD is blocked while the loop runs the handler, so the real handler cannot interleave
    // with it on held_ and holding_; the caller's mask is restored afterwards.
    sigset_t chld, saved;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &saved);
    SigChldHandler();
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

void ChildWaitService::OnChildEvent(int fd, short revents)
{
    if (!(revents & POLLIN))
        return;
    for (;;) {
        Record record;
        iovec fields[2];
        exchange(fields, record);
        // A short read, or -1 once the non-blocking socket is empty, ends the drain.
        if (readv(fd, fields, 2) != ssize_t(sizeof record))
            break;
        std::clog << "terminate child process, pid=" << record.pid << " status=" << record.status << std::endl;
        // A record without a waiter is only logged. The waiter is detached before its handler runs
        // and the search stops there, because the handler may attach it again or destroy it.
        for (ChildWait* waiter : waiters_) {
            if (waiter->pid_ == record.pid) {
                Detach(waiter);
                waiter->handler_->Invoke(*waiter, record.status);
                break;
            }
        }
    }
    // The zombies left behind have already raised their SIGCHLD, so no new signal comes for them
    // and the loop must resume reaping itself.
    if (holding_)
        resumeReaping();
}

void ChildWaitService::dumpStatus(std::ostream& os)
{
    ChildWaitService* service = childWaitService;
    if (service && service->overflows_ != 0)
        os << "child exit records held back while the record socket was full: " << service->overflows_
           << std::endl;
}
