/*
 * Turns one LAPD frame, and the Q.931 message it carries, into trace text in a caller's fixed-size
 * buffer. TraceText is a bounded writer: at the first character that does not fit it marks itself
 * cut and refuses everything after, keeping the last byte free for the terminating NUL. Every
 * printer writes through it and returns how many characters it stored. dlogframe writes a hex
 * dump, sorts the frame by SAPI, TEI and control octet, and passes broadcast UI frames and
 * I-frames to print_message. print_message reads the protocol octet, call reference and message
 * type, then walks the elements. ElementOctets clips each element's declared length to the frame
 * end, so printers never read past it.
 */
#include "siglink/q931_decoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace ISDN {

char logbuf[logbuf_size];

// ---------------------------------------------------------------------------
// Bounded text

TraceText::TraceText(char* buffer, std::size_t size) : begin_(buffer), pos_(buffer), last_(buffer + size - 1)
{
}

int TraceText::put(char c)
{
    // last_ is reserved for the NUL written by terminate(): a buffer of size 4 stores at most 3
    // characters. Once cut_ is set, no later put stores anything, even a character that would fit.
    if (pos_ == last_)
        cut_ = true;
    if (cut_)
        return 0;
    *pos_++ = c;
    return 1;
}

int TraceText::puts(const char* text)
{
    int n = 0;
    // Stops at the first refused character, so the count is what was actually stored.
    while (*text && put(*text++))
        ++n;
    return n;
}

int TraceText::printf(const char* format, ...)
{
    if (cut_)
        return 0;
    // room counts the NUL slot as well. vsnprintf stores at most room - 1 characters plus a NUL,
    // and that NUL lands no further than last_.
    const std::size_t room = std::size_t(last_ - pos_) + 1;
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(pos_, room, format, args);
    va_end(args);
    if (wanted <= 0)
        return 0;
    // wanted is the full formatted length. With room 5 and wanted 8, 4 characters are stored, cut_
    // is set, and the partial text stays in the buffer.
    const std::size_t stored = std::min(std::size_t(wanted), room - 1);
    cut_ = stored < std::size_t(wanted);
    pos_ += stored;
    return int(stored);
}

int TraceText::octet_as_text(unsigned char octet)
{
    // A backslash is escaped as well, since a bare one would read as the start of an escape.
    if (octet >= 0x20 && octet < 0x7F && octet != '\\')
        return put(char(octet));
    // Four characters or none: a cut escape would read as a different octet.
    if (last_ - pos_ < 4)
        cut_ = true;
    return printf("\\x%02X", octet);
}

int TraceText::octets_as_text(const unsigned char* from, const unsigned char* to)
{
    int n = 0;
    for (; from < to; ++from)
        n += octet_as_text(*from);
    return n;
}

std::size_t TraceText::terminate()
{
    *pos_ = '\0';
    return length();
}

// ---------------------------------------------------------------------------
// Tables

const CodeName mtlist[32] = {
    {0x01, "ALERTING"},
    {0x02, "CALL PROCEEDING"},
    {0x07, "CONNECT"},
    {0x0F, "CONNECT ACKNOWLEDGE"},
    {0x03, "PROGRESS"},
    {0x05, "SETUP"},
    {0x0D, "SETUP ACKNOWLEDGE"},
    {0x24, "HOLD"},
    {0x28, "HOLD ACKNOWLEDGE"},
    {0x30, "HOLD REJECT"},
    {0x31, "RETRIEVE"},
    {0x33, "RETRIEVE ACKNOWLEDGE"},
    {0x37, "RETRIEVE REJECT"},
    {0x26, "RESUME"},
    {0x2E, "RESUME ACKNOWLEDGE"},
    {0x22, "RESUME REJECT"},
    {0x25, "SUSPEND"},
    {0x2D, "SUSPEND ACKNOWLEDGE"},
    {0x21, "SUSPEND REJECT"},
    {0x20, "USER INFORMATION"},
    {0x45, "DISCONNECT"},
    {0x4D, "RELEASE"},
    {0x5A, "RELEASE COMPLETE"},
    {0x46, "RESTART"},
    {0x4E, "RESTART ACKNOWLEDGE"},
    {0x60, "SEGMENT"},
    {0x79, "CONGESTION CONTROL"},
    {0x7B, "INFORMATION"},
    {0x62, "FACILITY"},
    {0x6E, "NOTIFY"},
    {0x7D, "STATUS"},
    {0x75, "STATUS ENQUIRY"},
};

