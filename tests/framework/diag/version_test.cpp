/*
 * Checks the build record in Version::current, the name and suffix given to each Version::Type,
 * and that a Trace::Block writes enter and leave lines around its scope only when enabled.
 */
#include "framework/diag/trace.h"
#include "framework/diag/version.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(Version, TheBuildRecordCarriesTheBuildsTimeAndTag)
{
    const Version& v = Version::current;
    EXPECT_EQ(v.type(), Version::Snapshot);
    EXPECT_EQ(v.build(), 0);
    EXPECT_STREQ(v.text(), "");
    EXPECT_STREQ(v.time(), "2021-12-09 12:50");
    EXPECT_STREQ(v.tag(), "T211209-1250");
    EXPECT_STREQ(v.architecture(), "ppc");
    EXPECT_STRNE(v.user(), "");

    std::ostringstream os;
    // Streaming a version writes its tag alone.
    os << "[" << v << "]";
    EXPECT_EQ(os.str(), "[T211209-1250]");
}

TEST(Version, TypesHaveNamesAndSuffixes)
{
    struct {
        int type;
        const char* name;
        const char* suffix;
    } const cases[] = {
        {0, "snapshot", "S"}, {1, "test", "T"},   {2, "release", "R"},
        {3, "unit-test", "T"}, {7, "unknown", "U"}, {-1, "unknown", "U"},
    };
    for (const auto& c : cases) {
        // Values 7 and -1 match no named type and come out as "unknown" with suffix "U", while
        // unit-test shares the suffix "T" with test.
        Version::Type type = static_cast<Version::Type>(c.type);
        EXPECT_STREQ(version_string(type), c.name);
        EXPECT_STREQ(version_suffix(type), c.suffix);
        std::ostringstream os;
        os << type;
        EXPECT_EQ(os.str(), c.name);
    }
}

TEST(TraceBlock, WritesEnterAndLeaveAroundItsScopeWhenEnabled)
{
    std::ostringstream os;
    {
        Trace::Block on(true, "OnCommand", os);
        // A disabled block writes nothing, neither when built nor at the end of the scope.
        Trace::Block off(false, "quiet", os);
        os << "body\n";
    }
    EXPECT_EQ(os.str(), "Enter OnCommand\nbody\nLeave OnCommand\n");
}

} // namespace
