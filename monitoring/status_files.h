#ifndef KELVORD_MONITORING_STATUS_FILES_H
#define KELVORD_MONITORING_STATUS_FILES_H

#include "core/traces.h"
#include "framework/log_rate_limit.h"

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

// The file-system steps shared by the status holder's parts. Every path is a
// system path, used under the path root.
namespace Monitoring {

// Directories are readable by every program of the board that reads the
// status files and writable by the daemon only.
constexpr mode_t directoryMode = 0755;

void writeText(std::FILE* file, const std::string& text);

// Whether the directory can be opened.
bool directoryOpens(const std::string& path);

// Removes each entry directly under `directory` whose name `select` accepts
// ("." and ".." are never offered): files and links go, a directory only
// when it is empty; failures are ignored. False when the directory cannot be
// opened.
bool removeEntries(const std::string& directory, const std::function<bool(const std::string&)>& select);

// One line of `parts` on `out`, when the source's limit lets it pass: the
// lines follow what the controller sends and what the board's files hold,
// and a flood of them must not stall the loop.
template <class... Parts>
void logLine(LogRateLimit& limit, std::ostream& out, const Parts&... parts)
{
    if (limit.pass())
        (out << ... << parts) << limit.held() << std::endl;
}

// The same on the log stream, only while the monitoring trace is on.
template <class... Parts>
void traceLine(LogRateLimit& limit, const Parts&... parts)
{
    if (traces.monitoring.internal)
        logLine(limit, std::clog, parts...);
}

} // namespace Monitoring

#endif
