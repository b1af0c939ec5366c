#include "framework/process.h"

#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads at most 255 octets of a /proc/<pid>/stat file.
bool readStat(int pid, char (&text)[256])
{
    std::string path = Platform::path("/proc/" + std::to_string(pid) + "/stat");
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t length = 0;
    while (length < sizeof text - 1) {
        ssize_t got = read(fd, text + length, sizeof text - 1 - length);
        if (got <= 0)
            break;
        length += size_t(got);
    }
    close(fd);
    text[length] = '\0';
    return length > 0;
}

// The leading decimal number of a directory entry name; 0 when there is none.
int leadingNumber(const char* name)
{
    long value = 0;
    for (; *name >= '0' && *name <= '9'; ++name) {
        value = value * 10 + (*name - '0');
        if (value > 0x7fffffff)
            return 0;
    }
    return int(value);
}

} // namespace

int find_proc_by_name(const char* name, int pid)
{
    int found = -1;
    DIR* table = nullptr;
    int candidate = pid;
    for (;;) {
        char text[256];
        if (candidate > 0 && readStat(candidate, text)) {
            // The command name stands between the first "(" and the last ")":
            // it may itself hold parentheses and blanks.
            char* open = std::strchr(text, '(');
            char* close = std::strrchr(text, ')');
            if (open && close && open < close) {
                *close = '\0';
                found = std::strcmp(open + 1, name) == 0 ? candidate : -1;
            }
        }
        if (found >= 0)
            break;
        if (!table && !(table = opendir(Platform::path("/proc").c_str())))
            break;
        dirent* entry = readdir(table);
        if (!entry)
            break;
        candidate = leadingNumber(entry->d_name);
    }
    if (table)
        closedir(table);
    return found;
}

namespace Linux {

Run::Run(const char* name) : path_(Platform::path("/var/run/" + std::string(name) + ".pid"))
{
    // Not truncated at open: the file may be another daemon's.
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_SYNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return;
    int locked;
    do
        locked = flock(fd_, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        held_by_other_ = errno == EWOULDBLOCK;
        close(fd_);
        fd_ = -1;
        return;
    }
    update();
}

void Run::update()
{
    if (fd_ < 0)
        return;
    std::string pid = std::to_string(getpid());
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
        // Nothing to do: a pid file that cannot be written is not reported.
    }
    fsync(fd_);
}

Run::~Run()
{
    if (fd_ < 0)
        return;
    // Removed while still locked, so that a daemon starting meanwhile never
    // takes a file that is about to go.
    unlink(path_.c_str());
    close(fd_);
}

} // namespace Linux
