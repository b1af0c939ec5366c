#include "framework/diag/daemon.h"

#include "framework/diag/log_streams.h"
#include "framework/diag/syslog.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace Daemon {

namespace {

const int daemonFacility = 3;

// The logger keeps no copy it would free at exit; the identity lives as long
// as the process, as the records that carry it may be written until the end.
char identity[80];

} // namespace

Sentry::Sentry(const Params& params) : mMode(params.mode)
{
    if (::daemon(params.nochdir ? 1 : 0, 0) != 0) {
        std::cerr << "daemon() fail!" << std::endl;
        std::exit(2);
    }

    if (mMode == SysLogMode) {
        std::strncpy(identity, params.name.c_str(), sizeof identity - 1);
        syslogManager.openlog(identity, LOG_NDELAY, 0);
        // Never freed: the streams may write until the very end of the process.
        std::cout.rdbuf(new ManagedSysLogStreamBuf(daemonFacility, LOG_NOTICE));
        std::cerr.rdbuf(new ManagedSysLogStreamBuf(daemonFacility, LOG_ERR));
        std::clog.rdbuf(new ManagedSysLogStreamBuf(daemonFacility, LOG_DEBUG));
        std::cin.tie(&std::cout);
        // Raw writes of the process and of its children reach the logger too.
        if (syslogManager.fd() > 0) {
            ::dup2(syslogManager.fd(), STDOUT_FILENO);
            ::dup2(syslogManager.fd(), STDERR_FILENO);
        }
    } else if (mMode == LogFileMode) {
        mLogFile = new LogFileStreamBuf(params.name);
        mPrevious[0] = std::cout.rdbuf(mLogFile);
        mPrevious[1] = std::cerr.rdbuf(mLogFile);
        mPrevious[2] = std::clog.rdbuf(mLogFile);
    }
}

Sentry::~Sentry()
{
    if (mMode != LogFileMode)
        return;
    // Back to the buffers from before, so that a late line finds a live one.
    std::cout.rdbuf(mPrevious[0]);
    std::cerr.rdbuf(mPrevious[1]);
    std::clog.rdbuf(mPrevious[2]);
    delete mLogFile;
}

void Init(const Params& params)
{
    static Sentry sentry(params);
}

} // namespace Daemon
