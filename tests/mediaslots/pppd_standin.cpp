// Stands in for the PPP daemon in the modem slot tests. It writes its
// arguments and its open descriptors to the file named by PPPD_STANDIN_LOG,
// one per line ("arg <text>", "fd <number>"), then does what
// PPPD_STANDIN_MODE says: "exit <code>", "signal <number>", "ignorehup" (runs
// on, deaf to SIGHUP), "deaf" (deaf to SIGHUP and SIGTERM too), "run" (runs
// until a signal ends it) or "detach" (as pppd: unless its command line holds
// "nodetach" it forks, the parent exits with 0 and the child runs on in a
// session of its own; either way the runner adds "foreground <pid>" or
// "detached <pid>" to the log).

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const char* mode = std::getenv("PPPD_STANDIN_MODE");
    if (!mode)
        mode = "exit 0";
    // Deaf before "end" is logged: the tests take that line for ready, and a
    // SIGHUP that came earlier would end a runner meant to ignore it.
    if (std::strcmp(mode, "ignorehup") == 0 || std::strcmp(mode, "deaf") == 0)
        ::signal(SIGHUP, SIG_IGN);
    if (std::strcmp(mode, "deaf") == 0)
        ::signal(SIGTERM, SIG_IGN);
    if (const char* logPath = std::getenv("PPPD_STANDIN_LOG")) {
        if (FILE* log = std::fopen(logPath, "w")) {
            for (int i = 0; i < argc; ++i)
                std::fprintf(log, "arg %s\n", argv[i]);
            if (DIR* fds = ::opendir("/proc/self/fd")) {
                int own = ::dirfd(fds);
                while (dirent* entry = ::readdir(fds)) {
                    if (entry->d_name[0] == '.')
                        continue;
                    int fd = std::atoi(entry->d_name);
                    if (fd != own && fd != ::fileno(log))
                        std::fprintf(log, "fd %d\n", fd);
                }
                ::closedir(fds);
            }
            std::fprintf(log, "end\n");
            std::fclose(log);
        }
    }
    if (std::strncmp(mode, "exit ", 5) == 0)
        return std::atoi(mode + 5);
    if (std::strncmp(mode, "signal ", 7) == 0) {
        int number = std::atoi(mode + 7);
        ::signal(number, SIG_DFL);
        ::raise(number);
        return 99;
    }
    if (std::strcmp(mode, "detach") == 0) {
        bool foreground = false;
        for (int i = 1; i < argc; ++i)
            foreground = foreground || std::strcmp(argv[i], "nodetach") == 0;
        if (!foreground) {
            pid_t pid = ::fork();
            if (pid != 0)
                return pid < 0 ? 1 : 0;
            ::setsid();
            // Should a test fail before it kills the detached runner.
            ::alarm(60);
        }
        if (const char* logPath = std::getenv("PPPD_STANDIN_LOG"))
            if (FILE* log = std::fopen(logPath, "a")) {
                std::fprintf(log, "%s %d\n", foreground ? "foreground" : "detached", int(::getpid()));
                std::fclose(log);
            }
    }
    for (;;)
        ::pause();
}
