#ifndef KELVORD_FRAMEWORK_DIAG_DAEMON_H
#define KELVORD_FRAMEWORK_DIAG_DAEMON_H

#include <streambuf>
#include <string>

// Daemon start: detaches the process and routes std::cout (notices),
// std::cerr (errors) and std::clog (diagnostics) to the system logger, one
// record per line, or to hourly log files.
//
//     Daemon::Params params;
//     params.name = "kvd-" + tag;
//     Daemon::Init(params);   // once, when the daemon option is given
namespace Daemon {

enum Mode { SysLogMode = 0, LogFileMode = 1 };

struct Params {
    // SysLogMode, LogFileMode; any other value detaches without redirecting.
    int mode = SysLogMode;
    // False changes the working directory to "/".
    bool nochdir = false;
    // The system-log identity in SysLogMode, the log directory in LogFileMode.
    std::string name = "unknown";
};

// Lives from the daemon start to the end of the process.
class Sentry {
public:
    explicit Sentry(const Params& params);
    ~Sentry();
    Sentry(const Sentry&) = delete;
    Sentry& operator=(const Sentry&) = delete;

private:
    int mMode;
    std::streambuf* mLogFile = nullptr;
    std::streambuf* mPrevious[3] = {};
};

// The first call detaches the process ("daemon() fail!" and exit status 2 when
// that fails) and redirects the streams; later calls do nothing.
void Init(const Params& params);

} // namespace Daemon

#endif
