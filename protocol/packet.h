#ifndef KELVORD_PROTOCOL_PACKET_H
#define KELVORD_PROTOCOL_PACKET_H

#include "framework/log_rate_limit.h"
#include "protocol/list_allocator.h"
#include "protocol/smart_pointer.h"

#include <cstddef>
#include <iosfwd>
#include <new>
#include <string>
#include <vector>

// Packets: every frame a protocol stack or an HDLC channel reads or builds
// lives in one 65536-octet buffer from a fixed pool of 1024, reached through
// `Packet` handles.
//
// A buffer is shared by reference count: copying a handle shares it, and the
// first change made through a handle to a shared buffer gives that handle a
// private copy first (copy on write). Reading through the writable accessors
// (`data()`, `tail()`, non-const indexing) counts as a change; the const ones
// read in place.
//
// Head room in front of the data and tail room behind it let layers prepend
// headers (push) and append payload (put) without moving octets, and strip
// them again (pull, trim) by moving the ends of the data window. Room is
// reserved on an empty packet before any data is added, bottom layer first.
//
// Running out of buffers is not a programming error but a load condition: the
// operations that take a fresh buffer (`reserve_head`/`reserve_tail` on a null
// handle, `sub`, `unshare`) report it by their result and count it, so that a
// receive path can drop the data and go on. Misuse of a packet (a null handle
// where a buffer is needed, a length beyond the data or the room) prints what
// went wrong and ends the process.

constexpr unsigned packet_max_size = 65536;

// The last buffers of the pool are kept for packets that pass through and are
// let go at once: what the controller link reads, reassembles and answers,
// frames read from the channels, acknowledgements. Data that is to wait in a
// queue (a signalling message from the controller, held until its link may
// send it) takes a buffer only while more than these are free, so that however
// full the queues, the controller is still heard and answered, and the
// acknowledgements that empty the queues can still be read.
constexpr unsigned packet_reserve = 64;

class Packet;

// One pooled buffer. It exists nowhere but in the pool: its operator new takes
// a block from the pool and its operator delete gives it back.
class _Packet {
public:
    // A fresh buffer: data and tail at the end of the area (head room 65536,
    // tail room 0); reserving room places the window.
    _Packet() : data(area + packet_max_size), tail(area + packet_max_size) {}
    // The copy of a shared buffer: same head and tail room, the data octets
    // copied (the rest of the area is left as it is).
    _Packet(const _Packet& other);
    _Packet& operator=(const _Packet&) = delete;
    ~_Packet() {}

    // Throws std::bad_alloc when the pool is empty; the nothrow form gives null.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block);

private:
    friend class Packet;
    friend class PacketInfo;
    template <class> friend class Smart_pointer;

    const unsigned char* area_end() const { return area + packet_max_size; }

    unsigned ref_count = 0;
    unsigned char* data;
    unsigned char* tail;
    unsigned char area[packet_max_size];
};

using PacketPool = List_allocator<_Packet, 1024, Dummy_critical_section>;

class Packet {
public:
    Packet() = default;

    bool null() const { return p_.null(); }
    // 0 for a null handle.
    unsigned length() const { return null() ? 0 : _length(); }
    bool empty() const { return length() == 0; }
    bool operator<(unsigned n) const { return length() < n; }
    unsigned tailroom() const;
    unsigned headroom() const;
    // Handles sharing this buffer; 0 for a null handle.
    unsigned use_count() const { return p_.use_count(); }

    // Drops this handle's reference; the handle is null afterwards.
    void clear() { p_.clean(); }

    // Reserves n more octets of head (tail) room. On a null handle this takes
    // a fresh buffer from the pool with exactly that room at the front (back);
    // false, the handle staying null, when the pool has no buffer left.
    bool reserve_head(unsigned n);
    bool reserve_tail(unsigned n);

    // Makes this handle's buffer private now instead of at the next change;
    // false when it is shared and the pool has no buffer for the copy (the
    // handle then still shares it). A holder of shared packets calls this
    // before changing one while buffers may run out: the implicit copy of a
    // change is fatal when it cannot be made.
    bool unshare();