// Maps each element identifier to a name and a printer. general prints every octet as bits; the
// others decode some octets.
const ElementKind ielist[33] = {
    {0x00, "Segmented message", general},
    {0x04, "Bearer capability", prbearer},
    {0x08, "Cause", prcause},
    {0x10, "Call identity", general},
    {0x14, "Call state", general},
    {0x18, "Channel identification", prchident},
    {0x1C, "Facility", prfacility},
    {0x1E, "Progress indicator", general},
    {0x20, "Network-specific facilities", general},
    {0x27, "Notification indicator", general},
    {0x28, "Display", display},
    {0x29, "Date/Time", general},
    {0x2C, "Keypad facility", general},
    {0x34, "Signal", general},
    {0x40, "Information rate", general},
    {0x42, "End-to-end delay", general},
    {0x43, "Transit delay selection and indication", general},
    {0x44, "Packet layer binary parameters", general},
    {0x45, "Packet layer window size", general},
    {0x46, "Packet size", general},
    {0x47, "Closed user group", general},
    {0x4A, "Reverse charge indication", general},
    {0x6C, "Calling party number", prcalling},
    {0x6D, "Calling party subaddress", general},
    {0x70, "Called party number", prcalled},
    {0x71, "Called party subaddress", general},
    {0x74, "Redirecting number", general},
    {0x78, "Transit network selection", general},
    {0x79, "Restart indicator", general},
    {0x7C, "Low layer compatibility", general},
    {0x7D, "High layer compatibility", general},
    {0x7E, "User-user", general},
    {0x7F, "Escape for extension", general},
};

