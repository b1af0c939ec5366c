#ifndef KELVORD_TESTS_FRAMEWORK_TEST_SUPPORT_H
#define KELVORD_TESTS_FRAMEWORK_TEST_SUPPORT_H

#include "platform/paths.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// A fresh directory of the test's own, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvord-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

    // Writes `text` to the relative path `name`, making its folders.
    void write(const std::string& name, const std::string& text) const
    {
        std::filesystem::path file = std::filesystem::path(path_) / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

private:
    std::string path_;
};

// Makes `root` the path root for the life of the object.
class ScopedRoot {
public:
    explicit ScopedRoot(const std::string& root) : saved_(Platform::root()) { Platform::setRoot(root); }
    ~ScopedRoot() { Platform::setRoot(saved_); }

private:
    std::string saved_;
};

// Collects what is written to a stream (std::cerr, std::clog, ...) meanwhile.
class Capture {
public:
    explicit Capture(std::ostream& stream) : stream_(stream), saved_(stream.rdbuf(text_.rdbuf())) {}
    ~Capture() { stream_.rdbuf(saved_); }
    std::string text() const { return text_.str(); }

private:
    std::ostream& stream_;
    std::ostringstream text_;
    std::streambuf* saved_;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets the soft descriptor limit so that no new descriptor can be made, for
// the life of the object.
class NoDescriptorLeft {
public:
    NoDescriptorLeft()
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int lowest = dup(0);
        close(lowest);
        rlimit lowered = saved_;
        lowered.rlim_cur = rlim_t(lowest);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoDescriptorLeft() { restore(); }
    void restore() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_;
};

// The processes that run the program at `path` now (zombies run nothing):
// what a test started under its own root and what is left of it.
inline std::vector<int> running(const std::string& path)
{
    std::vector<int> pids;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        char exe[PATH_MAX];
        std::string link = std::string("/proc/") + entry->d_name + "/exe";
        ssize_t length = readlink(link.c_str(), exe, sizeof exe - 1);
        if (length > 0 && std::string(exe, size_t(length)) == path)
            pids.push_back(std::atoi(entry->d_name));
    }
    if (proc)
        closedir(proc);
    return pids;
}

} // namespace testsupport

#endif
