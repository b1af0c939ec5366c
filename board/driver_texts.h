#ifndef KELVORD_BOARD_DRIVER_TEXTS_H
#define KELVORD_BOARD_DRIVER_TEXTS_H

#include "board/rtp_driver.h"

#include <cstdint>
#include <iosfwd>

// Texts for the RTP engine's driver: codec names, the RTP library's error
// messages, an error holder, and printers of the driver records for logs.

// The codec's name ("g711", "g729-rtp", ...); "invalid" outside 0..8.
const char* GetCodecAsStr(int codec);

// An RTP library error: the errno of the moment it was made and the
// library's code. Printed as the system's text for that errno.
class RtpErr {
public:
    explicit RtpErr(int code);
    int error() const { return errno_; }
    int code() const { return code_; }
    void Put(std::ostream& os) const;

private:
    int32_t errno_;
    int32_t code_;
};

std::ostream& operator<<(std::ostream& os, const RtpErr& error);

// The message of an RTP library error code. An unknown code is formatted into
// one static buffer, which the next unknown code overwrites.
extern "C" const char* RTPStrError(int code);

// Log printers. All numbers are decimal, whatever the stream's base, which
// they leave as it was.
std::ostream& operator<<(std::ostream& os, const rtp_connection_params& params);
std::ostream& operator<<(std::ostream& os, const rtp_channel_info& info);
std::ostream& operator<<(std::ostream& os, const rtp_attach_session_params& params);
std::ostream& operator<<(std::ostream& os, const rtp_ext_attach_session_params& params);
std::ostream& operator<<(std::ostream& os, const rtp_ext_init_params& params);

#endif
