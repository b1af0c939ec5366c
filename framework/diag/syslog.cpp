#include "framework/diag/syslog.h"

#include "framework/clock.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <type_traits>

SysLogManager syslogManager;

// The standard streams flush after the static objects are gone; records they
// send then must find the manager intact.
static_assert(std::is_trivially_destructible<SysLogManager>::value,
              "the logger client must outlive the standard streams");

namespace {

const char defaultIdent[] = "syslog-qv";

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Appends to a fixed buffer, cutting what does not fit: `used` never passes
// `size` - 1, so one byte always stays for the terminating zero.
class Cursor {
public:
    Cursor(char* buffer, unsigned size) : mBuffer(buffer), mSize(size) { mBuffer[0] = '\0'; }

    void print(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list arguments;
        va_start(arguments, format);
        vprint(format, arguments);
        va_end(arguments);
    }

    void vprint(const char* format, va_list arguments)
    {
        const unsigned room = mSize - mUsed;
        const int wanted = std::vsnprintf(mBuffer + mUsed, room, format, arguments);
        if (wanted > 0)
            mUsed += static_cast<unsigned>(wanted) < room ? static_cast<unsigned>(wanted) : room - 1;
    }

    void append(const char* text) { print("%s", text); }

    unsigned used() const { return mUsed; }

private:
    char* mBuffer;
    unsigned mSize;
    unsigned mUsed = 0;
};

} // namespace

SysLogManager::SysLogManager()
    : mSocketType(SOCK_DGRAM),
      mSocket(-1),
      mConnected(false),
      mOptions(0),
      mDefaultFacility(LOG_USER),
      mPriorityMask(0xFF),
      mAddress(),
      mBatchLength(0),
      mRecordCount(0),
      mDropped(0),
      mNoticeLength(0)
{
    std::strcpy(mIdent, defaultIdent);
    mAddress.sun_family = AF_UNIX;
}

void SysLogManager::openlog(const char* ident, int options, int facility)
{
    openlog_internal(ident, options, facility);
}

void SysLogManager::closelog()
{
    closelog_internal();
    std::strcpy(mIdent, defaultIdent);
    mSocketType = SOCK_DGRAM;
    mBatchLength = 0;
    mRecordCount = 0;
}

void SysLogManager::syslog(int priority, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    syslog_internal(priority, format, arguments);
    va_end(arguments);
}

void SysLogManager::openlog_internal(const char* ident, int options, int facility)
{
    if (ident) {
        std::strncpy(mIdent, ident, identSize - 1);
        mIdent[identSize - 1] = '\0';
    }
    mOptions = options;
    if (facility != 0 && (facility & ~LOG_FACMASK) == 0)
        mDefaultFacility = facility;

    // A logger that listens on a stream socket refuses a datagram connect with
    // EPROTOTYPE: then the other type is tried once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (mSocket == -1) {
            const std::string path = Platform::path("/dev/log");
            if (path.size() >= sizeof(mAddress.sun_path))
                return;
            std::memset(mAddress.sun_path, 0, sizeof(mAddress.sun_path));
            std::memcpy(mAddress.sun_path, path.c_str(), path.size());
            if (!(mOptions & LOG_NDELAY))
                return;
            // Never blocking: a logger that reads slowly or not at all must
            // not stop the loop. What it does not take is dropped and counted.
            mSocket = ::socket(AF_UNIX, mSocketType | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (mSocket == -1)
                return;
        }
        if (mConnected)
            return;
        if (::connect(mSocket, reinterpret_cast<const sockaddr*>(&mAddress), sizeof(mAddress)) == 0) {
            mConnected = true;
            return;
        }
        const int error = errno;
        ::close(mSocket);
        mSocket = -1;
        if (error != EPROTOTYPE)
            return;
        mSocketType = mSocketType == SOCK_DGRAM ? SOCK_STREAM : SOCK_DGRAM;
    }
}

void SysLogManager::closelog_internal()
{
    if (mSocket != -1)
        ::close(mSocket);
    mSocket = -1;
    mConnected = false;
}

