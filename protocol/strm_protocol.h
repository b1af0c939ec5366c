#ifndef KELVORD_PROTOCOL_STRM_PROTOCOL_H
#define KELVORD_PROTOCOL_STRM_PROTOCOL_H

#include "framework/diag/measure.h"
#include "framework/event.h"
#include "framework/fd.h"
#include "protocol/protocol.h"

#include <iosfwd>
#include <cstddef>
#include <string>
#include <vector>

// The stream-socket layer: the bottom layer of every message link, owning the
// connected stream socket that a transport (acceptor, connector) attaches.
//
//   detached --attach--> attached --local_activate--> active (socket polled for POLLIN)
//   any failure, local_deactivate or release() --> detached
//
// Up: each readiness event reads what the socket holds, up to one 65536-octet
// pool buffer, and hands the packet to the layer above. When the pool has no
// buffer the octets are read and dropped all the same (counted, and reported
// at most once a second): leaving them queued would only make the loop spin.
//
// Down: message() writes each packet completely and synchronously with one
// budget of 1000 ms per write, waiting for room while the send queue is full
// and pinging the board watchdog around each wait. Writes never raise
// SIGPIPE: a peer that has gone only fails the write. Packets sent while the
// layer hands a read up (the answers to the frames of that read) are joined
// and written in one go when the read has been handled, or before the socket
// is released: a peer with many commands in flight then costs one system
// call per read instead of one per answer, and the order stays the same.
//
// Every failure (poll error or hang-up, failed or ended read, failed or
// timed-out write) closes the socket first, then reports an error status that
// climbs the stack to the link's owner. The layer never retries.
class StrmProtocol : public Protocol {
public:
    static constexpr unsigned write_budget = 1000;

    StrmProtocol();
    explicit StrmProtocol(Fd fd);
    ~StrmProtocol() override;

    // Makes a duplicate of `fd` the layer's socket, closing the one held
    // before without any report. Polling starts with activation.
    void attach(Fd fd);
    // Unregisters and closes the socket, reporting nothing.
    void release();
    bool opened() const { return socket_.is_valid(); }

    const std::string& service_name() const { return service_name_; }
    void service_name(const std::string& name) { service_name_ = name; }
    // Write time-outs and write errors since construction.
    unsigned GetOverflowCounter() const { return overflow_; }
    // Reads dropped because the pool had no buffer.
    unsigned GetDroppedCounter() const { return drops_.drops(); }
    const Measure& get_read_measure() const { return read_measure_; }
    const Measure& get_write_measure() const { return write_measure_; }
    // Trace a line for every successful read and write.
    void set_trace(bool on) { trace_ = on; }

    // Socket queries for the log lines; -1 when the query fails.
    int sendbuf_space() const;
    int recvbuf_space() const;
    int inq_space() const;
    int outq_space() const;
    int free_space() const;

    // "SockStream[" service name "]: "
    void PutHeader(std::ostream& os) const;

    void local_prepare_head(Packet& p) override;
    void local_prepare_tail(Packet& p) override;
    void local_activate() override;
    void local_deactivate() override;
    void message(Packet& p) override;

    // The socket event's handler: error, hang-up or data, in that order.
    void on_event(int fd, short revents);

protected:
    // Waits at most `ms` milliseconds for room to write: the poll's result.
    // Virtual so that tests can play a slow peer without waiting for real.
    virtual int wait_writable(int ms);

private:
    void init();
    void do_read();
    enum class OnFailure { report, drop };
    // Writes [data, data + size) whole within one budget; false when the
    // write failed. A reported failure takes the layer down (and the layer
    // above may delete the link in its answer); a dropped one only logs and
    // counts, for writes made while the socket is being let go.
    bool write_all(const unsigned char* data, size_t size, OnFailure failure);
    // Writes the packets joined during a read.
    void flush_joined();
    void on_error(const std::string& text);
    // ", sendbuf=…, recvbuf=…, free=…, inq=…, outq=…"
    void put_buffers(std::ostream& os) const;

    Protocol_name_str name_{"StrmProtocol"};
    Fd socket_;
    bool free_space_flag_ = false;
    bool trace_ = false;
    std::string service_name_;
    Event event_;
    Measure read_measure_;
    Measure write_measure_;
    unsigned overflow_ = 0;
    PacketDropReport drops_;
    // Set while a read is handed up: packets sent meanwhile are joined here.
    bool joining_ = false;
    std::vector<unsigned char> joined_;
    // Points at a flag of the read in progress, which the destructor sets:
    // the layer above may delete the link while it handles a read.
    bool* destroyed_ = nullptr;
};

// While non-zero, the layer's destructor writes a trace line.
extern int strm_protocol_debug;

#endif
