#ifndef KELVORD_BOARD_SIM_DEVICE_H
#define KELVORD_BOARD_SIM_DEVICE_H

#include "board/request.h"

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The common part of every simulated board device.
//
// A device is opened through the seam (board/device.h); each open makes a
// local SOCK_SEQPACKET socket pair: the gateway gets one end as its
// descriptor, the device keeps the other in an OpenFile. What the device
// reports (an event record, a received frame) it sends into its end, so the
// gateway's poll sees real POLLIN and its read returns one record at a time;
// what the gateway writes (a frame) queues in the pair until the device takes
// it, so a device that does not take its frames pushes back with real EAGAIN
// and a missing POLLOUT. Requests reach the device through the seam, which
// finds the open file by the socket's identity (its inode, shared by every
// duplicate of the descriptor).
//
// Each device keeps the state its callers rely on, checks every request
// against its table of known requests (number, argument form, record size),
// logs each one with its result, and can be told to fail: absent at open,
// one request failing with a chosen errno, reads and writes failing.
namespace Board::Sim {

class Device;
class SimulatedBoard;

// How a request's argument is passed.
enum class Argument { None, Record, Value };

// One request a simulated driver knows.
struct RequestInfo {
    RequestNumber number;
    const char* name;
    Argument argument;
    // The argument's fields, for the log's text: "output:u32 input:u32" for a
    // record (types u8 u16 u32 i8 i32 f32, cN characters, xN octets in hex; a
    // field named "-" is not shown); the number's name and type for a Value
    // ("previous:i32"; a name alone is a u32).
    const char* layout;
};

// The octets a record layout covers.
size_t layoutSize(const char* layout);

// The record of a logged request, kept in the entry itself so that logging
// allocates nothing. The drivers' records are far smaller than the capacity;
// a longer one keeps its first octets.
class LoggedRecord {
public:
    static constexpr size_t Capacity = 128;
    const uint8_t* data() const { return octets_; }
    size_t size() const { return size_; }
    void assign(const uint8_t* from, size_t length)
    {
        size_ = static_cast<uint16_t>(length < Capacity ? length : Capacity);
        std::memcpy(octets_, from, size_);
    }

private:
    uint8_t octets_[Capacity];
    uint16_t size_ = 0;
};

// One entry of a device's request log: the request as it arrived and its result.
struct LoggedRequest {
    RequestNumber number = 0;
    const RequestInfo* info = nullptr;  // null for a request the driver does not know
    LoggedRecord record;                // the record as the caller passed it
    unsigned long value = 0;            // the integer argument of a Value request
    int result = 0;                     // what the request returned
    int error = 0;                      // errno when it returned -1

    const char* name() const { return info ? info->name : "?"; }

    // The record as the caller passed it; octets it did not cover are zero.
    template <class Record>
    Record as() const
    {
        Record out{};
        std::memcpy(&out, record.data(), record.size() < sizeof out ? record.size() : sizeof out);
        return out;
    }

    // "HAL_MUX_CONNECT output=8200 input=37 -> 0", "... -> -1 (No such device)".
    std::string text() const;
};

// A device's request log: the newest entries up to a limit, oldest first, in
// a ring that is allocated once, so that a request costs a copy of its record
// and nothing more however long the gateway runs.
class RequestLog {
public:
    class const_iterator {
    public:
        const_iterator(const RequestLog& log, size_t index) : log_(&log), index_(index) {}
        const LoggedRequest& operator*() const { return (*log_)[index_]; }
        const LoggedRequest* operator->() const { return &(*log_)[index_]; }
        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }
        bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

    private:
        const RequestLog* log_;
        size_t index_;
    };

    explicit RequestLog(size_t limit) : limit_(limit) {}

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t limit() const { return limit_; }
    const LoggedRequest& operator[](size_t index) const { return ring_[(head_ + index) % ring_.size()]; }
    const LoggedRequest& front() const { return (*this)[0]; }
    const LoggedRequest& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return const_iterator(*this, 0); }
    const_iterator end() const { return const_iterator(*this, size_); }

    // The entry to fill for the next request, dropping the oldest when the
    // log is full; null when the limit is 0.
    LoggedRequest* append();
    void clear()
    {
        head_ = 0;
        size_ = 0;
    }
    // Keeps the newest `limit` entries.
    void setLimit(size_t limit);

private:
    std::vector<LoggedRequest> ring_;
    size_t head_ = 0;
    size_t size_ = 0;
    size_t limit_;
};

// One open of a device: the device's end of the socket pair and what the
// device binds to it.
class OpenFile {
public:
    // The identity of the gateway's end: the socket's device and inode
    // numbers, which every duplicate of its descriptor shares.
    struct Key {
        dev_t device;
        ino_t inode;
        bool operator==(const Key& other) const { return device == other.device && inode == other.inode; }
    };

    OpenFile(Device& device, int deviceEnd, int flags, Key key);
    // Leaves the board's index of descriptors (see SimulatedBoard).
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    Device& device() const { return device_; }
    const Key& key() const { return key_; }
    bool readable() const;
    bool writable() const;
    // Whether the gateway has closed every descriptor of this open.
    bool hungUp() const;

