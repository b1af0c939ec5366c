#ifndef KELVORD_FRAMEWORK_PROCESS_H
#define KELVORD_FRAMEWORK_PROCESS_H

#include <string>

// The id of a process whose command name (as in /proc/<pid>/stat, at most 15
// characters) is exactly `name`, or -1. A `pid` greater than 0 is tried first,
// so a correct hint spares the scan of the process table.
int find_proc_by_name(const char* name, int pid);

namespace Linux {

// The pid file of a running daemon: "/var/run/" + name + ".pid" under the path
// root, holding the process id in decimal without a line end. The constructor
// takes an exclusive lock (flock) on it that lasts as long as the object, and
// only then writes the pid, so that one daemon at a time owns the file: a
// second one finds it locked, changes nothing in it and can refuse to start.
// The destructor removes the file. A file that cannot be created is not
// reported; the destructor then removes nothing.
class Run {
public:
    explicit Run(const char* name);
    ~Run();

    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Whether another process holds the lock: that one's file was left alone.
    bool held_by_other() const { return held_by_other_; }
    const std::string& path() const { return path_; }
    // Writes the pid of the calling process anew: after the daemon start,
    // whose child keeps the lock.
    void update();

private:
    int fd_;
    bool held_by_other_ = false;
    std::string path_;
};

} // namespace Linux

#endif
