#ifndef KELVORD_FRAMEWORK_DIAG_SYSLOG_H
#define KELVORD_FRAMEWORK_DIAG_SYSLOG_H

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <syslog.h>

#include <cstdarg>

// The process's own client of the system logger at "/dev/log" (under the path
// root). It builds the records as the system library's syslog() does, "<pri>"
// then the time as "%h %e %T ", the ident, ": " and the text, ended by a zero
// byte, but takes the time from the loop clock and can batch records: the
// records handed over between two sendmsg() calls leave in one datagram, so a
// flush of many log lines costs one system call.
//
// No retry timer exists: a missing logger loses records, and every new record
// tries to connect again.
//
// The socket never blocks: a logger that reads slowly or not at all must not
// freeze the process, during start-up as in the loop. A batch the logger does
// not take (EAGAIN) is dropped and its records counted; the first batch sent
// after that is preceded by one record "<N> log records dropped: the system
// logger did not take them".
class SysLogManager {
public:
    static constexpr unsigned recordSize = 1024;
    static constexpr unsigned batchSize = 16384;
    // A batch is sent as soon as it holds more than this many bytes...
    static constexpr unsigned batchThreshold = 12288;
    // ...or this many records.
    static constexpr unsigned maxRecords = 256;
    // Longer idents are cut.
    static constexpr unsigned identSize = 256;

    SysLogManager();
    SysLogManager(const SysLogManager&) = delete;
    SysLogManager& operator=(const SysLogManager&) = delete;

    // `options` are the LOG_PID, LOG_CONS, LOG_NDELAY and LOG_PERROR bits of
    // <syslog.h>; a null ident keeps the current one; facility 0 keeps the
    // default one (LOG_USER).
    void openlog(const char* ident, int options, int facility);
    void closelog();
    // Builds one record and hands it to the batch.
    void syslog(int priority, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Sends the batch as one datagram and empties it; 0 when there was nothing
    // to send, otherwise the result of the system call.
    int sendmsg();
    // The logger socket, -1 when none.
    int fd() const { return mSocket; }
    bool connected() const { return mConnected; }
    // Records dropped because the logger did not take them, not yet reported.
    unsigned dropped() const { return mDropped; }

private:
    void openlog_internal(const char* ident, int options, int facility);
    void closelog_internal();
    void syslog_internal(int priority, const char* format, va_list arguments);
    int sendmsg_internal(const void* record, unsigned length);
    int sendBatch();
    void writeToConsole(const char* text, unsigned length);
    // "<pri>time ident: text" into `buffer`, cut at its size; `identStart`
    // gets where the ident begins. The length, without the zero byte.
    unsigned buildRecord(char* buffer, unsigned size, int priority, unsigned& identStart, const char* format,
                         va_list arguments) const;
    void buildNotice(const char* format, ...) __attribute__((format(printf, 2, 3)));

    static constexpr unsigned noticeSize = 512;

    int mSocketType;
    int mSocket;
    bool mConnected;
    int mOptions;
    // A fixed array rather than a string: records may still be written while
    // static objects are destroyed at exit (the standard streams flush last),
    // so the manager has nothing that its destruction would free.
    char mIdent[identSize];
    int mDefaultFacility;
    int mPriorityMask;
    sockaddr_un mAddress;
    char mRecord[recordSize];
    char mBatch[batchSize];
    unsigned mBatchLength;
    iovec mRecords[maxRecords];
    unsigned mRecordCount;
    unsigned mDropped;
    char mNotice[noticeSize];
    unsigned mNoticeLength;
};

// Connected by the daemon start; reconnected by any later record.
extern SysLogManager syslogManager;

#endif