void SysLogManager::syslog_internal(int priority, const char* format, va_list arguments)
{
    if (!(mPriorityMask & LOG_MASK(LOG_PRI(priority))))
        return;
    if ((priority & LOG_FACMASK) == 0)
        priority |= mDefaultFacility;

    unsigned identStart = 0;
    unsigned length = buildRecord(mRecord, recordSize, priority, identStart, format, arguments);

    if (mOptions & LOG_PERROR) {
        iovec parts[2] = {{mRecord + identStart, length - identStart},
                          {const_cast<char*>("\n"), 1}};
        const bool endsWithLine = length > identStart && mRecord[length - 1] == '\n';
        ssize_t ignored = ::writev(STDERR_FILENO, parts, endsWithLine ? 1 : 2);
        (void)ignored;
    }

    if (!mConnected)
        openlog_internal(nullptr, mOptions | LOG_NDELAY, 0);

    // The zero byte is part of the record: the logger takes it as the end.
    ++length;

    if (mConnected && sendmsg_internal(mRecord, length) >= 0)
        return;
    if (mConnected) {
        // The logger may have been restarted: a new connection reaches it.
        closelog_internal();
        openlog_internal(nullptr, mOptions | LOG_NDELAY, 0);
        if (mConnected && sendmsg_internal(mRecord, length) >= 0)
            return;
    }
    closelog_internal();
    if (mOptions & LOG_CONS)
        writeToConsole(mRecord + identStart, length - 1 - identStart);
}

unsigned SysLogManager::buildRecord(char* buffer, unsigned size, int priority, unsigned& identStart,
                                    const char* format, va_list arguments) const
{
    Cursor record(buffer, size);
    record.print("<%d>", priority);
    // The time of day of the loop clock, so that tests can set it.
    const time_t now = Mux::seconds();
    tm local;
    char stamp[64];
    if (localtime_r(&now, &local) && std::strftime(stamp, sizeof stamp, "%h %e %T ", &local) > 0)
        record.append(stamp);
    identStart = record.used();
    if (mIdent[0] != '\0')
        record.append(mIdent);
    if (mOptions & LOG_PID)
        record.print("[%d]", static_cast<int>(::getpid()));
    if (mIdent[0] != '\0')
        record.append(": ");
    record.vprint(format, arguments);
    return record.used();
}

void SysLogManager::buildNotice(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    unsigned identStart = 0;
    mNoticeLength = buildRecord(mNotice, noticeSize, mDefaultFacility | LOG_WARNING, identStart, format, arguments) + 1;
    va_end(arguments);
}

void SysLogManager::writeToConsole(const char* text, unsigned length)
{
    const std::string console = Platform::path("/dev/console");
    const int fd = ::open(console.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd == -1)
        return;
    iovec parts[2] = {{const_cast<char*>(text), length}, {const_cast<char*>("\r\n"), 2}};
    ssize_t ignored = ::writev(fd, parts, 2);
    (void)ignored;
    ::close(fd);
}

int SysLogManager::sendmsg_internal(const void* record, unsigned length)
{
    if (length == 0)
        return 0;
    if (mBatchLength + length > batchSize || mRecordCount == maxRecords) {
        // A logger that does not take the batch has cost it (counted); the
        // record goes on into the emptied batch.
        if (sendmsg() < 0 && !wouldBlock(errno))
            return -1;
    }
    std::memcpy(mBatch + mBatchLength, record, length);
    mRecords[mRecordCount].iov_base = mBatch + mBatchLength;
    mRecords[mRecordCount].iov_len = length;
    mBatchLength += length;
    ++mRecordCount;
    if (mBatchLength > batchThreshold || mRecordCount == maxRecords) {
        if (sendmsg() < 0 && !wouldBlock(errno))
            return -1;
    }
    return 0;
}

int SysLogManager::sendBatch()
{
    // The socket is connected, so the message names no address: a stream
    // socket (the EPROTOTYPE fallback) would refuse one with EISCONN.
    msghdr message{};
    message.msg_iov = mRecords;
    message.msg_iovlen = mRecordCount;
    int result;
    do
        result = static_cast<int>(::sendmsg(mSocket, &message, MSG_NOSIGNAL));
    while (result < 0 && errno == EINTR);
    return result;
}

int SysLogManager::sendmsg()
{
    if (mRecordCount == 0)
        return 0;
    int result = 0;
    if (mSocket != -1) {
        // The line on what was lost goes first, as soon as the logger takes
        // records again.
        if (mDropped > 0 && mConnected) {
            buildNotice("%u log records dropped: the system logger did not take them", mDropped);
            if (::send(mSocket, mNotice, mNoticeLength, MSG_NOSIGNAL) >= 0)
                mDropped = 0;
        }
        result = sendBatch();
        if (result < 0 && !wouldBlock(errno) && mConnected) {
            // A restarted logger leaves this socket connected to nothing; the
            // batch goes to a fresh connection rather than being lost for good.
            closelog_internal();
            openlog_internal(nullptr, mOptions | LOG_NDELAY, 0);
            if (mConnected)
                result = sendBatch();
        }
    }
    const int error = errno;
    if (result < 0 && wouldBlock(error))
        mDropped += mRecordCount;
    mBatchLength = 0;
    mRecordCount = 0;
    errno = error;
    return result;
}
