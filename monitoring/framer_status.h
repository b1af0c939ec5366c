#ifndef KELVORD_MONITORING_FRAMER_STATUS_H
#define KELVORD_MONITORING_FRAMER_STATUS_H

#include <cstdint>
#include <string>
#include <vector>

// The last known state of one E1 framer, read from the text that the framer
// driver publishes as "/proc/driver/hdlc/peb22554/<n>": lines separated by
// 0x0A, five of which matter, each holding a 26-character key and a value up
// to the line end:
//
//   "Current state           : "  free text, "No Carrier" when there is none
//   "Loss of Signal          : "  "yes" or anything else
//   "Loss of Frame Alignment : "  "yes" or anything else
//   "Receive Slip Negative   : "  a decimal number
//   "Receive Slip Positive   : "  a decimal number
//
// The initial values ("absent", both losses reported) are what a framer
// without a line shows, so the first text of a working framer is a change.
class FramerDataHolder {
public:
    // The driver's directory; a framer's file is this followed by its number
    // minus 1 in decimal. A system path: it is opened under the path root.
    static const char* const statusDirectory;

    FramerDataHolder(int number, const std::string& path);

    // Parses one status text (the octets up to the first zero octet, all of
    // them when there is none) and tells whether any field changed. A text
    // without any of the keys changes nothing.
    bool setFramerStatus(std::vector<unsigned char>& text);
    bool setFramerStatus(const unsigned char* text, size_t length);

    bool carrier() const { return carrier_; }
    const std::string& stateText() const { return stateText_; }
    bool lossOfSignal() const { return lossOfSignal_; }
    bool lossOfFrameAlignment() const { return lossOfFrameAlignment_; }
    int32_t slipNegative() const { return slipNegative_; }
    int32_t slipPositive() const { return slipPositive_; }
    int32_t framerNumber() const { return framerNumber_; }
    // The system path of the status file (open it under the path root).
    const std::string& statusPath() const { return statusPath_; }

private:
    bool applyLine(const char* line, size_t length);

    bool carrier_ = false;
    std::string stateText_ = "absent";
    bool lossOfSignal_ = true;
    bool lossOfFrameAlignment_ = true;
    int32_t slipNegative_ = 0;
    int32_t slipPositive_ = 0;
    int32_t framerNumber_;
    std::string statusPath_;
};

#endif
