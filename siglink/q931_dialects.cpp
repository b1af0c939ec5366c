/*
 * Element tables and printers for National ISDN-1 codesets 0, 5 and 6 and for 1TR6 codesets 0 and
 * 6, the name tables these printers look values up in, and a hex formatter. Each printer takes an
 * element at its identifier octet and reads its contents through ElementOctets, so no read goes
 * past the length octet or the frame end. It writes indented lines into the TraceText and returns
 * the characters written, so the printers here plug into print_element() just as the decoder's own
 * do. Nothing here holds state.
 */
#include "siglink/q931_dialects.h"

#include <algorithm>
#include <iterator>

namespace ISDN {

// NI-1 codeset 0, in ascending identifier order; an element with no printer of its own goes to
// general_ni1.
const ElementKind ielist_ni1[21] = {
    {0x04, "Bearer Capability", prbearer_ni1},
    {0x08, "Cause", prcause},
    {0x14, "Call State", general_ni1},
    {0x18, "Channel Identification", prchident},
    {0x1E, "Progress Indicator", general_ni1},
    {0x27, "Notification Indicator", general_ni1},
    {0x2C, "Keypad Facility", prtext},
    {0x32, "Information Request", general_ni1},
    {0x34, "Signal", general_ni1},
    {0x38, "Feature Activation", general_ni1},
    {0x39, "Feature Indication", prfeatureind},
    {0x3A, "Service Profile Identification (SPID)", prtext},
    {0x3B, "Endpoint Identifier", general_ni1},
    {0x6C, "Calling Party Number", prcalling},
    {0x6D, "Calling Party Subaddress", general_ni1},
    {0x70, "Called Party Number", prcalled},
    {0x71, "Called Party Subaddress", general_ni1},
    {0x74, "Redirecting Number", general_ni1},
    {0x78, "Transit Network Selection", general_ni1},
    {0x7C, "Low Layer Compatibility", general_ni1},
    {0x7D, "High Layer Compatibility", general_ni1},
};

// NI-1 codeset 5; the display text is the one element here with a decoder of its own.
const ElementKind ielist_ni1_cs5[2] = {
    {0x1D, "Operator system access", general_ni1},
    {0x2A, "Display text", disptext_ni1},
};

const ElementKind ielist_ni1_cs6[1] = {
    {0x7B, "Call appearance", general_ni1},
};

// 1TR6 codeset 0: the cause goes to the 1TR6 cause printer, and the three address elements reuse
// prcalled; the rest get the generic octet dump.
const ElementKind we_0[10] = {
    {0x08, "Cause", prcause_1tr6},
    {0x0C, "Connecting Address", prcalled},
    {0x10, "Call IDentity", general},
    {0x18, "Channel IDentity", general},
    {0x20, "Network Specific Facility", general},
    {0x28, "Display", general},
    {0x2C, "Keypad", general},
    {0x6C, "Origination Address", prcalled},
    {0x70, "Destination Address", prcalled},
    {0x7E, "User Info", general},
};

// 1TR6 codeset 6: charging goes to prcharge and the date is shown as plain text.
const ElementKind we_6[7] = {
    {0x01, "Service Indicator", general},
    {0x02, "Charging Information", prcharge},
    {0x03, "Date", prtext},
    {0x05, "Facility Select", general},
    {0x06, "Facility Status", general},
    {0x07, "Status Called", general},
    {0x08, "Additional Transmission Attributes", general},
};

// Keyed by the 7-bit cause value; prcause_1tr6 drops bit 8 before the lookup.
const CodeName cause_1tr6[26] = {
    {0x01, "Invalid Call Reference"},
    {0x03, "Bearer Service Not Implemented"},
    {0x07, "Caller Identity unknown"},
    {0x08, "Caller Identity in Use"},
    {0x0A, "No Channels available"},
    {0x10, "Facility Not Implemented"},
    {0x11, "Facility Not Subscribed"},
    {0x20, "Outgoing calls barred"},
    {0x21, "User Access Busy"},
    {0x22, "Negative GBG"},
    {0x23, "Unknown  GBG"},
    {0x25, "No SPV known"},
    {0x35, "Destination not obtainable"},
    {0x38, "Number changed"},
    {0x39, "Out Of Order"},
    {0x3A, "No User Response"},
    {0x3B, "User Busy"},
    {0x3D, "Incoming Barred"},
    {0x3E, "Call Rejected"},
    {0x59, "Network Congestion"},
    {0x5A, "Remote User initiated"},
    {0x70, "Local Procedure Error"},
    {0x71, "Remote Procedure Error"},
    {0x72, "Remote User Suspend"},
    {0x73, "Remote User Resumed"},
    {0x7F, "User Info Discarded"},
};

// Taken from the array itself, so the range handed to cause_line follows the table (26 entries
// now) when entries are added or removed.
const int cause_1tr6_len = int(std::size(cause_1tr6));

// Tag names for disptext_ni1; tags 0x80 and 0x81 are absent because that printer handles them
// before any lookup.
const CodeName dtaglist[22] = {
    {0x82, "Continuation"},
    {0x83, "Called address"},
    {0x84, "Cause"},
    {0x85, "Progress indicator"},
    {0x86, "Notification indicator"},
    {0x87, "Prompt"},
    {0x88, "Accumlated digits"},
    {0x89, "Status"},
    {0x8A, "Inband"},
    {0x8B, "Calling address"},
    {0x8C, "Reason"},
    {0x8D, "Calling party name"},
    {0x8E, "Called party name"},
    {0x8F, "Orignal called name"},
    {0x90, "Redirecting name"},
    {0x91, "Connected name"},
    {0x92, "Originating restrictions"},
    {0x93, "Date & time of day"},
    {0x94, "Call Appearance ID"},
    {0x95, "Feature address"},
    {0x96, "Redirection name"},
    {0x9E, "Text"},
};

// NI-1 numbers its extension octets as Q.931 does.
int general_ni1(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    return general(out, element, frame_end);
}

// Every content octet goes on one indented line as escaped text; an element with no content octets
// still gives the indent and the line end.
int prtext(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    int n = out.puts("    ");
    n += out.octets_as_text(e.begin, e.end);
    return n + out.put('\n');
}

// One line per octet that is present, each with its bits and a name for the few values known. For
// example, contents 80 90 give "octet 3  10000000 Speech" and "octet 4  10010000 64 kbps, circuit
// mode".
int prbearer_ni1(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    if (!e.has(0))
        return 0;
    int n = out.puts("    octet 3  ");
    n += printbits(out, e.begin[0], 8, 8);
    switch (e.begin[0]) {
    case 0x80: n += out.puts(" Speech"); break;
    case 0x88: n += out.puts(" Unrestricted digital information"); break;
    case 0x90: n += out.puts(" 3.1 kHz audio"); break;
    default: n += out.puts(" Unknown information-transfer capability"); break;
    }
    n += out.put('\n');
    if (!e.has(1))
        return n;
    n += out.puts("    octet 4  ");
    n += printbits(out, e.begin[1], 8, 8);
    switch (e.begin[1]) {
    case 0x90: n += out.puts(" 64 kbps, circuit mode"); break;
    case 0xC0: n += out.puts(" Packet mode"); break;
    default: n += out.puts(" Unknown transfer mode"); break;
    }
    n += out.put('\n');
    // Octet 5 is shown only when the length octet declares it, not merely because the frame holds
    // more octets after the element.
    if (e.declared <= 2 || !e.has(2))
        return n;
    n += out.puts("    octet 5  ");
    n += printbits(out, e.begin[2], 8, 8);
    switch (e.begin[2]) {
    // The rate-adaption text ends its own line, so octet 5a gets a line of its own; that line's
    // end comes from the final put.
    case 0x21:
        n += out.puts(" Rate adaption\n");
        if (e.has(3)) {
            n += out.puts("    octet 5a ");
            n += printbits(out, e.begin[3], 8, 8);
        }
        break;
    case 0xA2: n += out.puts(" u-law"); break;
    default: n += out.puts(" Unknown UI layer 1 protocol"); break;
    }
    return n + out.put('\n');
}

// Octet 3 first. Octet 4 follows only when neither bit of the mask 0x50 is set in octet 3, and the
// next octet is then the status. For example, contents 40 01 have 0x40 & 0x50 non-zero, so status
// is octet index 1, value 1, giving "Active".
int prfeatureind(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    if (!e.has(0))
        return 0;
    int n = octet_line(out, "    octet 3  ", e.begin[0]);
    std::size_t status = 1;
    if (!(e.begin[0] & 0x50) && e.has(1)) {
        n += octet_line(out, "    octet 4  ", e.begin[1]);
        status = 2;
    }
    if (!e.has(status))
        return n;
    static const char* const texts[] = {"Idle", "Active", "Prompt", "Pending"};
    const unsigned char value = e.begin[status];
    n += out.puts("    Status:  ");
    // Values 0 to 3 have names; any higher status value shows as reserved.
    n += out.puts(value < std::size(texts) ? texts[value] : "(Reserved)");
    return n + out.put('\n');
}

int disptext_ni1(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    if (!e.has(0))
        return 0;
    // Display types other than 0x80 are not taken apart, so they give this one line.
    if (e.begin[0] != 0x80)
        return out.puts("    Unknown display type\n");
    // Entries {tag; length n; n characters} up to the element's end; an entry
    // whose tag or length octet the element does not hold ends the list.
    int n = 0;
    const unsigned char* at = e.begin + 1;
    // For example, entry 8D 03 'A' 'B' 'C' finds 0x8D in dtaglist and prints "    Calling party
    // name: ABC".
    while (e.end - at >= 2) {
        const unsigned char tag = at[0];
        const std::size_t count = at[1];
        at += 2;
        if (tag == 0x80 || tag == 0x81) {
            // These tags carry one octet more before their characters.
            if (at == e.end)
                break;
            ++at;
        } else if (const char* name = find_name(dtaglist, tag)) {
            n += out.printf("    %s: ", name);
        } else {
            n += out.printf("    (unknown display tag %2x): ", tag);
        }
        // A count larger than what is left of the element is cut at the element's end, which also
        // ends the loop.
        const unsigned char* stop = at + std::min(count, std::size_t(e.end - at));
        n += out.octets_as_text(at, stop);
        n += out.put('\n');
        at = stop;
    }
    return n;
}

int prcause_1tr6(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    // A length octet the frame holds with the value 0 is reported as a valid empty cause, not as
    // nothing.
    if (element + 1 < frame_end && e.declared == 0)
        return out.puts("   OK (cause length=0)\n");
    if (!e.has(0))
        return 0;
    int n = 0;
    // The second content octet is read only when the length octet declares it. Its bits 7-6 print
    // as coding and bits 4-1 as location.
    if (e.declared > 1 && e.has(1)) {
        n += out.puts("    coding ");
        n += printbits(out, e.begin[1], 7, 2);
        n += out.puts(" location ");
        n += printbits(out, e.begin[1], 4, 4);
        n += out.put('\n');
    }
    // The cause value is the first content octet with bit 8 dropped, so 0x83 looks up 0x03.
    return n + cause_line(out, cause_1tr6, cause_1tr6 + cause_1tr6_len, e.begin[0] & 0x7Fu);
}

// The first content octet is shown as bits, and all the octets after it as text on the same line.
int prcharge(TraceText& out, const unsigned char* element, const unsigned char* frame_end)
{
    const ElementOctets e(element, frame_end);
    if (!e.has(0))
        return 0;
    int n = out.puts("    GEA ");
    n += printbits(out, e.begin[0], 8, 8);
    n += out.puts("  Anzahl: ");
    n += out.octets_as_text(e.begin + 1, e.end);
    return n + out.put('\n');
}

int QuickHex(char* buffer, std::size_t size, const unsigned char* octets, std::size_t count)
{
    // TraceText needs room for at least the zero, so an empty buffer gets nothing and the result
    // is 0.
    if (size == 0)
        return 0;
    TraceText out(buffer, size);
    // For example, octets 01 02 03 in a buffer of 16 give " 01 02 03" and the function returns 10,
    // the zero included.
    for (std::size_t i = 0; i < count; ++i)
        out.printf(" %02X", octets[i]);
    return int(out.terminate()) + 1;
}

} // namespace ISDN
