#ifndef KELVORD_FRAMEWORK_DIAG_LOG_STREAMS_H
#define KELVORD_FRAMEWORK_DIAG_LOG_STREAMS_H

#include <fstream>
#include <memory>
#include <streambuf>
#include <string>

// Stream buffers that the daemon start puts under std::cout, std::cerr and
// std::clog, so that the system's log lines, written with the standard
// streams everywhere, reach the system logger or hourly log files.

// The put area that the log buffers share: owned when they made it, with
// `reserve` bytes at its end kept free (one for a record's terminating zero).
// overflow() flushes through sync() and then takes the character.
class LogStreamBuf : public std::streambuf {
protected:
    LogStreamBuf(unsigned size, unsigned reserve);

    // Uses `buffer` as the put area; sizes below 2 are ignored. A buffer given
    // here stays the caller's: only the buffer made by the constructor is freed.
    std::streambuf* setbuf(char* buffer, std::streamsize size) override;
    int_type overflow(int_type ch) override;

private:
    unsigned mReserve;
    std::unique_ptr<char[]> mOwned;
};

// Turns every output line into one system-log record of a fixed priority,
// through the system library's syslog(). A flush sends the complete lines
// pending and then the rest as a record of its own when it is not empty; text
// without any line feed is kept until one arrives or the buffer is full.
class SysLogStreamBuf : public LogStreamBuf {
public:
    // `facility` is the syslog facility number (3 for daemons), `severity` the
    // level (3 error, 5 notice, 7 debug): the priority is facility * 8 + severity.
    SysLogStreamBuf(int facility, int severity);
    ~SysLogStreamBuf() override;

    int priority() const { return mPriority; }

protected:
    SysLogStreamBuf(int facility, int severity, unsigned size);

    int sync() override;

    // Splits the pending text into records and hands each to `send`.
    void sendLines(void (*send)(int priority, const char* record));

private:
    int mPriority;
};

// The same through the process's own logger client: the records of one flush
// leave in one datagram.
class ManagedSysLogStreamBuf : public SysLogStreamBuf {
public:
    ManagedSysLogStreamBuf(int facility, int severity);
    ~ManagedSysLogStreamBuf() override;

protected:
    int sync() override;
};

// Writes into one file per hour, "<directory>/%Y_%m_%d-%H.log", each line
// prefixed with the minutes, seconds and microseconds of its flush.
class LogFileStreamBuf : public LogStreamBuf {
public:
    explicit LogFileStreamBuf(const std::string& directory);
    ~LogFileStreamBuf() override;

    // Closes the current file and opens the file of the current hour.
    void NewFile();

protected:
    int sync() override;

private:
    void open(const struct tm& local);
    void write(const char* text, std::streamsize length);

    std::unique_ptr<std::filebuf> mFile;
    std::string mDirectory;
    int mHour = -1;
    bool mMidLine = false;
};

#endif