// Keyed by the 7-bit cause value that prcause extracts.
const CodeName cvlist[67] = {
    {0x01, "Unallocated (unassigned) number"},
    {0x02, "No route to specified transit network"},
    {0x03, "No route to destination"},
    {0x04, "Send special information tone"},
    {0x05, "Misdialled trunk prefix"},
    {0x06, "Channel unacceptable"},
    {0x07, "Channel awarded and being delivered in an established channel"},
    {0x08, "Preemption"},
    {0x09, "Preemption - circuit reserved for reuse"},
    {0x10, "Normal call clearing"},
    {0x11, "User busy"},
    {0x12, "No user responding"},
    {0x13, "No answer from user (user alerted)"},
    {0x14, "Subscriber absent"},
    {0x15, "Call rejected"},
    {0x16, "Number changed"},
    {0x1A, "non-selected user clearing"},
    {0x1B, "Destination out of order"},
    {0x1C, "Invalid number format (address incomplete)"},
    {0x1D, "Facility rejected"},
    {0x1E, "Response to Status enquiry"},
    {0x1F, "Normal, unspecified"},
    {0x22, "No circuit/channel available"},
    {0x26, "Network out of order"},
    {0x27, "Permanent frame mode connection out-of-service"},
    {0x28, "Permanent frame mode connection operational"},
    {0x29, "Temporary failure"},
    {0x2A, "Switching equipment congestion"},
    {0x2B, "Access information discarded"},
    {0x2C, "Requested circuit/channel not available"},
    {0x2E, "Precedence call blocked"},
    {0x2F, "Resource unavailable, unspecified"},
    {0x31, "Quality of service unavailable"},
    {0x32, "Requested facility not subscribed"},
    {0x35, "Outgoing calls barred within CUG"},
    {0x37, "Incoming calls barred within CUG"},
    {0x39, "Bearer capability not authorized"},
    {0x3A, "Bearer capability not presently available"},
    {0x3E, "Inconsistency in designated outgoing access information and subscriber class "},
    {0x3F, "Service or option not available, unspecified"},
    {0x41, "Bearer capability not implemented"},
    {0x42, "Channel type not implemented"},
    {0x43, "Requested facility not implemented"},
    {0x44, "Only restricted digital information bearer capability is available"},
    {0x4F, "Service or option not implemented"},
    {0x51, "Invalid call reference value"},
    {0x52, "Identified channel does not exist"},
    {0x53, "A suspended call exists, but this call identity does not"},
    {0x54, "Call identity in use"},
    {0x55, "No call suspended"},
    {0x56, "Call having the requested call identity has been cleared"},
    {0x57, "User not member of CUG"},
    {0x58, "Incompatible destination"},
    {0x5A, "Non-existent CUG"},
    {0x5B, "Invalid transit network selection"},
    {0x5F, "Invalid message, unspecified"},
    {0x60, "Mandatory information element is missing"},
    {0x61, "Message type non-existent or not implemented"},
    {0x62, "Message not compatible with call state or message type non-existent or not implemented "},
    {0x63, "Information element/parameter non-existent or not implemented"},
    {0x64, "Invalid information element contents"},
    {0x65, "Message not compatible with call state"},
    {0x66, "Recovery on timer expiry"},
    {0x67, "Parameter non-existent or not implemented - passed on"},
    {0x6E, "Message with unrecognized parameter discarded"},
    {0x6F, "Protocol error, unspecified"},
    {0x7F, "Interworking, unspecified"},
};

const char* find_name(const CodeName* begin, const CodeName* end, unsigned code)
{
    // Linear search that returns the first entry with the code, or nullptr when the code is
    // absent.
    const CodeName* found = std::find_if(begin, end, [code](const CodeName& entry) { return entry.code == code; });
    return found == end ? nullptr : found->name;
}

const ElementKind* find_element(const ElementKind* begin, const ElementKind* end, unsigned id)
{
    const ElementKind* found = std::find_if(begin, end, [id](const ElementKind& entry) { return entry.id == id; });
    return found == end ? nullptr : found;
}

// ---------------------------------------------------------------------------
// Support

ElementOctets::ElementOctets(const unsigned char* element, const unsigned char* frame_end)
    : begin(std::min(element + 2, frame_end)), end(begin), declared(element + 1 < frame_end ? element[1] : 0)
{
    // Contents start after the identifier and length octets. When the frame ends first, end is the
    // frame end: an element three octets before the end that declares 5 gets begin at element + 2
    // and a size of 1. A missing length octet reads as 0.
    if (std::size_t(frame_end - begin) < declared)
        end = frame_end;
    else
        end = begin + declared;
}

int printbits(TraceText& out, unsigned char octet, int first, int count)
{
    int n = 0;
    // Bit numbers run 8 (most significant) to 1. Output goes from bit `first` down through `count`
    // bits and never below bit 1: printbits(out, o, 7, 2) prints bits 7 and 6.
    for (int bit = first; bit > first - count && bit >= 1; --bit)
        n += out.put(octet & (1u << (bit - 1)) ? '1' : '0');
    return n;
}

const unsigned char* skipext(const unsigned char* at, const unsigned char* end)
{
    // Returns the position just after the first octet with bit 8 set, or end. Called on octet 3 of
    // a cause, it skips octet 3 and its 3a extension.
    while (at < end)
        if (*at++ & 0x80)
            break;
    return at;
}

