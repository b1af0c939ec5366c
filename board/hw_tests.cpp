/*
 * Serves the controller's testBpc command on the TDM switch. OnTestBpc stores the bus, the channel
 * run and the seed, reseeds the generator and picks one test by mode, answering invalidParams for
 * any other mode. The read test and the write test's check share CheckPattern, so both draw the
 * same octet sequence from the same seed. Each path answers exactly once, through Success or
 * Error.
 */
#include "board/hw_tests.h"

#include "board/hwmux.h"
#include "framework/diag/ext.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

namespace {

// Long enough for the switch to play the written octets before they are
// read back; the outputs to settle after they are disabled.
const useconds_t afterWrite = 500;
const useconds_t afterDisable = 250;

uint8_t nextPatternOctet()
{
    // Only the low octet of each random() value is kept, so every channel consumes exactly one
    // draw of the sequence.
    return uint8_t(random() & 0xFF);
}

} // namespace

HwTests& HwTests::instance()
{
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe.
    static HwTests service;
    return service;
}

void HwTests::PutHeader(std::ostream& os) const
{
    os << "bus " << bus_ << ": ";
}

bool HwTests::OnCommand(const LGCP::Command& command)
{
    // Returning false tells the caller that this service did not take the command.
    if (!command.testBpc_isSelected())
        return false;
    OnTestBpc(command.get_testBpc());
    return true;
}

void HwTests::OnTestBpc(const LGCP::BpcTestParams& params)
{
    bus_ = params.get_bus().getValue();
    // Example: bus 2, timeslot start 5 and length 3 give first_ 8192 + 256 + 5 = 8453 and end_
    // 8456, so the run covers channels 8453, 8454 and 8455.
    first_ = FirstSharedChannel + ChannelsPerBus * bus_ + params.get_timeslot_start().getValue();
    end_ = first_ + params.get_timeslot_length().getValue();
    seed_ = uint32_t(params.get_seed().getValue());
    // Reseeding here makes a read test start at the pattern's first octet.
    srandom(seed_);

    const LGCP::BpcTestMode& mode = params.get_mode();
    if (mode.read_isSelected())
        TestRead();
    else if (mode.write_isSelected())
        TestWrite();
    else if (mode.disconnect_isSelected())
        TestDisconnect();
    else
        Error(LGCP::ErrorCause::invalidParams);
}

void HwTests::CheckPattern(const char* failed, const char* expectedLabel, const char* readLabel)
{
    HwMux& mux = HwMux::instance();
    for (uint32_t channel = first_; channel < end_; ++channel) {
        uint8_t expected = nextPatternOctet();
        // Read yields 255 when the channel is refused or cannot be read, so such a channel fails
        // unless its pattern octet is also 255.
        uint8_t read = uint8_t(mux.Read(int(channel)));
        if (read == expected)
            continue;
        // The channel is printed modulo 128, which gives the timeslot within its bus rather than
        // the switch channel number.
        std::cerr << ext::header(this) << failed << channel % ChannelsPerBus << expectedLabel
                  << ext::hex(&expected, &expected + 1) << readLabel << ext::hex(&read, &read + 1) << std::endl;
        Error(LGCP::ErrorCause::busError);
        return;
    }
    Success();
}

void HwTests::TestRead()
{
    CheckPattern("test failed on channel ", " expected ", " read ");
}

void HwTests::TestWrite()
{
    HwMux& mux = HwMux::instance();
    for (uint32_t channel = first_; channel < end_; ++channel)
        mux.Write(int(channel), nextPatternOctet());
    usleep(afterWrite);
    // Restarting the generator with the same seed replays the octets just written, so each channel
    // is compared with what it was given.
    srandom(seed_);
    CheckPattern("write failed on channel ", " write ", " written ");
}

void HwTests::TestDisconnect()
{
    HwMux& mux = HwMux::instance();
    for (uint32_t channel = first_; channel < end_; ++channel)
        mux.Disable(int(channel));
    usleep(afterDisable);
    Success();
}
