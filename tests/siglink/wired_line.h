#ifndef KELVORD_TESTS_SIGLINK_WIRED_LINE_H
#define KELVORD_TESTS_SIGLINK_WIRED_LINE_H

#include "board/hwmux.h"
#include "board/sim/board.h"
#include "board/sim/line_end.h"
#include "core/traces.h"
#include "framework/manual_clock.h"
#include "framework/multiplexer.h"
#include "platform/paths.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

// Two HDLC channels of the simulated board, timeslot 16 of E1 trunks 0 and 1,
// whose line ends are wired to each other as by a cable between two boards.
// The fixture of a link engine adds its two ends and calls wire() once their
// channels are active.
class WiredLine : public ::testing::Test {
protected:
    WiredLine()
    {
        Platform::setRoot(root.path());
        HwMux::instance();
        board.hal().powerOn();
        board.mcc().powerOn();
        traces = TraceCtl();
    }
    ~WiredLine() override
    {
        lines.remove(16);
        lines.remove(48);
        Platform::setRoot("");
    }

    void wire()
    {
        lines.add(16);
        lines.add(48);
        lines.find(16)->wire(lines.find(48));
        settle();
    }
    // Loop passes until the line is quiet.
    void settle()
    {
        for (int i = 0; i < 20; ++i)
            multiplexer.pass(0);
    }
    void wait(unsigned ms)
    {
        for (unsigned done = 0; done < ms; done += 100) {
            clock.advance(100);
            settle();
        }
    }

    testsupport::TempDir root;
    Mux::ManualClock clock;
    Board::Sim::SimulatedBoard& board = Board::Sim::board();
    Board::Sim::LineEnds& lines = Board::Sim::lineEnds();
};

#endif