    // Queues one record or frame for the gateway's next read; false when its
    // queue is full or the gateway has gone.
    bool send(const void* data, size_t length);
    // Takes one frame the gateway wrote; false when none is waiting.
    bool receive(std::vector<uint8_t>& frame);
    // The device's end of the pair, for a device that must see the gateway's
    // writes that do not pass the seam (a plain write(2) on a duplicate).
    int deviceEnd() const { return deviceEnd_; }

private:
    friend class SimulatedBoard;

    Device& device_;
    int deviceEnd_;
    int flags_;
    Key key_;
    // The board that indexes this open, and the descriptor numbers under
    // which it does; none for an open made outside a board (a device's own
    // test).
    SimulatedBoard* board_ = nullptr;
    std::vector<int> descriptors_;
};

class Device {
public:
    Device(std::string path, std::vector<RequestInfo> requests);
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The system path the device answers to ("/dev/hal").
    const std::string& path() const { return path_; }
    const std::vector<RequestInfo>& requestTable() const { return table_; }
    const RequestInfo* requestInfo(RequestNumber number) const;
    const RequestInfo* requestInfo(const std::string& name) const;

    // Faults on demand. An absent device fails every open with ENOENT;
    // failOpen makes opens fail with another error (0: they succeed again).
    // A failing request returns -1 with the error and leaves the device's
    // state alone, `times` times (a negative count: until cleared).
    void setAbsent(bool absent) { openError_ = absent ? ENOENT : 0; }
    void failOpen(int error) { openError_ = error; }
    int openError() const { return openError_; }
    void failRequest(RequestNumber request, int error, int times = 1);
    // A read fault of error 0 makes reads answer 0 octets, as a driver with
    // nothing to give that does not say EAGAIN.
    void failRead(int error, int times = 1);
    void failWrite(int error, int times = 1);
    void clearFaults();

    // The request log, oldest first, at most `limit` entries (the oldest go).
    const RequestLog& requests() const { return log_; }
    std::vector<LoggedRequest> requests(RequestNumber number) const;
    // One line of text per entry.
    std::vector<std::string> requestLines() const;
    void clearRequests() { log_.clear(); }
    void setRequestLogLimit(size_t limit);

    // Open files that the gateway still holds.
    size_t openFiles();
    // Forgets the open files whose every descriptor the gateway has closed.
    void reap();
    unsigned long opens() const { return opens_; }
    // Records that could not be queued because a reader's queue was full.
    unsigned long lostRecords() const { return lost_; }

    // Back to the state after power-on: the device's own state, no faults, an
    // empty log at its default limit. Open files stay as they are.
    void powerOn();

protected:
    // Serves one request of the table, passed in the form the table gives.
    // Returns the request's result (0 or more) or minus an error number.
    virtual int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) = 0;
    // Sets the device's own state as after power-on.
    virtual void reset() = 0;
    virtual void opened(OpenFile&) {}
    virtual void closing(OpenFile&) {}
    // Whether the device takes a write of these octets: 0, or minus an error
    // number. A device that takes no writes keeps the default.
    virtual int admitWrite(OpenFile& file, const void* data, size_t length);
    // Called after a write was queued: the device takes its frames when ready.
    virtual void written(OpenFile&) {}
    // Called after the gateway read a record through the seam.
    virtual void taken(OpenFile&) {}

    // Queues a record for every open file; returns how many took it.
    unsigned broadcast(const void* record, size_t length);
    // Queues a record for one open file; false when it could not take it.
    bool deliver(OpenFile& file, const void* record, size_t length);
    const std::vector<std::unique_ptr<OpenFile>>& files() const { return files_; }

private:
    friend class SimulatedBoard;

    struct Fault {
        int error = 0;
        int times = 0;
        // Whether the fault strikes now; counts it down.
        bool strike();
    };

    OpenFile* open(int deviceEnd, int flags, OpenFile::Key key);
    void closeAll();
    int request(OpenFile& file, RequestNumber number, Argument given, void* record, unsigned long value);
    ssize_t read(OpenFile& file, int fd, void* buffer, size_t length);
    ssize_t write(OpenFile& file, int fd, const void* data, size_t length);

    std::string path_;
    std::vector<RequestInfo> table_;
    std::vector<std::unique_ptr<OpenFile>> files_;
    int openError_ = 0;
    std::map<RequestNumber, Fault> requestFaults_;
    Fault readFault_;
    Fault writeFault_;
    // Enough for the requests of a test's scene however many loop passes it
    // runs (the switch refresh alone issues 256 a pass), and bounded: an
    // entry holds its record, so the log of a device never grows past a few
    // megabytes.
    static constexpr size_t defaultLogLimit = 16384;
    RequestLog log_{defaultLogLimit};
    unsigned long opens_ = 0;
    unsigned long lost_ = 0;
};

} // namespace Board::Sim

#endif
