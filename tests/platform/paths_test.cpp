/*
 * Checks that Platform::path puts the root set by Platform::setRoot in front of absolute paths
 * only, with the root's trailing slashes dropped, so a root of "/" or "" adds nothing, and that
 * relative and empty paths come back unchanged.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace {

struct RootCase {
    const char* root;
    const char* absolute;
    const char* expected;
};

class PathRoot : public ::testing::TestWithParam<RootCase> {
protected:
    void TearDown() override { Platform::setRoot(saved); }
    // Read when the fixture is built, before the test body changes the root, so TearDown can put
    // the root back for later tests.
    std::string saved = Platform::root();
};

TEST_P(PathRoot, PrefixesOnlyAbsolutePaths)
{
    const RootCase& c = GetParam();
    Platform::setRoot(c.root);
    EXPECT_EQ(Platform::path(c.absolute), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathRoot, ::testing::Values(
    RootCase{"", "/var/run/server.pid", "/var/run/server.pid"},
    RootCase{"/", "/dev/log", "/dev/log"},
    RootCase{"/tmp/r", "/dev/misc/gw-wd", "/tmp/r/dev/misc/gw-wd"},
    RootCase{"/tmp/r///", "/var/monitoring/", "/tmp/r/var/monitoring/"},
    RootCase{"/tmp/r", "relative/file", "relative/file"},
    RootCase{"/tmp/r", "", ""}));

} // namespace
