#include "framework/child_start.h"

#include "framework/child_wait.h"
#include "framework/timer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <list>
#include <memory>
#include <thread>

namespace Child {
namespace {

// Straight to the descriptor: the daemon's stream buffers are not the child's
// to flush.
void say(const char* text)
{
    ssize_t ignored = ::write(STDOUT_FILENO, text, std::strlen(text));
    ignored = ::write(STDOUT_FILENO, "\n", 1);
    (void)ignored;
}

void closeAbove2()
{
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0)
        return;
    long highest = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (highest > 0 ? highest : 65536); ++fd)
        ::close(int(fd));
}

// `from` becomes descriptor `to` of the child and survives the exec.
void place(int from, int to)
{
    if (from < 0)
        return;
    if (from == to)
        ::fcntl(to, F_SETFD, 0);
    else
        ::dup2(from, to);
}

[[noreturn]] void runChild(const Program& program, const char* path, char* const* argv, pid_t parent)
{
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The gateway ended before the request took hold: nobody would end us.
    if (::getppid() != parent)
        ::_exit(program.execFailed);
    place(program.input, STDIN_FILENO);
    place(program.output, STDOUT_FILENO);
    for (int fd = 0; fd <= 2; ++fd)
        ::fcntl(fd, F_SETFD, 0);
    closeAbove2();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (program.delayMs)
        ::usleep(useconds_t(program.delayMs) * 1000);
    else
        ::sched_yield();
    if (program.banner)
        say(program.banner);
    ::execv(path, argv);
    if (program.banner)
        say("fail to exec!");
    ::_exit(program.execFailed);
}

// One child on its way out: its exit ends the entry, its grace period's
// expiry sends SIGKILL.
class Stopping {
public:
    Stopping(pid_t pid, unsigned graceMs) : pid_(pid)
    {
        wait_.Bind(this, &Stopping::ended);
        wait_.Attach(pid);
        grace_.set(graceMs, &Stopping::expired, this);
    }
    pid_t pid() const { return pid_; }
    bool killed() const { return killed_; }
    void kill()
    {
        if (!killed_)
            ::kill(pid_, SIGKILL);
        killed_ = true;
    }

private:
    void ended(int status);
    void expired() { kill(); }

    pid_t pid_;
    bool killed_ = false;
    ChildWait wait_;
    Timer grace_;
};

// The children on their way out. Built on first use, so that it goes before
// the child-wait service at the process's end.
class Stopper {
public:
    static Stopper& instance()
    {
        static Stopper stopper;
        return stopper;
    }
    ~Stopper();
    void add(pid_t pid, unsigned graceMs) { children_.push_back(std::make_unique<Stopping>(pid, graceMs)); }
    void remove(const Stopping* child)
    {
        children_.remove_if([child](const std::unique_ptr<Stopping>& entry) { return entry.get() == child; });
    }
    size_t size() const { return children_.size(); }

private:
    std::list<std::unique_ptr<Stopping>> children_;
};

void Stopping::ended(int)
{
    // The last thing the entry does: it deletes it.
    Stopper::instance().remove(this);
}

// Whether the child has ended: reaped here, or by the child-wait service.
bool gone(pid_t pid)
{
    int status;
    pid_t result = ::waitpid(pid, &status, WNOHANG);
    return result == pid || (result < 0 && errno == ECHILD);
}

Stopper::~Stopper()
{
    // The gateway stops: the loop reports no exit any more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        children_.remove_if([](const std::unique_ptr<Stopping>& child) { return gone(child->pid()); });
        if (children_.empty() || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const std::unique_ptr<Stopping>& child : children_)
        child->kill();
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

} // namespace

pid_t start(const Program& program)
{
    if (program.arguments.empty()) {
        errno = EINVAL;
        return -1;
    }
    // Everything the child needs is made before the fork.
    std::vector<char*> argv;
    for (const std::string& argument : program.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();

    sigset_t all, saved;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &saved);
    pid_t pid = ::fork();
    if (pid == 0)
        runChild(program, program.path.empty() ? argv[0] : program.path.c_str(), argv.data(), parent);
    int error = errno;
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return pid;
}

void stop(pid_t pid, int signal, unsigned graceMs)
{
    if (pid <= 0)
        return;
    ::kill(pid, signal);
    Stopper::instance().add(pid, graceMs);
}

size_t stopping()
{
    return Stopper::instance().size();
}

Answer firstLine(Program program, size_t maxLength, unsigned waitMs)
{
    Answer answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return answer;
    // The child is reaped here, not by the child-wait service, which would
    // leave its pid free for another process before the kill below.
    sigset_t chld, saved;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &chld, &saved);

    program.output = ends[1];
    pid_t pid = start(program);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        ::sigprocmask(SIG_SETMASK, &saved, nullptr);
        return answer;
    }

    std::string text;
    bool open = true;
    while (open && text.size() < maxLength && text.find('\n') == std::string::npos) {
        pollfd wait{ends[0], POLLIN, 0};
        int ready = ::poll(&wait, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[64];
        ssize_t count = ::read(ends[0], buffer, std::min(sizeof buffer, maxLength - text.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            open = false;
        else
            text.append(buffer, size_t(count));
    }
    ::close(ends[0]);
    bool complete = !open || text.size() >= maxLength || text.find('\n') != std::string::npos;

    int status;
    pid_t reaped;
    while ((reaped = ::waitpid(pid, &status, WNOHANG)) == 0 && millisecondsUntil(deadline) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (reaped == 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);

    if (!text.empty()) {
        answer.outcome = Answer::Answered;
        answer.line = text.substr(0, text.find('\n'));
    } else {
        answer.outcome = complete ? Answer::Silent : Answer::TimedOut;
    }
    return answer;
}

} // namespace Child
