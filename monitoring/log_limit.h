#ifndef KELVORD_MONITORING_LOG_LIMIT_H
#define KELVORD_MONITORING_LOG_LIMIT_H

#include "core/traces.h"

#include <iostream>
#include <ostream>
#include <sstream>
#include <string>

namespace Monitoring {

// The log lines of the status holder follow what the controller sends and
// what the board's files hold: a controller that floods display commands onto
// a full disk must not flood the log and stall the loop with it. Every line of
// the holder asks here first; at most `linesPerSecond` lines pass in each
// second of loop time, and the first line of a later second is preceded by
// the count of those that were dropped.
class LogLimit {
public:
    static constexpr unsigned linesPerSecond = 20;

    // The stream to write the next line to, or null when the line is to be
    // dropped. A line that is let through must be written whole.
    static std::ostream* line(std::ostream& out);

    // Starts afresh (tests).
    static void reset();
};

// Writes one line of `parts` and an end of line to `out`, through the limit.
template <class... Parts>
void logLine(std::ostream& out, const Parts&... parts)
{
    if (std::ostream* line = LogLimit::line(out))
        (*line << ... << parts) << std::endl;
}

// The same on the log stream, only while the monitoring trace is on.
template <class... Parts>
void traceLine(const Parts&... parts)
{
    if (traces.monitoring.internal)
        logLine(std::clog, parts...);
}

// A value the controller sent, as text for a log line. The one place where
// peer values are printed, with the secret fields masked; a value that cannot
// be printed leaves what was written of it.
template <class Value>
std::string peerValueText(const Value& value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace Monitoring

#endif
