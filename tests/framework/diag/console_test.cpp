/*
 * Tests Console's switches of standard input: binary mode on a pseudo-terminal, non-blocking mode,
 * and the messages written to std::cerr when standard input is not a terminal or is closed.
 * StandardInput swaps a descriptor into slot 0 for one scope and restores the original afterwards,
 * so the rest of the test run keeps its real input.
 */
#include "framework/diag/console.h"

#include "../test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace {

// Puts another descriptor (or none) in the place of standard input meanwhile.
class StandardInput {
public:
    // saved_ keeps a duplicate of the real standard input for the destructor to put back; a
    // negative replacement leaves descriptor 0 closed.
    explicit StandardInput(int replacement) : saved_(dup(STDIN_FILENO))
    {
        if (replacement >= 0)
            dup2(replacement, STDIN_FILENO);
        else
            close(STDIN_FILENO);
    }
    ~StandardInput()
    {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

TEST(Console, BinaryModeTurnsOffLineEditingAndEchoButKeepsSignalKeys)
{
    // A fresh pseudo-terminal pair gives a real terminal whose settings can be read back after the
    // switch; O_NOCTTY keeps it from becoming the controlling terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios before;
    tcgetattr(terminal, &before);
    // These preconditions show that canonical mode and signal keys start switched on, so the later
    // checks prove a change.
    ASSERT_TRUE(before.c_lflag & ICANON);
    ASSERT_TRUE(before.c_lflag & ISIG);
    {
        StandardInput input(terminal);
        testsupport::Capture errors(std::cerr);
        Console::SwitchToBinaryMode();
        Console::SwitchToNonBlockMode();
        EXPECT_EQ(errors.text(), "");
        EXPECT_TRUE(fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK);
    }
    termios after;
    tcgetattr(terminal, &after);
    // Canonical input and every echo flag must end cleared, ISIG must stay set, and IEXTEN must be
    // left as it was.
    for (tcflag_t cleared : {ICANON, ECHO, ECHOE, ECHOK, ECHONL, ECHOPRT, ECHOCTL})
        EXPECT_FALSE(after.c_lflag & cleared) << cleared;
    EXPECT_TRUE(after.c_lflag & ISIG);
    EXPECT_EQ(after.c_lflag & IEXTEN, before.c_lflag & IEXTEN);
    close(terminal);
    close(master);
}

TEST(Console, FailuresAreReportedOnTheErrorStream)
{
    int null = open("/dev/null", O_RDONLY);
    {
        StandardInput input(null);
        testsupport::Capture errors(std::cerr);
        // /dev/null is open but is not a terminal, so reading its attributes fails.
        Console::SwitchToBinaryMode();
        EXPECT_EQ(errors.text(), "can't obtain terminal attributes\n");
    }
    {
        // With descriptor 0 closed, the non-blocking switch fails and writes only the given
        // message.
        StandardInput input(-1);
        testsupport::Capture errors(std::cerr);
        Console::SwitchToNonBlockMode();
        EXPECT_EQ(errors.text(), "can't switch terminal to blocked mode\n");
    }
    close(null);
}

} // namespace