namespace {

// The letter of the extension octet after one whose bit 8 is clear: 3, 3a,
// 3b, ... An element of more extension octets than letters keeps 'z' rather
// than running into punctuation.
char next_letter(char letter)
{
    // A blank letter means an octet with no suffix, so the first extension becomes 'a'.
    return letter == ' ' ? 'a' : letter < 'z' ? char(letter + 1) : 'z';
}

int number_digits(TraceText& out, const unsigned char* from, const unsigned char* to)
{
    const int n = out.puts("    number digits ");
    return n + out.octets_as_text(from, to) + out.put('\n');
}

} // namespace

int octet_line(TraceText& out, const char* label, unsigned char octet)
{
    int n = out.puts(label);
    n += printbits(out, octet, 8, 8);
    return n + out.put('\n');
}

int cause_line(TraceText& out, const CodeName* begin, const CodeName* end, unsigned value)
{
    if (const char* text = find_name(begin, end, value))
        return out.printf("  cause value %x : %s \n", value, text);
    return out.printf("Unknown cause type %x!\n", value);
}

// ---------------------------------------------------------------------------
// Printers

int general(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    int n = 0;
    // Numbering starts at 3, the first octet after identifier and length. An octet with bit 8 set
    // closes its number; a clear bit 8 continues with a letter. Octets 0x01, 0x81, 0x90 print as
    // 3, 3a, 4.
    int number = 3;
    char letter = ' ';
    for (const unsigned char* at = e.begin; at < e.end; ++at) {
        n += out.printf("    octet %d%c ", number, letter);
        n += printbits(out, *at, 8, 8);
        n += out.put('\n');
        if (*at & 0x80) {
            ++number;
            letter = ' ';
        } else {
            letter = next_letter(letter);
        }
    }
    return n;
}

int display(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    int n = out.puts("   \"");
    n += out.octets_as_text(e.begin, e.end);
    return n + out.puts("\"\n");
}

int prchident(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    // Only octet 3 is shown; any later octets are not printed.
    return e.has(0) ? octet_line(out, "    octet 3 ", e.begin[0]) : 0;
}

int prcalled(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    if (!e.has(0))
        return 0;
    const int n = octet_line(out, "    octet 3 ", e.begin[0]);
    // Everything after octet 3 is printed as number digits.
    return n + number_digits(out, e.begin + 1, e.end);
}

int prcalling(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    if (!e.has(0))
        return 0;
    int n = octet_line(out, "    octet 3 ", e.begin[0]);
    const unsigned char* digits = e.begin + 1;
    // Octet 3a is present only when octet 3 has bit 8 clear, and the digits then start one octet
    // later.
    if (!(e.begin[0] & 0x80) && e.has(1)) {
        n += octet_line(out, "    octet 3a ", e.begin[1]);
        ++digits;
    }
    return n + number_digits(out, digits, e.end);
}

int prbearer(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    if (!e.has(0))
        return 0;
    int n = octet_line(out, "    octet 3  ", e.begin[0]);
    if (!e.has(1))
        return n;
    n += octet_line(out, "    octet 4  ", e.begin[1]);
    const unsigned char* at = e.begin + 2;
    // When the low five bits of octet 4 are 0x18, one extra octet, printed as 4.1, follows.
    if ((e.begin[1] & 0x1F) == 0x18 && at < e.end)
        n += octet_line(out, "    octet 4.1 ", *at++);
    // Octets 5, 6 and 7 are told apart by their layer identifier, bits 7-6.
    auto layer = [](unsigned char octet) { return (octet >> 5) & 3; };
    // The octet 5 group keeps going through 5a, 5b, and so on, until an octet with bit 8 set.
    // Octets 6 and 7 are taken at most once each, and only in that order, so an unexpected layer
    // value leaves the rest of the element unprinted.
    if (at < e.end && layer(*at) == 1) {
        char letter = ' ';
        while (at < e.end) {
            const unsigned char octet = *at++;
            n += out.printf("    octet 5%c ", letter);
            n += printbits(out, octet, 8, 8);
            n += out.put('\n');
            if (octet & 0x80)
                break;
            letter = next_letter(letter);
        }
    }
    if (at < e.end && layer(*at) == 2)
        n += octet_line(out, "    octet 6  ", *at++);
    if (at < e.end && layer(*at) == 3)
        n += octet_line(out, "    octet 7  ", *at++);
    return n;
}

