/*
 * Supplies printable texts for the RTP engine's driver: codec names by index, RTP library messages
 * by error code, an error value that keeps the errno of its moment, and log printers for the
 * driver's records. The record printers write every number through std::to_string, so the stream's
 * base flags never apply, and the two attach-session printers share one block layout.
 */
#include "board/driver_texts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

const char* GetCodecAsStr(int codec)
{
    static const char* const names[] = {
        "unknown", "g711", "g723", "g729", "tonec", "g711-rtp", "g729-rtp", "g723-rtp", "conf",
    };
    // The bound comes from the table's own size, nine entries: e.g. 5 gives "g711-rtp", while -1
    // or 9 give "invalid".
    if (codec < 0 || codec >= static_cast<int>(sizeof names / sizeof names[0]))
        return "invalid";
    return names[codec];
}

// errno is read in the initialiser, so the object must be made right after the failing call,
// before any other call can change errno.
RtpErr::RtpErr(int code) : errno_(errno), code_(code) {}

void RtpErr::Put(std::ostream& os) const
{
    // Prints only the system text of the captured errno; the library code is kept for code() but
    // not printed here.
    os << std::strerror(errno_);
}

std::ostream& operator<<(std::ostream& os, const RtpErr& error)
{
    error.Put(os);
    return os;
}

extern "C" const char* RTPStrError(int code)
{
    // Codes are matched exactly by a linear scan of the table, and the first matching entry's text
    // is returned.
    struct Message {
        int code;
        const char* text;
    };
    static const Message messages[] = {
        {0, "No error"},
        {0x3000002, "Parameter out of range"},
        {0x3000004, "Memory allocation failed"},
        {0x3000008, "Allocated buffer too small"},
        {0x3000101, "Maximum number of contexts exceeded"},
        {0x3000102, "Context destroyed or never created"},
        {0x3000103, "Socket not open for reading or writing"},
        {0x3000104, "Can't obtain a new socket"},
        {0x3000105, "Can't bind socket"},
        {0x3000106, "Unable to set socket option"},
        {0x3000107, "Unable to write to socket"},
        {0x3000108, "Unable to read from socket"},
        {0x3000109, "Socket does not belong to session"},
        {0x300010A, "Change not allowed during open session"},
        {0x300010B, "Invalid address specified"},
        {0x300010C, "Invalid port specified"},
        {0x300010E, "Unable to close session"},
        {0x300010F, "No such membership info"},
        {0x3000110, "Invalid rtpprofile specified"},
        {0x3000111, "no data to receive at socket"},
        {0x3000112, "Packet looped back"},
        {0x3000113, "CSRC list not yet set"},
        {0x3000114, "2 CSRCs on list have same SSRC"},
        {0x3000115, "Packet has incorrect format"},
        {0x3000116, "Person not session member"},
        {0x3000117, "Person data protected"},
        {0x3000118, "No such sender in current session"},
        {0x3000119, "No such SDES field"},
        {0x300011A, "Encryption / decryption function not set"},
        {0x300011B, "Packet was unsuccessfully decrypted"},
        {0x300011C, "End of iterating list"},
        {0x300011D, "Not allowed to recurse"},
        {0x300011E, "SSRC in use"},
        {0x300011F, "Couldn't get socket name"},
        {0x3000120, "No such contributor"},
        {0x3000121, "CSRC list full"},
        {0x3000122, "Don't send this packet now"},
    };
    for (const Message& message : messages)
        if (message.code == code)
            return message.text;
    // A code not in the table is formatted here: e.g. 7 yields "Unknown RTP Error 7"; 64 octets
    // hold the prefix and any int, so the text is never cut.
    static char unknown[64];
    std::snprintf(unknown, sizeof unknown, "Unknown RTP Error %d", code);
    return unknown;
}

namespace {

// Decimal whatever the stream's base, without touching its flags.
std::string decimal(long long value)
{
    // std::to_string ignores the stream's basefield, so a stream left in hex by earlier output
    // still shows 255 as 255.
    return std::to_string(value);
}

void putSessionRecord(std::ostream& os, const char* name, int32_t fd, int32_t pid)
{
    // Both attach-session records print through this one block, differing only in the record name
    // shown on the first line.
    os << "  " << name << '\n'
       << "  {\n"
       << "   fd_rtp = " << decimal(fd) << '\n'
       << "   pid_rtp = " << decimal(pid) << '\n'
       << "  }\n";
}

} // namespace

std::ostream& operator<<(std::ostream& os, const rtp_connection_params& params)
{
    // Block layout: the record name, an opening brace, one indented field per line, a closing
    // brace, each line ended by a newline.
    os << "  rtp_connection_params\n"
       << "  {\n"
       << "   packet_factor = " << decimal(params.packet_factor) << '\n'
       << "   rx_pt = " << decimal(params.rx_pt) << '\n'
       << "   tx_pt = " << decimal(params.tx_pt) << '\n'
       << "   ssrc = " << decimal(params.ssrc) << '\n'
       << "  }\n";
    return os;
}

std::ostream& operator<<(std::ostream& os, const rtp_channel_info& info)
{
    // Unlike the block printers, this writes one line with no trailing newline, so it can sit
    // inside a longer log line.
    return os << "rtp_channel_info {"
              << " tdm=" << decimal(info.tdm) << " dev_no=" << decimal(info.dev_no) << " chn=" << decimal(info.chn)
              << " }";
}

std::ostream& operator<<(std::ostream& os, const rtp_attach_session_params& params)
{
    putSessionRecord(os, "rtp_attach_session_params", params.fd_rtp, params.pid_rtp);
    return os;
}

std::ostream& operator<<(std::ostream& os, const rtp_ext_attach_session_params& params)
{
    putSessionRecord(os, "rtp_ext_attach_session_params", params.fd_rtp, params.pid_rtp);
    return os;
}

std::ostream& operator<<(std::ostream& os, const rtp_ext_init_params& params)
{
    os << "  rtp_ext_init_params\n"
       << "  {\n"
       << "   etype = " << decimal(params.etype) << '\n'
       << "  }\n";
    return os;
}
