#ifndef KELVORD_SIGLINK_Q931_TRACE_H
#define KELVORD_SIGLINK_Q931_TRACE_H

namespace ISDN {

// Decodes one LAPD frame (address field first, `length` octets) into `out`
// as zero-terminated text for a frame line of the LAPD trace, ending with
// its own line end. `netToUser` is non-zero for a frame that goes from the
// network to the user. The text, with its terminating zero, never goes
// beyond the 1024 characters of `out`; a longer text is cut there.
void dlogframe(const unsigned char* frame, unsigned length, int netToUser, char* out);

} // namespace ISDN

#endif
