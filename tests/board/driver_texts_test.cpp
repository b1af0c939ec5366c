/*
 * Checks the fixed-text helpers of the board drivers: device path getters, codec names, RTP error
 * texts, the RtpErr value and the stream printers of RTP parameter records. Each test calls a
 * helper directly with chosen inputs and compares the text returned or printed; no device or
 * fixture is involved.
 */
#include "board/device_paths.h"
#include "board/driver_texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

namespace {

TEST(DevicePaths, NameEachDeviceByItsFixedPath)
{
    struct Case {
        const char* (*function)();
        const char* path;
    } cases[] = {
        {GetVoiceDevName, "/dev/voice"}, {GetMixerDevName, "/dev/mixer"},   {GetDTMFDevName, "/dev/dtmf"},
        {GetDSPDevName, "/dev/dsp"},     {GetRtpDevName, "/dev/rtp"},       {GetRtpExtDevName, "/dev/rtp_ext"},
        {GetModemDevName, "/dev/mctl"},  {GetMaintenance, "/dev/maintenance"}, {GetSpiTdmDevName, "/dev/spi_tdm"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.function(), c.path);
        // Comparing the pointers shows a getter hands out one stored string, so a caller may keep
        // the pointer.
        EXPECT_EQ(c.function(), c.function()) << "the same string on every call";
    }
}

TEST(CodecNames, NameTheNineCodecsAndNothingElse)
{
    const char* names[] = {"unknown", "g711", "g723", "g729", "tonec", "g711-rtp", "g729-rtp", "g723-rtp", "conf"};
    // Codes 0 to 8 map in order to the names above; -1 and 9 lie outside and get "invalid".
    for (int codec = 0; codec < 9; ++codec)
        EXPECT_STREQ(GetCodecAsStr(codec), names[codec]);
    EXPECT_STREQ(GetCodecAsStr(-1), "invalid");
    EXPECT_STREQ(GetCodecAsStr(9), "invalid");
}

TEST(RtpErrorTexts, GiveTheLibrarysMessageForEachKnownCode)
{
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "No error"},
        {0x3000002, "Parameter out of range"},
        {0x300010C, "Invalid port specified"},
        {0x300010E, "Unable to close session"},
        {0x3000111, "no data to receive at socket"},
        {0x3000114, "2 CSRCs on list have same SSRC"},
        {0x3000122, "Don't send this packet now"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(RTPStrError(c.code), c.text) << std::hex << c.code;
}

TEST(RtpErrorTexts, FormatAnUnknownCodeIntoOneSharedBuffer)
{
    // 0x300010D has no entry, so the text is formatted with the code in decimal: 0x300010D is
    // 50331917.
    const char* first = RTPStrError(0x300010D);
    EXPECT_STREQ(first, "Unknown RTP Error 50331917");
    // The next unknown code reuses the same buffer, so the pointer kept from the first call now
    // reads -5; a caller must copy the text before calling again.
    RTPStrError(-5);
    EXPECT_STREQ(first, "Unknown RTP Error -5");
}

TEST(RtpErr, PrintsTheErrnoOfTheMomentItWasMade)
{
    errno = ENOENT;
    RtpErr error(0x3000104);
    // errno is captured when the RtpErr is constructed; clearing it afterwards shows that printing
    // uses the saved value, not errno at print time.
    errno = 0;
    std::ostringstream os;
    os << error;
    EXPECT_EQ(os.str(), std::strerror(ENOENT));
    EXPECT_EQ(error.code(), 0x3000104);
    EXPECT_EQ(error.error(), ENOENT);
}

TEST(RtpRecordPrinters, WriteTheirFieldsInDecimalWhateverTheStreamsBase)
{
    std::ostringstream os;
    // Hex is set first, so any field printed in the stream's own base would show up in hex.
    os << std::hex;

    rtp_connection_params connection{};
    connection.packet_factor = 2;
    connection.rx_pt = 18;
    connection.tx_pt = 8;
    connection.ssrc = 4000000000u;
    connection.dst_port = 9999;  // not printed
    os << connection;
    // The fourth value is not printed, as the expected text shows.
    rtp_channel_info channel{17, -1, 3, 1};
    os << channel << '\n';
    os << rtp_attach_session_params{12, 345};
    os << rtp_ext_attach_session_params{-1, 0};
    os << rtp_ext_init_params{4919};
    os << 255;  // the stream's own base is left alone

    // ssrc must appear as 4000000000 rather than in hex, and the closing "ff" shows the printers
    // left the caller's hex base in place.
    EXPECT_EQ(os.str(),
              "  rtp_connection_params\n"
              "  {\n"
              "   packet_factor = 2\n"
              "   rx_pt = 18\n"
              "   tx_pt = 8\n"
              "   ssrc = 4000000000\n"
              "  }\n"
              "rtp_channel_info { tdm=17 dev_no=-1 chn=3 }\n"
              "  rtp_attach_session_params\n"
              "  {\n"
              "   fd_rtp = 12\n"
              "   pid_rtp = 345\n"
              "  }\n"
              "  rtp_ext_attach_session_params\n"
              "  {\n"
              "   fd_rtp = -1\n"
              "   pid_rtp = 0\n"
              "  }\n"
              "  rtp_ext_init_params\n"
              "  {\n"
              "   etype = 4919\n"
              "  }\n"
              "ff");
}

} // namespace
