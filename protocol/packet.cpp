/*
 * Implements Packet, a handle that shares a pooled _Packet buffer and copies the buffer before
 * changing it while other handles still hold it, so holders never see each other's writes. Each
 * buffer has a window from data to tail inside its area, with headroom before the window and
 * tailroom after it; put and push grow the window at either end, while pull and trim shrink it.
 * Buffers come only from PacketPool: the throwing new fails with bad_alloc, while the nothrow
 * paths count failures and return false or a null packet. Misuse is fatal: passert and check_fail
 * print the packet and call std::terminate.
 */
#include "protocol/packet.h"


#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iomanip>
#include <iostream>
#include <sstream>

void SmartPtrAssertion()
{
    std::clog << "SMART POINTER ASSERTION!" << std::endl;
    std::terminate();
}

namespace {

// Built before main, as every other static of the gateway may already hold packets.
const bool pool_ready = (PacketPool::free_count(), true);

// Counts nothrow allocations that found the pool empty, in unshare, reserve_head, reserve_tail and
// sub.
unsigned failures = 0;

} // namespace

// The copy keeps the original's headroom and tailroom and copies only the octets of the window.
_Packet::_Packet(const _Packet& other)
    : data(area + (other.data - other.area)), tail(area + (other.tail - other.area))
{
    std::memcpy(data, other.data, other.tail - other.data);
}

