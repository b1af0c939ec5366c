/*
 * Buffers the standard streams' output in a put area and hands it on at each sync(): the syslog
 * buffers split it at line feeds into records sent through syslog() or queued on syslogManager and
 * sent together, while the file buffer stamps each line and writes it into the file of the current
 * hour. LogStreamBuf holds the shared area, and its overflow() calls the derived sync() before
 * storing the character.
 */
#include "framework/diag/log_streams.h"

#include "framework/clock.h"
#include "framework/diag/syslog.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Records are passed as data, never as a format: a "%" in a log line reaches
// the logger as written.
void systemSend(int priority, const char* record)
{
    ::syslog(priority, "%s", record);
}

void managedSend(int priority, const char* record)
{
    syslogManager.syslog(priority, "%s", record);
}

char* findLineEnd(char* from, char* end)
{
    // Null when the range holds no line feed; memchr bounds the search, so the text need not be
    // zero-terminated.
    return static_cast<char*>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
}

} // namespace

// ---- LogStreamBuf ----------------------------------------------------------------

LogStreamBuf::LogStreamBuf(unsigned size, unsigned reserve)
    : mReserve(reserve), mOwned(new char[size])
{
    setbuf(mOwned.get(), size);
}

std::streambuf* LogStreamBuf::setbuf(char* buffer, std::streamsize size)
{
    if (!buffer || size < 2)
        return this;
    // Gives the derived buffer its pending text before the put area moves.
    sync();
    if (buffer != mOwned.get())
        mOwned.reset();
    // The reserve stays outside the put area: size 16 with reserve 1 leaves 15 writable bytes and
    // one for the zero.
    setp(buffer, buffer + size - mReserve);
    return this;
}

LogStreamBuf::int_type LogStreamBuf::overflow(int_type ch)
{
    sync();
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return 0;
    // sync() kept the full area, so the character is refused.
    if (pptr() == epptr())
        return traits_type::eof();
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

// ---- SysLogStreamBuf -------------------------------------------------------------

SysLogStreamBuf::SysLogStreamBuf(int facility, int severity)
    : SysLogStreamBuf(facility, severity, SysLogManager::recordSize)
{
}

// Example: facility 3 and severity 7 give priority 31.
SysLogStreamBuf::SysLogStreamBuf(int facility, int severity, unsigned size)
    : LogStreamBuf(size, 1), mPriority(facility * 8 + severity)
{
}

SysLogStreamBuf::~SysLogStreamBuf()
{
    SysLogStreamBuf::sync();
}

int SysLogStreamBuf::sync()
{
    sendLines(&systemSend);
    return 0;
}

void SysLogStreamBuf::sendLines(void (*send)(int priority, const char* record))
{
    char* const begin = pbase();
    char* const end = pptr();
    if (!begin || begin == end)
        return;
    *end = '\0'; // the byte kept free at the end of the put area

    char* newline = findLineEnd(begin, end);
    if (!newline) {
        // A partial line waits for its end unless the buffer cannot take more.
        if (end != epptr())
            return;
        // A full buffer with no line feed is sent as one record, cutting the line.
        send(mPriority, begin);
    } else {
        char* line = begin;
        for (; newline; newline = findLineEnd(line, end)) {
            *newline = '\0';
            send(mPriority, line);
            line = newline + 1;
        }
        if (line != end)
            send(mPriority, line);
    }
    setp(begin, epptr());
}

// ---- ManagedSysLogStreamBuf ------------------------------------------------------

ManagedSysLogStreamBuf::ManagedSysLogStreamBuf(int facility, int severity)
    : SysLogStreamBuf(facility, severity, SysLogManager::batchSize)
{
}

ManagedSysLogStreamBuf::~ManagedSysLogStreamBuf()
{
    ManagedSysLogStreamBuf::sync();
}

int ManagedSysLogStreamBuf::sync()
{
    sendLines(&managedSend);
    // Records queued by managedSend leave together only here, after the whole flush has been
    // split.
    syslogManager.sendmsg();
    return 0;
}

// ---- LogFileStreamBuf ------------------------------------------------------------

namespace {

// The time of day of the loop clock as local time.
Mux::timeval localNow(tm& local)
{
    Mux::timeval now;
    Mux::mux_gettimeofday(now);
    const time_t seconds = now.tv_sec;
    if (!localtime_r(&seconds, &local))
        std::memset(&local, 0, sizeof local);
    return now;
}

} // namespace

// 16 bytes and no reserve: output is written out in small pieces, each flush stamping only the
// line starts it contains.
LogFileStreamBuf::LogFileStreamBuf(const std::string& directory)
    : LogStreamBuf(16, 0), mFile(new std::filebuf), mDirectory(directory)
{
    NewFile();
}

LogFileStreamBuf::~LogFileStreamBuf()
{
    LogFileStreamBuf::sync();
}

void LogFileStreamBuf::NewFile()
{
    mFile->close();
    tm local;
    localNow(local);
    mHour = local.tm_hour;
    open(local);
}

void LogFileStreamBuf::open(const tm& local)
{
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y_%m_%d-%H", &local);
    const std::string path = mDirectory + "/" + stamp + ".log";
    // trunc: opening the file of an hour that already has one empties it.
    mFile->open(path, std::ios::out | std::ios::trunc);
}

void LogFileStreamBuf::write(const char* text, std::streamsize length)
{
    // A file that could not be opened swallows its lines.
    if (mFile->is_open())
        mFile->sputn(text, length);
}

int LogFileStreamBuf::sync()
{
    char* const begin = pbase();
    char* const end = pptr();
    if (!begin)
        return 0;
    char* from = begin;

    // The rest of a line begun by an earlier flush carries no prefix.
    if (mMidLine) {
        char* newline = findLineEnd(from, end);
        if (!newline) {
            // Still no line end: all of it continues the open line, and mMidLine stays set.
            write(from, end - from);
            setp(begin, epptr());
            return 0;
        }
        write(from, newline + 1 - from);
        from = newline + 1;
        mMidLine = false;
    }

    tm local;
    const Mux::timeval now = localNow(local);
    // Checked after finishing the open line, so a line begun before the hour changes ends in the
    // file where it began.
    if (local.tm_hour != mHour) {
        mHour = local.tm_hour;
        mFile->close();
        open(local);
    }

    char prefix[32];
    // Minutes, seconds and microseconds of at least five digits: 5 min, 7 s, 42 us give
    // "05:07:00042: ". One stamp serves every line of this flush.
    const int prefixLength = std::snprintf(prefix, sizeof prefix, "%02d:%02d:%05ld: ", local.tm_min,
                                           local.tm_sec, static_cast<long>(now.tv_usec));
    while (from != end) {
        write(prefix, prefixLength);
        char* newline = findLineEnd(from, end);
        char* next = newline ? newline + 1 : end;
        write(from, next - from);
        // Text without a line end leaves the line open; the next flush continues it without a
        // prefix.
        mMidLine = !newline;
        from = next;
    }
    setp(begin, epptr());
    mFile->pubsync();
    return 0;
}
