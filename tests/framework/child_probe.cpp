// A program for the child-start tests. It writes what it got from its parent,
// one line each:
//
//   fds 0 1 2          its open descriptors
//   blocked <hex>      its signal mask (SigBlk of /proc/self/status)
//   ignored <hex>      the signals it ignores (SigIgn)
//   caught <hex>       the signals it has handlers for (SigCgt)
//   pdeathsig <n>      the signal it gets when its parent ends (0: none)
//
// then ends with "report", or runs until a signal ends it with "sleep".

#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    std::string fds = "fds";
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir))
                continue;
            fds += " " + std::string(entry->d_name);
        }
        closedir(dir);
    }
    std::printf("%s\n", fds.c_str());
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        const char* fields[][2] = {{"SigBlk:", "blocked"}, {"SigIgn:", "ignored"}, {"SigCgt:", "caught"}};
        for (auto& field : fields)
            if (line.compare(0, std::strlen(field[0]), field[0]) == 0)
                std::printf("%s %s\n", field[1], line.substr(line.find_first_not_of(" \t", 7)).c_str());
    }
    int signal = 0;
    prctl(PR_GET_PDEATHSIG, &signal);
    std::printf("pdeathsig %d\n", signal);
    std::fflush(stdout);
    if (argc > 1 && std::strcmp(argv[1], "sleep") == 0)
        for (;;)
            pause();
    return 0;
}