void* _Packet::operator new(std::size_t)
{
    // A full pool is reported as std::bad_alloc; the nothrow form below returns null instead.
    void* block = PacketPool::allocate();
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* _Packet::operator new(std::size_t, const std::nothrow_t&) noexcept
{
    return PacketPool::allocate();
}

void _Packet::operator delete(void* block)
{
    PacketPool::deallocate(block);
}

unsigned Packet::allocation_failures()
{
    return failures;
}

bool Packet::may_queue()
{
    // Queuing is allowed only while more than packet_reserve blocks are free, so that many always
    // stay untouched.
    return PacketPool::free_count() > packet_reserve;
}

// ---- internal measures: a null handle is the smart pointer's assertion

unsigned Packet::_headroom() const
{
    return unsigned(p_->data - p_->area);
}

unsigned Packet::_length() const
{
    return unsigned(p_->tail - p_->data);
}

unsigned Packet::_tailroom() const
{
    return unsigned(p_->area_end() - p_->tail);
}

unsigned Packet::tailroom() const
{
    passert(!null(), "null packet");
    return _tailroom();
}

unsigned Packet::headroom() const
{
    passert(!null(), "null packet");
    return _headroom();
}

// ---- sharing

bool Packet::unshare()
{
    if (null())
        return false;
    // A sole holder may write in place; otherwise this handle takes its own copy and the other
    // holders keep the original.
    if (p_.use_count() <= 1)
        return true;
    _Packet* copy = new (std::nothrow) _Packet(*p_.get());
    // On failure the handle still shares the original buffer, so the caller must not write through
    // it.
    if (!copy) {
        ++failures;
        return false;
    }
    p_ = copy;
    return true;
}

_Packet* Packet::writable()
{
    // Unlike unshare, an empty pool is fatal here.
    passert(unshare(), "packet pool exhausted");
    return p_.get();
}

// ---- room

bool Packet::reserve_head(unsigned n)
{
    passert(n <= packet_max_size, "length>packet_max_size");
    // A null handle gets a fresh buffer whose empty window starts n octets in, which gives n
    // octets of headroom.
    if (null()) {
        _Packet* fresh = new (std::nothrow) _Packet;
        if (!fresh) {
            ++failures;
            return false;
        }
        fresh->data = fresh->tail = fresh->area + n;
        p_ = fresh;
        return true;
    }
    _Packet* b = writable();
    passert(_headroom() + n <= packet_max_size, "new_len>packet_max_size");
    passert(n <= _tailroom(), "new_len>packet_max_size");
    // Shifts both window pointers n octets toward the end without moving any octets: headroom
    // grows by n and tailroom shrinks by n.
    b->data += n;
    b->tail += n;
    return true;
}

bool Packet::reserve_tail(unsigned n)
{
    passert(n <= packet_max_size, "len>packet_max_size");
    if (null()) {
        _Packet* fresh = new (std::nothrow) _Packet;
        if (!fresh) {
            ++failures;
            return false;
        }
        // The empty window sits n octets before area + packet_max_size.
        fresh->data = fresh->tail = fresh->area + (packet_max_size - n);
        p_ = fresh;
        return true;
    }
    _Packet* b = writable();
    passert(_tailroom() + n <= packet_max_size, "_tailroom()+len <= packet_max_size");
    passert(n <= _headroom(), "_tailroom()+len <= packet_max_size");
    // Shifts both window pointers n octets toward the start, again without moving any octets.
    b->data -= n;
    b->tail -= n;
    return true;
}

// ---- window

unsigned char* Packet::put(unsigned n)
{
    passert(!null(), "null packet");
    passert(n <= _tailroom(), "len<=_tailroom()");
    _Packet* b = writable();
    // Returns where the n new octets begin; the caller fills them.
    unsigned char* where = b->tail;
    b->tail += n;
    check("put");
    return where;
}

unsigned char* Packet::push(unsigned n)
{
    passert(!null(), "null packet");
    passert(n <= _headroom(), "len<=_headroom()");
    _Packet* b = writable();
    b->data -= n;
    check("push");
    return b->data;
}

unsigned char* Packet::pull(unsigned n)
{
    passert(!null(), "null packet");
    passert(n <= _length(), "len<=_length()");
    _Packet* b = writable();
    unsigned char* taken = b->data;
    b->data += n;
    // Returns the octets just taken off the front; they stay in the buffer until something
    // overwrites them.
    return taken;
}

unsigned char* Packet::trim(unsigned n)
{
    passert(!null(), "null packet");
    passert(n <= _length(), "len<=_length()");
    _Packet* b = writable();
    b->tail -= n;
    check("trim");
    return b->tail;
}

// ---- integers

unsigned char* Packet::put8(unsigned char v)
{
    passert(!null(), "null packet");
    unsigned char* where = put(1);
    *where = v;
    return where;
}

unsigned char* Packet::put16(unsigned short v)
{
    passert(!null(), "null packet");
    // Little-endian: 0x1234 is appended as 34 12, and the pointer returned is that of the last
    // octet.
    put8(v & 0xFF);
    return put8(v >> 8);
}

unsigned char* Packet::put16_b(unsigned short v)
{
    passert(!null(), "null packet");
    // Big-endian: 0x1234 is appended as 12 34.
    put8(v >> 8);
    return put8(v & 0xFF);
}

unsigned char* Packet::push8(unsigned char v)
{
    passert(!null(), "null packet");
    unsigned char* where = push(1);
    *where = v;
    return where;
}

unsigned char* Packet::push16_b(unsigned short v)
{
    passert(!null(), "null packet");
    // Pushing the low octet first leaves the high octet in front, so 0x1234 ends up as 12 34 at
    // the start.
    push8(v & 0xFF);
    return push8(v >> 8);
}

unsigned char Packet::pull8()
{
    passert(!null(), "null packet");
    // An empty window yields 0 instead of failing, so the 16-bit and string readers get zeros past
    // the end.
    if (_length() == 0)
        return 0;
    return *pull(1);
}

unsigned short Packet::pull16_b()
{
    passert(!null(), "null packet");
    // The first octet goes into a variable before the second call, because the order of two calls
    // within one expression is unspecified.
    unsigned high = pull8();
    return static_cast<unsigned short>(high * 256 + pull8());
}

unsigned short Packet::pull16_l()
{
    passert(!null(), "null packet");
    unsigned low = pull8();
    // The octets 34 12 give 0x1234.
    return static_cast<unsigned short>(pull8() * 256 + low);
}

// ---- access

unsigned char* Packet::data()
{
    passert(!null(), "null packet");
    // The non-const accessors take a private copy first, so writes through the returned pointer
    // never show in other holders; the const ones return the shared octets.
    return writable()->data;
}

unsigned char* Packet::tail()
{
    passert(!null(), "null packet");
    return writable()->tail;
}

const unsigned char* Packet::data() const
{
    passert(!null(), "null packet");
    return p_->data;
}

const unsigned char* Packet::tail() const
{
    passert(!null(), "null packet");
    return p_->tail;
}

unsigned char& Packet::operator[](int i)
{
    passert(!null(), "null packet");
    passert(i >= 0 && unsigned(i) < _length(), "index out of range");
    return writable()->data[i];
}

unsigned char Packet::operator[](int i) const
{
    passert(!null(), "null packet");
    passert(i >= 0 && unsigned(i) < _length(), "index out of range");
    return p_->data[i];
}

Packet Packet::sub(unsigned len, unsigned start) const
{
    passert(!null(), "null packet");
    passert(start <= _length(), "start<=_length()");
    passert(len <= _length() - start, "start+len<=_length()");
    Packet result;
    _Packet* copy = new (std::nothrow) _Packet;
    // An empty pool yields a null packet.
    if (!copy) {
        ++failures;
        return result;
    }
    // The slice sits at the same offset it had in the source area, so its headroom is the source's
    // headroom plus start.
    copy->data = copy->area + _headroom() + start;
    copy->tail = copy->data + len;
    std::memcpy(copy->data, p_->data + start, len);
    result.p_ = copy;
    return result;
}

void Packet::put(const Packet& other)
{
    if (other.empty())
        return;
    // Hold the source: when it shares this very buffer, the change below
    // gives this handle a copy and the source keeps the original octets.
    Packet source = other;
    unsigned n = source._length();
    std::memcpy(put(n), source.p_->data, n);
}

void Packet::put(const std::string& s)
{
    // Writes one length octet, then the text, cut at 255 octets: a 300-character string is written
    // as FF followed by its first 255 characters.
    unsigned n = s.size() < 255 ? unsigned(s.size()) : 255;
    put8(static_cast<unsigned char>(n));
    std::memcpy(put(n), s.data(), n);
}

std::string Packet::pull_string()
{
    passert(!null(), "null packet");
    // Reads the length octet, then that many characters; past the end of the window each missing
    // character is a zero.
    unsigned n = pull8();
    std::string text;
    text.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        text += static_cast<char>(pull8());
    return text;
}

// ---- failures

void Packet::check(const char* op) const
{
    // check_fail never returns, so each test below runs only on a non-null packet.
    if (null())
        check_fail("after \"%s\" packet is null", op);
    const unsigned char* start = p_->area;
    const unsigned char* end = p_->area_end();
    if (p_->data < start || p_->data > end)
        check_fail("after \"%s\" fdata invalid", op);
    if (p_->tail < start || p_->tail > end)
        check_fail("after \"%s\" ftail invalid", op);
    if (p_->data > p_->tail)
        check_fail("after \"%s\" fdata>ftail", op);
}

void Packet::check_fail(const char* format, ...)
{
    char message[256];
    va_list args;
    va_start(args, format);
    // The message is cut to 255 characters.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::clog << "packet check fail\n" << message << "\nterminate." << std::endl;
    std::terminate();
}

void Packet::passert(bool condition, const char* message) const
{
    if (condition)
        return;
    // Before terminating, the assertion prints the packet's positions and its octets.
    PacketInfo info(*this);
    std::clog << "PACKET ASSERTION FAILED!\n" << message << '\n' << info << std::endl;
    std::terminate();
}

// ---- text

namespace {

bool window_sound(const unsigned char* area, const unsigned char* data, const unsigned char* tail)
{
    // Used before walking from data to tail, so a window with wrong pointers is never read.
    return data >= area && tail <= area + packet_max_size && data <= tail;
}

} // namespace

std::string Packet::text() const
{
    if (null())
        return "(null)";
    if (!window_sound(p_->area, p_->data, p_->tail))
        return "(bad)";
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(_length() * 3);
    for (const unsigned char* b = p_->data; b != p_->tail; ++b) {
        if (b != p_->data)
            out += ' ';
        // Two uppercase hex digits per octet, separated by spaces, as in 0A FF.
        out += digits[*b >> 4];
        out += digits[*b & 0x0F];
    }
    return out;
}

bool Packet::dump(std::ostream& os) const
{
    if (null())
        return false;
    os << "head=" << _headroom() << ", data=" << _length() << ", tail=" << _tailroom();
    return true;
}

bool Packet::dump_context(std::ostream& os) const
{
    if (null() || !window_sound(p_->area, p_->data, p_->tail))
        return false;
    if (_length() == 0)
        return true;
    // The stream's flags are saved and restored around the dump; octets print in lowercase hex
    // without padding, so 0A shows as a.
    std::ios_base::fmtflags flags = os.flags();
    os << "dump:" << std::hex << std::nouppercase;
    for (const unsigned char* b = p_->data; b != p_->tail; ++b)
        os << ' ' << unsigned(*b);
    os.flags(flags);
    return true;
}

std::ostream& operator<<(std::ostream& os, const Packet& packet)
{
    return os << packet.text();
}

PacketInfo::PacketInfo(const Packet& packet) : is_null(packet.null())
{
    if (is_null)
        return;
    const _Packet& b = *packet.p_.get();
    data_position = unsigned(b.data - b.area);
    tail_position = unsigned(b.tail - b.area);
    // Octets are copied only when the positions are consistent; otherwise the printer below
    // reports wrong pointers.
    if (data_position <= tail_position && tail_position <= packet_max_size)
        bytes.assign(b.data, b.tail);
}

std::ostream& operator<<(std::ostream& os, const PacketInfo& info)
{
    if (info.is_null)
        return os << "(null)\n";
    os << "head=" << info.data_position << ", data=" << info.tail_position - info.data_position
       << ", tail=" << packet_max_size - info.tail_position << '\n';
    if (info.data_position > info.tail_position || info.tail_position > packet_max_size)
        return os << "can't dump packet: wrong pointers\n";
    if (info.bytes.empty())
        return os;
    std::ios_base::fmtflags flags = os.flags();
    os << "dump:\n" << std::hex << std::nouppercase;
    for (unsigned char b : info.bytes)
        os << ' ' << unsigned(b);
    os.flags(flags);
    return os << '\n';
}

// ---- pool shortage

void PacketDropReport::report(const std::string& who, unsigned octets)
{
    ++drops_;
    // Every drop is counted, but a line is printed only when the limiter lets it through, along
    // with how many drops were held back.
    if (!limit_.pass())
        return;
    std::cerr << who << ": packet pool exhausted, dropped " << octets << " octets";
    if (limit_.held().count)
        std::cerr << " (" << limit_.held().count << " more drops since the last report)";
    std::cerr << std::endl;
}