int prcause(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    if (!e.has(0))
        return 0;
    const unsigned char octet3 = e.begin[0];
    int n = out.puts("    coding ");
    // Coding is bits 7-6 of octet 3 and location is bits 4-1; bit 5 is not shown.
    n += printbits(out, octet3, 7, 2);
    n += out.puts(" location ");
    n += printbits(out, octet3, 4, 4);
    n += out.put('\n');

    // If octet 3 and its extension fill the element, there is no cause value, and only coding and
    // location are printed.
    const unsigned char* at = skipext(e.begin, e.end);
    if (at == e.end)
        return n;
    n += cause_line(out, std::begin(cvlist), std::end(cvlist), *at++ & 0x7Fu);

    // Diagnostics: attribute, rejection and, while the rejection octet has
    // bit 8 clear, an available value.
    while (at < e.end) {
        n += out.printf("    diag attribute %d ", *at++ & 0x7F);
        if (at == e.end)
            return n + out.put('\n');
        const unsigned char rejection = *at++;
        n += out.printf(" rej %d ", rejection & 0x7F);
        if ((rejection & 0x80) || at == e.end)
            return n + out.put('\n');
        n += out.printf(" av %d\n", *at++ & 0x7F);
    }
    return n;
}

int prfacility(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    if (!e.has(0))
        return 0;
    int n = octet_line(out, "    octet 3 ", e.begin[0]);
    const unsigned char* at = e.begin + 1;
    while (at < e.end) {
        n += octet_line(out, "   octet 4 ", *at++);
        if (at == e.end)
            break;
        // The count uses the low seven bits. Contents are printed in space-padded hex.
        const std::size_t count = *at++ & 0x7Fu;
        n += out.printf("   octet 5 %d\n", int(count));
        // A count beyond the element shows what the element holds.
        const unsigned char* stop = at + std::min(count, std::size_t(e.end - at));
        n += out.puts("   contents ");
        for (; at < stop; ++at)
            n += out.printf("%2x ", *at);
        n += out.put('\n');
    }
    return n;
}

// ---------------------------------------------------------------------------
// Frame

const unsigned char* print_element(TraceText& out, ElementTable table, const unsigned char* element,
                                   const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    // element[0] is always inside the frame, since callers pass only positions before frame_end.
    // Unknown identifiers print their identifier and declared size instead of contents.
    if (const ElementKind* kind = find_element(table.begin, table.end, element[0])) {
        out.printf("  %s\n", kind->name);
        kind->printer(out, element, frame_end);
    } else {
        out.printf("  attribute %x attribute size %d\n", element[0], int(e.declared));
    }
    // Flags an element whose length octet is missing or whose contents stop before the declared
    // size.
    if (element + 1 >= frame_end || e.size() < e.declared)
        out.puts("    cut short by the frame end\n");
    // The returned position is always past the identifier octet, even for a cut element, so the
    // element walk in print_message always moves forward.
    return e.end;
}

