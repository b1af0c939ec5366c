#ifndef KELVORD_SIGLINK_Q931_DECODER_H
#define KELVORD_SIGLINK_Q931_DECODER_H

// Readable text of one LAPD frame for the LAPD engines' frame trace lines.
//
// dlogframe() writes, in this order: every octet in hexadecimal and a line
// end; the direction; the kind of frame by SAPI, TEI and control field; and,
// for I frames and broadcast UI frames of SAPI 0 carrying Q.931, the call
// reference, the message type and every information element, each element
// decoded by the printer its identifier selects in `ielist`.
//
//   address (2) | control (1, or 2 for I frames) | message
//   message: discriminator 08 | call reference length | call reference | type | elements
//
// The octets come from the line: every read stops at the end of its element
// and at the end of the frame, and every write at the end of the caller's
// buffer, so a long trace is cut there with its terminating zero inside.
// Octets copied as characters (displays, numbers, texts) are written as
// \xNN unless they are printable, so a peer cannot start a log line of its
// own. A call reference of two octets is read as one octet, which shows the
// second reference octet as the message type: this is the trace form the
// operators know.
//
// No state besides the read-only tables; the engines share `logbuf`, which is
// safe on the one loop thread because each text is written out before the
// next frame is decoded.

#include <cstddef>

namespace ISDN {

// The shared buffer the LAPD engines decode their frame traces into.
constexpr std::size_t logbuf_size = 1024;
extern char logbuf[logbuf_size];

// Text under construction in a buffer of fixed size. One place always stays
// for the terminating zero; the first write that does not fit ends the text
// there, so a cut text is always the beginning of the whole one. Every
// operation returns the number of characters it stored.
class TraceText {
public:
    // `size` counts the place of the zero; it must be at least 1.
    TraceText(char* buffer, std::size_t size);

    int put(char c);
    int puts(const char* text);
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // One octet of a peer's text: printable ASCII as itself, any other octet
    // (and the backslash, so that the form stays unambiguous) as \xNN.
    int octet_as_text(unsigned char octet);
    int octets_as_text(const unsigned char* from, const unsigned char* to);
    // Writes the zero after the text and returns the characters it holds.
    std::size_t terminate();

    std::size_t length() const { return std::size_t(pos_ - begin_); }

private:
    char* begin_;
    char* pos_;
    char* last_;  // the place kept for the zero
    bool cut_ = false;
};

// A printer decodes one variable-length element: `element` points at its
// identifier octet and `frame_end` is the end of the frame. It reads only the
// octets both its length octet and the frame hold, writes no terminating
// zero and returns the number of characters it wrote.
using Printer = int (*)(TraceText& out, const unsigned char* element, const unsigned char* frame_end);

struct CodeName {
    unsigned char code;
    const char* name;
};

struct ElementKind {
    unsigned char id;
    const char* name;
    Printer printer;
};

// The entries of one element table.
struct ElementTable {
    const ElementKind* begin;
    const ElementKind* end;
};
template <std::size_t N>
ElementTable table_of(const ElementKind (&entries)[N])
{
    return {entries, entries + N};
}

extern const CodeName mtlist[32];
extern const ElementKind ielist[33];
extern const CodeName cvlist[67];

// The name of `code` in a table, null when the table does not hold it.
const char* find_name(const CodeName* begin, const CodeName* end, unsigned code);
template <std::size_t N>
const char* find_name(const CodeName (&table)[N], unsigned code)
{
    return find_name(table, table + N, code);
}
const ElementKind* find_element(const ElementKind* begin, const ElementKind* end, unsigned id);

// Decodes `size` octets of a frame (address field first) into `buffer` as a
// zero-terminated text of at most `capacity` characters with the zero.
// `to_user` non-zero: the frame goes from the network to the user. A frame of
// two octets or fewer gives its hex line alone.
void dlogframe(const unsigned char* frame, unsigned size, int to_user, char* buffer, std::size_t capacity);
template <std::size_t N>
void dlogframe(const unsigned char* frame, unsigned size, int to_user, char (&buffer)[N])
{
    dlogframe(frame, size, to_user, buffer, N);
}

// One variable-length element at `element` decoded with `table`: its name
// line and its printer, or the attribute line of an identifier the table does
// not hold. Returns the position of the next element (never beyond
// `frame_end`).
const unsigned char* print_element(TraceText& out, ElementTable table, const unsigned char* element,
                                   const unsigned char* frame_end);

// `count` characters '0' or '1' for the bits of `octet` from bit `first`
// (8 is the most significant, 1 the least) downwards.
int printbits(TraceText& out, unsigned char octet, int first, int count);
// The position after the first octet from `at` on whose bit 8 is set; `end`
// when none before it has.
const unsigned char* skipext(const unsigned char* at, const unsigned char* end);

// "<label>", the eight bits of `octet` and a line end: the common line form.
int octet_line(TraceText& out, const char* label, unsigned char octet);
// "  cause value %x : <text> \n" for a value `table` holds, else
// "Unknown cause type %x!\n".
int cause_line(TraceText& out, const CodeName* table_begin, const CodeName* table_end, unsigned value);

int general(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int prbearer(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int prcause(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int prchident(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int prcalled(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int prcalling(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int prfacility(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int display(TraceText& out, const unsigned char* element, const unsigned char* frame_end);

// The contents of one variable-length element as far as the frame holds
// them: from octet 3 (the first after the length octet) to the end the
// length octet gives, cut at the frame end.
struct ElementOctets {
    ElementOctets(const unsigned char* element, const unsigned char* frame_end);

    std::size_t size() const { return std::size_t(end - begin); }
    bool has(std::size_t index) const { return index < size(); }

    const unsigned char* begin;
    const unsigned char* end;
    unsigned declared;  // the length octet; 0 when the frame ends before it
};

} // namespace ISDN

#endif
