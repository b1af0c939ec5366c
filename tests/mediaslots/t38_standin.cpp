// A stand-in for the board's T.38 engine "/usr/local/sbin/t38", installed by
// the tests under the path root. It keeps its files beside itself (found
// through /proc/self/exe), so that it needs nothing from its environment:
//
//   --num-of-instances  prints the content of "t38.instances" (nothing when
//                       the file is missing), after sleeping the milliseconds
//                       of "t38.delay" if there is one
//   --child ...         writes "t38.<pid>.record": one line per argument
//                       ("argv[3]=10.0.0.2/5000/6000"), "fds 0 1 2" (its open
//                       descriptors), "stdin socket" when descriptor 0 is a
//                       socket; then, for a controller argument "exit=N" it
//                       exits with N, for "signal=N" it raises N, for "deaf"
//                       it ignores SIGTERM and SIGHUP and runs until killed
//                       (whatever happens to its input); otherwise it
//                       reads descriptor 0 ("read N" per read) until SIGTERM
//                       ("SIGTERM", exit 0) or the end of the input ("eof").

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t terminated = 0;

void onTerm(int)
{
    terminated = 1;
}

std::string directory()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string exe(path, size_t(n));
    return exe.substr(0, exe.rfind('/'));
}

std::string readAll(const std::string& path, bool& found)
{
    std::ifstream in(path);
    found = bool(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string openDescriptors()
{
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return "fds ?";
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        int fd = std::atoi(entry->d_name);
        if (fd != dirfd(dir))
            fds.push_back(fd);
    }
    closedir(dir);
    std::string line = "fds";
    for (int fd : fds)
        line += " " + std::to_string(fd);
    return line;
}

class Record {
public:
    explicit Record(const std::string& path) : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
    // One write per line, so that a reader never sees half of one.
    void line(const std::string& text)
    {
        std::string out = text + "\n";
        if (write(fd_, out.data(), out.size()) < 0)
            _exit(3);
    }

private:
    int fd_;
};

int instances(const std::string& dir)
{
    bool found = false;
    std::string delay = readAll(dir + "/t38.delay", found);
    if (found) {
        long ms = std::atol(delay.c_str());
        timespec pause{ms / 1000, (ms % 1000) * 1000000};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    std::string text = readAll(dir + "/t38.instances", found);
    if (!text.empty() && write(1, text.data(), text.size()) < 0)
        return 1;
    return 0;
}

int child(const std::string& dir, int argc, char** argv)
{
    // Taken before the record's own descriptor exists.
    std::string fds = openDescriptors();
    struct stat input;
    bool socketInput = fstat(0, &input) == 0 && S_ISSOCK(input.st_mode);

    Record record(dir + "/t38." + std::to_string(getpid()) + ".record");
    for (int i = 0; i < argc; ++i)
        record.line("argv[" + std::to_string(i) + "]=" + argv[i]);
    record.line(fds);
    if (socketInput)
        record.line("stdin socket");

    // SIGTERM is let through only while waiting for input, so that one sent
    // at any other moment is still seen.
    struct sigaction action {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigset_t term, waiting;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &waiting);
    sigdelset(&waiting, SIGTERM);

    for (int i = 4; i < argc; ++i) {
        if (std::strncmp(argv[i], "exit=", 5) == 0)
            return std::atoi(argv[i] + 5);
        if (std::strcmp(argv[i], "deaf") == 0) {
            signal(SIGTERM, SIG_IGN);
            signal(SIGHUP, SIG_IGN);
            record.line("deaf");
            for (;;)
                pause();
        }
        if (std::strncmp(argv[i], "signal=", 7) == 0) {
            signal(std::atoi(argv[i] + 7), SIG_DFL);
            raise(std::atoi(argv[i] + 7));
        }
    }
    char buffer[4096];
    for (;;) {
        pollfd wait{0, POLLIN, 0};
        int ready = ppoll(&wait, 1, nullptr, &waiting);
        if (terminated) {
            record.line("SIGTERM");
            return 0;
        }
        if (ready < 0)
            continue;
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n > 0) {
            record.line("read " + std::to_string(n));
        } else if (n == 0) {
            record.line("eof");
            return 0;
        } else if (errno != EINTR && errno != EAGAIN) {
            record.line(std::string("read error ") + std::strerror(errno));
            return 2;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = directory();
    if (argc == 2 && std::strcmp(argv[1], "--num-of-instances") == 0)
        return instances(dir);
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0)
        return child(dir, argc, argv);
    return 4;
}