namespace {

void print_single_octet(TraceText& out, unsigned char octet)
{
    // Bits 7-5 select the kind of single-octet element. For kind 2, only 0xA0 and 0xA1 print
    // anything.
    switch ((octet >> 4) & 7) {
    case 2:
        if (octet == 0xA0)
            out.puts("  More data\n");
        else if (octet == 0xA1)
            out.puts("  Sending complete\n");
        break;
    case 1:
        out.printf("  Shift %x\n", octet & 0x0F);
        break;
    case 3:
        out.printf("  Congestion level %x\n", octet & 0x0F);
        break;
    case 5:
        out.printf("  Repeat indicator %x\n", octet & 0x0F);
        break;
    default:
        out.printf("  Reserved %x\n", octet);
        break;
    }
}

// The Q.931 message of `size` octets at `message`: call reference, type and
// elements.
void print_message(TraceText& out, const unsigned char* message, unsigned size)
{
    const unsigned char* const end = message + size;
    // A first octet other than 0x08 stops decoding after this line; the line has no newline.
    if (message[0] != 0x08) {
        out.printf("Unknown protocol %x!", message[0]);
        return;
    }
    // Only the first octet of a call reference is read, however long the
    // reference says it is.
    if (size < 3 || (message[1] != 0 && size < 4)) {
        out.puts("frame too short\n");
        return;
    }
    const unsigned char reference = message[1] == 0 ? 0 : message[2];
    const unsigned char type = message[1] == 0 ? message[2] : message[3];
    const unsigned char* at = message + (message[1] == 0 ? 3 : 4);

    // Bit 8 of the reference octet picks the side text, and only its low seven bits are printed as
    // the reference.
    const char* side = reference & 0x80 ? "called" : "caller";
    if (const char* name = find_name(mtlist, type))
        out.printf("callref %d %s size %u message type %s\n", reference & 0x7F, side, size, name);
    else
        out.printf("callref %d %s size %u unknown message type %x!\n", reference & 0x7F, side, size, type);

    while (at < end) {
        // An octet with bit 8 set is a single-octet element; otherwise it begins an
        // identifier-length-contents element.
        if (*at & 0x80)
            print_single_octet(out, *at++);
        else
            at = print_element(out, table_of(ielist), at, end);
    }
}

} // namespace

void dlogframe(const unsigned char* frame, unsigned size, int to_user, char* buffer, std::size_t capacity)
{
    // With no room at all, nothing is written, not even a NUL.
    if (capacity == 0)
        return;
    TraceText out(buffer, capacity);
    for (unsigned i = 0; i < size; ++i)
        out.printf(" %02X", frame[i]);
    out.put('\n');
    // Too short for an address and a control field: the hex line alone, so
    // the trace never shows an earlier frame's text in its place.
    if (size <= 2) {
        out.terminate();
        return;
    }

    // SAPI is the top six bits of the first address octet, and TEI is the top seven bits of the
    // second.
    const unsigned sapi = frame[0] >> 2;
    const unsigned tei = frame[1] >> 1;
    const unsigned char control = frame[2];
    out.printf("frame %s ", to_user ? "network->user" : "user->network");

    unsigned header = 0;
    // TEI 127 is the broadcast address. Only SAPI 0 with control 0x03 has a message that is
    // decoded.
    if (tei == 127) {
        if (sapi == 63)
            out.puts("tei management:\n");
        else if (sapi != 0)
            out.printf("unknown sapi %u broadcast\n", sapi);
        else if (control != 0x03)
            out.puts("no UI broadcast\n");
        else {
            out.puts("broadcast\n");
            // Two address octets plus one control octet put the message at offset 3.
            header = 3;
        }
    } else if (sapi != 0) {
        out.printf("unknown sapi = %u; tei = %u\n", sapi, tei);
    } else if (control & 0x01) {
        out.printf("SFrame tei = %u (", tei);
        for (unsigned i = 2; i < size; ++i)
            out.printf("%02X ", frame[i]);
        out.puts(")\n");
    } else {
        out.printf("IFrame tei = %u\n", tei);
        // I-frames carry two control octets, so the message starts at offset 4.
        header = 4;
    }

    if (header != 0) {
        // A 4-octet I-frame has header 4 and no message, so it prints "frame too short".
        if (header >= size)
            out.puts("frame too short\n");
        else
            print_message(out, frame + header, size - header);
    }
    out.terminate();
}

} // namespace ISDN
