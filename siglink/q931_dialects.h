#ifndef KELVORD_SIGLINK_Q931_DIALECTS_H
#define KELVORD_SIGLINK_Q931_DIALECTS_H

// Element tables and printers of two national Q.931 dialects beside the
// decoder of q931_decoder.h: National ISDN-1 (codeset 0, 5 and 6) and 1TR6
// (codeset 0 and 6, with its own cause values), the NI-1 display tags, and a
// plain hex formatter. The frame trace selects none of them; they follow the
// decoder's printer conventions, so print_element() decodes an element with
// any of these tables.
//
// Texts are kept as operators know them, misspellings included.

#include "siglink/q931_decoder.h"

namespace ISDN {

extern const ElementKind ielist_ni1[21];
extern const ElementKind ielist_ni1_cs5[2];
extern const ElementKind ielist_ni1_cs6[1];
extern const ElementKind we_0[10];
extern const ElementKind we_6[7];
extern const CodeName cause_1tr6[26];
extern const int cause_1tr6_len;
extern const CodeName dtaglist[22];

int general_ni1(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int prtext(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int prbearer_ni1(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int prfeatureind(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int disptext_ni1(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int prcause_1tr6(TraceText& out, const unsigned char* element, const unsigned char* frame_end);
int prcharge(TraceText& out, const unsigned char* element, const unsigned char* frame_end);

// Each of `count` octets as a blank and two upper-case hex digits, then the
// terminating zero, in `buffer` of `size` characters (a longer text is cut
// with the zero inside). Returns the characters written, the zero included.
int QuickHex(char* buffer, std::size_t size, const unsigned char* octets, std::size_t count);

} // namespace ISDN

#endif
