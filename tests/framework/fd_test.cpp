/*
 * Checks Fd, which owns a POSIX descriptor, against the kernel's own state. Copies duplicate the
 * descriptor into a new number with close-on-exec, moves hand the number over, and close,
 * destruction and a failed open release it. The helpers read descriptor flags and compare device
 * and inode, so each claim is checked on the kernel rather than on Fd's view. Errno keeps the
 * number that errno held when it was constructed.
 */
#include "framework/error.h"
#include "framework/fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <utility>

namespace {

bool closeOnExec(int fd)
{
    // F_GETFD returns the descriptor flags, and only the FD_CLOEXEC bit is tested.
    return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

bool isOpen(int fd)
{
    // F_GETFD fails with -1 on a number that is not open.
    return fcntl(fd, F_GETFD) != -1;
}

bool sameFile(int a, int b)
{
    struct stat x, y;
    // Equal device and inode mean both numbers refer to the same file.
    return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

TEST(Fd, CopiesDuplicateTheDescriptorWithCloseOnExec)
{
    Fd none;
    Fd copyOfNone(none);
    EXPECT_FALSE(copyOfNone.is_valid());
    EXPECT_FALSE(copyOfNone);
    EXPECT_EQ(none.dup(), -1);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Fd reader(ends[0]), writer(ends[1]);
    // The raw pipe end gains close-on-exec once an Fd takes it.
    EXPECT_TRUE(closeOnExec(ends[0]));

    Fd copy(reader);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.lowlevel_fd(), reader.lowlevel_fd());
    EXPECT_TRUE(sameFile(copy.lowlevel_fd(), reader.lowlevel_fd()));
    EXPECT_TRUE(closeOnExec(copy.lowlevel_fd()));

    // Fd converts to its number for write and read, so data sent into the pipe is readable through
    // the duplicate.
    ASSERT_EQ(write(writer, "ab", 2), 2);
    char got[2];
    EXPECT_EQ(read(copy, got, 2), 2);

    Fd& alias = copy;
    int before = copy.lowlevel_fd();
    // Self-assignment must keep the descriptor open and unchanged.
    copy = alias;
    EXPECT_EQ(copy.lowlevel_fd(), before);
    EXPECT_TRUE(isOpen(before));

    // Assigning another Fd replaces the copy, and the reader it duplicated stays open.
    copy = writer;
    EXPECT_TRUE(sameFile(copy.lowlevel_fd(), writer.lowlevel_fd()));
    EXPECT_TRUE(isOpen(reader.lowlevel_fd()));
}

TEST(Fd, MovingHandsTheDescriptorOver)
{
    Fd original(open("/dev/null", O_RDONLY));
    int number = original.lowlevel_fd();
    Fd moved(std::move(original));
    EXPECT_EQ(moved.lowlevel_fd(), number);
    EXPECT_FALSE(original.is_valid());

    Fd target(open("/dev/null", O_RDONLY));
    int replaced = target.lowlevel_fd();
    // Move assignment closes the descriptor the target held before.
    target = std::move(moved);
    EXPECT_EQ(target.lowlevel_fd(), number);
    EXPECT_FALSE(isOpen(replaced));
}

TEST(Fd, CloseAndDestructionReleaseTheDescriptor)
{
    Fd none;
    errno = 0;
    EXPECT_EQ(none.close(), -1);
    EXPECT_EQ(errno, EBADF);

    Fd handle(open("/dev/null", O_RDONLY));
    int number = handle.lowlevel_fd();
    // Closing through the handle leaves it invalid, so a second close gives -1.
    EXPECT_EQ(close(handle), 0);
    EXPECT_FALSE(handle.is_valid());
    EXPECT_FALSE(isOpen(number));
    EXPECT_EQ(handle.close(), -1);

    {
        Fd scoped(open("/dev/null", O_RDONLY));
        number = scoped.lowlevel_fd();
        // errno is set inside the scope so the test can show that the destructor's close leaves it
        // unchanged.
        errno = ENOENT;
    }
    EXPECT_EQ(errno, ENOENT) << "closing in a destructor must keep the error a log line reports";
    EXPECT_FALSE(isOpen(number));
}

TEST(Fd, OpensAndSwitchesBlockingMode)
{
    Fd handle;
    EXPECT_FALSE(handle.NonBlock());
    ASSERT_TRUE(handle.open("/dev/null", O_RDWR));
    EXPECT_TRUE(closeOnExec(handle.lowlevel_fd()));

    EXPECT_TRUE(handle.NonBlock());
    EXPECT_TRUE(fcntl(handle.lowlevel_fd(), F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(BlockMode(handle.lowlevel_fd()));
    EXPECT_FALSE(fcntl(handle.lowlevel_fd(), F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(NonBlockMode(-1));
    EXPECT_FALSE(BlockMode(-1));

    SetCloexec(handle.lowlevel_fd(), false);
    EXPECT_FALSE(closeOnExec(handle.lowlevel_fd()));
    SetCloexec(handle.lowlevel_fd(), true);
    EXPECT_TRUE(closeOnExec(handle.lowlevel_fd()));

    int previous = handle.lowlevel_fd();
    // A failed open closes the descriptor held before and leaves the handle invalid; Errno is
    // built right after, while errno still holds the failure.
    EXPECT_FALSE(handle.open("/nonexistent/kelvord", O_RDONLY));
    Errno error;
    EXPECT_FALSE(handle.is_valid());
    EXPECT_FALSE(isOpen(previous));
    EXPECT_EQ(error.value(), ENOENT);
}

TEST(Errno, PrintsOnlyTheSystemTextOfTheCapturedNumber)
{
    errno = ENOENT;
    // Errno reads errno when it is constructed, so the later EIO does not change what it prints.
    Errno error;
    errno = EIO;
    std::ostringstream os;
    os << error;
    EXPECT_EQ(os.str(), "No such file or directory");
    EXPECT_EQ(error.value(), ENOENT);
}

} // namespace
