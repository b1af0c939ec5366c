/*
 * Holds the golden table of whole frames, each with its direction and the exact trace text the
 * decoder must produce for it. DecodesEachFrameToItsGoldenText runs every entry through dlogframe
 * and compares. Each expected text is built in layers: a hex dump of all the octets, then a line
 * for the link-layer address and control fields, then the call reference and message type, then
 * the lines of each element. Entries cover link-layer frames and decoder error paths as well as
 * whole messages. The array is an inline variable, so every file that includes this header shares
 * one definition.
 */
#ifndef KELVORD_TESTS_SIGLINK_Q931_GOLDEN_FRAMES_H
#define KELVORD_TESTS_SIGLINK_Q931_GOLDEN_FRAMES_H

// Whole frames and the trace text each must give: the golden table of the
// decoder, which tshark's reading of the same frames checks as well.

namespace q931test {

struct FrameCase {
    // Short label that is streamed with a failed comparison to name the case.
    const char* what;
    // Octets as hexadecimal pairs separated by blanks, read by q931test::hex; the frame ends after
    // the last pair.
    const char* frame;
    // Selects the direction word in the expected text: 1 gives "network->user" and 0 gives
    // "user->network".
    int to_user;
    // The full expected text, line ends included. "Unknown protocol 41!" is the only expected text
    // here that ends without a line end, and it must stay that way.
    const char* text;
};

// As a worked example of the sizes, the RELEASE frame has 12 octets and shows "size 8", which is
// 12 minus the 4-octet address and control header. The broadcast SETUP has 8 octets and shows
// "size 5", because it is read from its fourth octet. A call-reference octet of 81 reads as
// "callref 1 called", and 01 reads as "callref 1 caller". In the two-octet call-reference case,
// the text reads 01 as ALERTING and then 05 A1 as attribute 5 of size 161, which runs past the
// frame end.
inline const FrameCase frames[] = {
    {"a 3-octet I frame", "00 01 00", 0, " 00 01 00\nframe user->network IFrame tei = 0\nframe too short\n"},
    {"SETUP with call reference 0x81, sending complete, 0xA5 and a called number",
     "02 01 00 00 08 01 81 05 A1 A5 70 04 81 31 32 33", 1,
     " 02 01 00 00 08 01 81 05 A1 A5 70 04 81 31 32 33\n"
     "frame network->user IFrame tei = 0\n"
     "callref 1 called size 12 message type SETUP\n"
     "  Sending complete\n"
     "  Called party number\n"
     "    octet 3 10000001\n"
     "    number digits 123\n"},
    {"a two-octet call reference takes its second octet for the message type",
     "00 01 00 00 08 02 00 01 05 A1 04 03 80 90 A3 18 03 A9 83 81 70 04 81 31 32 33", 0,
     " 00 01 00 00 08 02 00 01 05 A1 04 03 80 90 A3 18 03 A9 83 81 70 04 81 31 32 33\n"
     "frame user->network IFrame tei = 0\n"
     "callref 0 caller size 22 message type ALERTING\n"
     "  attribute 5 attribute size 161\n"
     "    cut short by the frame end\n"},
    {"RELEASE with cause 08 02 80 90", "00 01 00 00 08 01 01 4D 08 02 80 90", 0,
     " 00 01 00 00 08 01 01 4D 08 02 80 90\n"
     "frame user->network IFrame tei = 0\n"
     "callref 1 caller size 8 message type RELEASE\n"
     "  Cause\n"
     "    coding 00 location 0000\n"
     "  cause value 10 : Normal call clearing \n"},
    {"a broadcast SETUP is decoded from its fourth octet", "02 FF 03 08 01 01 05 A1", 1,
     " 02 FF 03 08 01 01 05 A1\n"
     "frame network->user broadcast\n"
     "callref 1 caller size 5 message type SETUP\n"
     "  Sending complete\n"},
    {"a broadcast UI frame without a message", "02 FF 03", 1,
     " 02 FF 03\nframe network->user broadcast\nframe too short\n"},
    {"TEI management", "FC FF 03 0F 12 34 01 FF", 1, " FC FF 03 0F 12 34 01 FF\nframe network->user tei management:\n"},
    {"a broadcast of another SAPI", "04 FF 03 08", 0, " 04 FF 03 08\nframe user->network unknown sapi 1 broadcast\n"},
    {"a broadcast that is not UI", "00 FF 7F", 0, " 00 FF 7F\nframe user->network no UI broadcast\n"},
    {"another SAPI to one TEI", "0C 81 00 00", 0, " 0C 81 00 00\nframe user->network unknown sapi = 3; tei = 64\n"},
    {"an RR frame", "00 01 01 05", 0, " 00 01 01 05\nframe user->network SFrame tei = 0 (01 05 )\n"},
    {"a SABME frame", "00 01 7F", 1, " 00 01 7F\nframe network->user SFrame tei = 0 (7F )\n"},
    {"another protocol discriminator", "00 01 00 00 41 01 02 03", 0,
     " 00 01 00 00 41 01 02 03\nframe user->network IFrame tei = 0\nUnknown protocol 41!"},
    {"an unknown message type", "00 01 00 00 08 01 01 99", 0,
     " 00 01 00 00 08 01 01 99\nframe user->network IFrame tei = 0\ncallref 1 caller size 4 unknown message type 99!\n"},
    {"the global call reference", "00 01 00 00 08 00 75", 0,
     " 00 01 00 00 08 00 75\nframe user->network IFrame tei = 0\ncallref 0 caller size 3 message type STATUS ENQUIRY\n"},
    {"a message without its type", "00 01 00 00 08 01 81", 0,
     " 00 01 00 00 08 01 81\nframe user->network IFrame tei = 0\nframe too short\n"},
    {"every kind of single octet", "00 01 00 00 08 01 01 7B 80 90 A0 A1 A5 B5 C2 D1 E0 F3", 0,
     " 00 01 00 00 08 01 01 7B 80 90 A0 A1 A5 B5 C2 D1 E0 F3\n"
     "frame user->network IFrame tei = 0\n"
     "callref 1 caller size 14 message type INFORMATION\n"
     "  Reserved 80\n"
     "  Shift 0\n"
     "  More data\n"
     "  Sending complete\n"
     "  Congestion level 5\n"
     "  Reserved c2\n"
     "  Repeat indicator 1\n"
     "  Reserved e0\n"
     "  Reserved f3\n"},
    {"an element the table does not hold, then one the frame cuts", "00 01 00 00 08 01 01 7B 5F 02 01 02 5F", 0,
     " 00 01 00 00 08 01 01 7B 5F 02 01 02 5F\n"
     "frame user->network IFrame tei = 0\n"
     "callref 1 caller size 9 message type INFORMATION\n"
     "  attribute 5f attribute size 2\n"
     "  attribute 5f attribute size 0\n"
     "    cut short by the frame end\n"},
};

} // namespace q931test

#endif
