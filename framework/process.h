#ifndef KELVORD_FRAMEWORK_PROCESS_H
#define KELVORD_FRAMEWORK_PROCESS_H

#include <string>

// The id of a process whose command name (as in /proc/<pid>/stat, at most 15
// characters) is exactly `name`, or -1. A `pid` greater than 0 is tried first,
// so a correct hint spares the scan of the process table.
int find_proc_by_name(const char* name, int pid);

namespace Linux {

// The pid file of a running daemon: "/var/run/" + name + ".pid" under the path
// root, holding the process id in decimal without a line end. It is created by
// the constructor and removed by the destructor. A file that cannot be created
// is not reported; the destructor then removes nothing.
class Run {
public:
    explicit Run(const char* name);
    ~Run();

    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool is_open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

} // namespace Linux

#endif
