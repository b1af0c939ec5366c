#ifndef KELVORD_BOARD_HW_TESTS_H
#define KELVORD_BOARD_HW_TESTS_H

#include "core/ctrl_server.h"

#include <cstdint>
#include <iosfwd>

namespace LGCP { class BpcTestParams; }

// The shared-bus test of the controller's testBpc command, run through the
// TDM switch on the channels 8192 + 128 x bus + timeslot-start and the
// timeslot-length after it (a run may go on into the next buses):
//
//   write       drive the pattern onto the channels, read it back
//   read        compare what the channels carry with the pattern another
//               board drives
//   disconnect  disable the channels' outputs
//
// The pattern is the low octet of glibc's random() after srandom(seed), one
// value per channel in channel order, so a board running the read test
// compares against what a board running the write test with the same seed
// drives. The first mismatch is one line on the error stream and the answer
// busError; the channels after it are not looked at. A test blocks the loop
// until it is over (at most 127 channels and a sleep of 500 microseconds).
class HwTests : public CtrlSrv::Service {
public:
    static constexpr unsigned FirstSharedChannel = 8192;
    static constexpr unsigned ChannelsPerBus = 128;

    // The gateway's service, built on the first call.
    static HwTests& instance();

    HwTests() = default;

    void OnConnect() override {}
    void OnDisconnect() override {}
    // Claims testBpc only.
    bool OnCommand(const LGCP::Command& command) override;

    void OnTestBpc(const LGCP::BpcTestParams& params);
    void TestRead();
    void TestWrite();
    void TestDisconnect();

    // "bus ", the bus number and ": ".
    void PutHeader(std::ostream& os) const;

private:
    // Compares each channel with the next octet of the pattern: success when
    // all match, else the line of the first mismatch and busError.
    void CheckPattern(const char* failed, const char* expectedLabel, const char* readLabel);

    uint32_t bus_ = 0;
    uint32_t first_ = 0;
    uint32_t end_ = 0;
    uint32_t seed_ = 0;
};

#endif
