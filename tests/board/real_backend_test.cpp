#include "board/device_real.h"
#include "board/hal_driver.h"
#include "framework/fd.h"
#include "tests/framework/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The board's own drivers are not on this machine; what can be checked here is
// that the real backend opens under the path root and passes every call to the
// system unchanged.
TEST(RealBackend, OpensUnderThePathRootAndPassesCallsToTheSystem)
{
    testsupport::TempDir root;
    testsupport::ScopedRoot scoped(root.path());
    root.write("dev/hal", "");

    Fd hal(Board::Real::open("/dev/hal", O_RDWR));
    ASSERT_TRUE(hal.is_valid());
    EXPECT_NE(fcntl(hal.lowlevel_fd(), F_GETFD) & FD_CLOEXEC, 0);

    hal_mux_disable_args args{8192};
    EXPECT_EQ(Board::Real::ioctl(hal.lowlevel_fd(), HAL_MUX_DISABLE, &args), -1);
    EXPECT_EQ(errno, ENOTTY) << "a plain file is no driver";
    EXPECT_EQ(Board::Real::ioctlValue(hal.lowlevel_fd(), 0x40044204, 3), -1);
    EXPECT_EQ(errno, ENOTTY);

    EXPECT_EQ(Board::Real::write(hal.lowlevel_fd(), "PING", 4), 4);
    ASSERT_EQ(lseek(hal.lowlevel_fd(), 0, SEEK_SET), 0);
    char text[8] = {};
    EXPECT_EQ(Board::Real::read(hal.lowlevel_fd(), text, sizeof text), 4);
    EXPECT_STREQ(text, "PING");

    EXPECT_EQ(Board::Real::open("/dev/dsp", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