    // Window moves; each returns the pointer the table of uses needs:
    // put: where the n new octets go; push: the new first octet;
    // pull: the first of the n octets taken; trim: the new tail.
    unsigned char* put(unsigned n);
    unsigned char* push(unsigned n);
    unsigned char* pull(unsigned n);
    unsigned char* trim(unsigned n);

    // Integers: the unsuffixed 16-bit forms are little-endian, `_b` big-endian.
    unsigned char* put8(unsigned char v);
    unsigned char* put16(unsigned short v);
    unsigned char* put16_b(unsigned short v);
    unsigned char* push8(unsigned char v);
    unsigned char* push16_b(unsigned short v);
    // 0, taking nothing, from an empty packet.
    unsigned char pull8();
    // Octets missing at the end read as 0.
    unsigned short pull16_b();
    unsigned short pull16_l();
    unsigned short pull16() { return pull16_l(); }

    // Writable access: makes the buffer private first.
    unsigned char* data();
    unsigned char* tail();
    unsigned char& operator[](int i);
    // Read-only access: never copies a shared buffer.
    const unsigned char* data() const;
    const unsigned char* tail() const;
    unsigned char operator[](int i) const;

    // A new packet holding its own copy of `len` octets from `start` on, with
    // the room around them that they had here; this packet is unchanged. Note
    // the order: length first. A null packet when the pool is empty.
    Packet sub(unsigned len, unsigned start) const;

    // Appends every data octet of `other` (nothing for a null or empty one).
    void put(const Packet& other);
    // Appends a text as one length octet and its characters. A length octet
    // can describe at most 255 characters, so a longer text is cut to its
    // first 255: what pull_string() reads back is always what was written.
    void put(const std::string& s);
    // One length octet, then that many characters (zeros past the end).
    std::string pull_string();

    // Verifies the window after `op`; a broken one ends the process.
    void check(const char* op) const;

    // "03 00 00 0A"; "(null)" for a null handle, "" for an empty packet.
    std::string text() const;
    // "head=…, data=…, tail=…"; false (nothing written) for a null handle.
    bool dump(std::ostream& os) const;
    // "dump:" and " %x" per octet; true and nothing written for an empty
    // packet, false for a null one. The stream's format flags are kept.
    bool dump_context(std::ostream& os) const;

    // Fresh buffers asked for and not given since the process started.
    static unsigned allocation_failures();
    // Whether data that is to wait in a queue may take a buffer now: only
    // while the pool holds more than its reserve.
    static bool may_queue();

private:
    friend class PacketInfo;

    unsigned _headroom() const;
    unsigned _length() const;
    unsigned _tailroom() const;

    // The buffer, made private for a change (fatal when the copy cannot be had).
    _Packet* writable();
    void passert(bool condition, const char* message) const;
    [[noreturn]] static void check_fail(const char* format, ...)
        __attribute__((format(printf, 1, 2)));

    Smart_pointer<_Packet> p_;
};

std::ostream& operator<<(std::ostream& os, const Packet& packet);

// A snapshot of a packet for the fatal-assertion printout; taking it never
// changes or unshares the packet.
class PacketInfo {
public:
    explicit PacketInfo(const Packet& packet);

    unsigned data_position = 0;
    unsigned tail_position = 0;
    std::vector<unsigned char> bytes;
    bool is_null = true;
};

std::ostream& operator<<(std::ostream& os, const PacketInfo& info);

// What a receive path tells of data it dropped because the pool was empty:
// every drop is counted, and a line goes to the error stream at most once a
// second (a flood must not turn into a flood of lines), saying how many drops
// went unreported since the line before.
class PacketDropReport {
public:
    // `who` names the path in the line: "<who>: packet pool exhausted, ...".
    void report(const std::string& who, unsigned octets);
    unsigned drops() const { return drops_; }

private:
    unsigned drops_ = 0;
    LogRateLimit limit_;
};

#endif
