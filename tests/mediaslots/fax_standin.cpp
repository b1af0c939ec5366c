// Stands in for the board's fax programs in the modem slot tests, the sender
// ("fax -m <id> <args>...") and the receiver ("fax -m <id> receive <file>").
// Each run appends its arguments to the file named by FAX_STANDIN_LOG, one
// line "arg <text>" each, then "end".
//
// The sender then does what FAX_STANDIN_MODE says: "pages <n>" (exits with
// the page count as its exit code, as the board's sender does) or
// "signal <n>" (dies by that signal). The receiver writes its fax file and
// runs until it is hung up; with FAX_STANDIN_MODE "ignorehup" it is deaf to
// SIGHUP and runs until killed.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const char* mode = std::getenv("FAX_STANDIN_MODE");
    if (!mode)
        mode = "pages 0";
    // The receiver's file and its deafness come before "end" is logged: the
    // tests take that line for ready.
    bool receiver = argc == 5 && std::strcmp(argv[3], "receive") == 0;
    if (receiver) {
        if (FILE* fax = std::fopen(argv[4], "w"))
            std::fclose(fax);
        if (std::strcmp(mode, "ignorehup") == 0)
            ::signal(SIGHUP, SIG_IGN);
    }
    if (const char* logPath = std::getenv("FAX_STANDIN_LOG")) {
        if (FILE* log = std::fopen(logPath, "a")) {
            for (int i = 0; i < argc; ++i)
                std::fprintf(log, "arg %s\n", argv[i]);
            std::fprintf(log, "end\n");
            std::fclose(log);
        }
    }
    if (receiver)
        for (;;)
            ::pause();
    if (std::strncmp(mode, "signal ", 7) == 0) {
        int number = std::atoi(mode + 7);
        ::signal(number, SIG_DFL);
        ::raise(number);
        return 99;
    }
    if (std::strncmp(mode, "pages ", 6) == 0)
        return std::atoi(mode + 6);
    return 1;
}
