/*
 * Drives a MonitoringDataHolder made by the HolderTest fixture against a scratch root, where at()
 * puts an absolute path such as "/var/monitoring/dip" under that root and topLevel() lists what
 * /var/monitoring holds, directories with a trailing slash. The tests cover what construction and
 * destruction leave in /var/monitoring, the initial values that make every first setting a change,
 * status files written only on a change, the per-second limit on FAIL lines sent to std::clog, and
 * the framers, interfaces and controller process the holder looks up. A bare holder() call is made
 * where construction must happen before the next step.
 */
#include "tests/monitoring/holder_support.h"

#include "framework/manual_clock.h"
#include "framework/net.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace {

using monitoringtest::HolderTest;
using Strings = std::vector<std::string>;

TEST_F(HolderTest, ConstructionEmptiesOnlyTheTopLevelAndMakesTermCounters)
{
    // Files, an empty directory and a symlink sit at the top level beside files inside gw/ and
    // term_cnts/; after construction only those two subdirectories remain, their contents intact.
    root.write("var/monitoring/dip", "7");
    root.write("var/monitoring/board2", "3\nv\n1\n");
    root.write("var/monitoring/gw/0/contact", "x");
    root.write("var/monitoring/term_cnts/router", "12");
    std::filesystem::create_directories(at("/var/monitoring/empty"));
    std::filesystem::create_symlink(at("/var/monitoring/gw"), at("/var/monitoring/link"));

    holder();
    EXPECT_EQ(topLevel(), (Strings{"gw/", "term_cnts/"}));
    EXPECT_EQ(read("/var/monitoring/term_cnts/router"), "12");
    EXPECT_EQ(read("/var/monitoring/gw/0/contact"), "x");
}

TEST_F(HolderTest, AFreshRootGetsItsDirectoriesReadableByAll)
{
    // With nothing under the root, construction still makes term_cnts/; the mode checks want all
    // of the 0755 bits set and the group and other write bits (0022) clear.
    holder();
    EXPECT_EQ(topLevel(), (Strings{"term_cnts/"}));
    struct stat status;
    ASSERT_EQ(stat(at("/var/monitoring/term_cnts").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0755, 0755u);
    EXPECT_EQ(status.st_mode & 0022, 0u);
}

TEST_F(HolderTest, DestructionEmptiesTheTopLevelAgain)
{
    holder().setDipValue(5);
    holder().setConfigVersion(1, 2);
    root.write("var/monitoring/term_cnts/server", "1");
    std::filesystem::create_directories(at("/var/monitoring/empty"));
    // Destroying the holder removes the dip and config_version files it wrote, while term_cnts/,
    // which holds server, stays.
    made.reset();
    // An empty directory goes with the files; one that holds files stays.
    EXPECT_EQ(topLevel(), (Strings{"term_cnts/"}));
}

TEST_F(HolderTest, InitialValuesMakeEveryFirstReadingAChange)
{
    // Each initial value differs from a first real one, e.g. dip -1 against 0, so the first
    // setDipValue(0) already reports a change.
    EXPECT_EQ(holder().getDipValue(), -1);
    EXPECT_EQ(holder().getConfigVersion(), 0xffffffffu);
    EXPECT_EQ(holder().getConfigStamp(), 0xffffffffffffffffull);
    EXPECT_EQ(holder().getPowerStatus().asInt(), 0);
    EXPECT_EQ(holder().getSelfControllerStatus().asInt(), 0);
    EXPECT_EQ(holder().getBuildVersion(), "");
    EXPECT_TRUE(holder().GetBoardStatus().empty());
    EXPECT_TRUE(holder().GetSnmpCommands().get_commands().empty());
}

TEST_F(HolderTest, TheOwnAddressIsPrivateOrLoopback)
{
    const INet4::Addr& self = holder().getSelfHostAddress();
    uint32_t address = ntohl(self.address().sin_addr.s_addr);
    EXPECT_EQ(self.port(), 0);
    EXPECT_TRUE(Net::ifconfig_selects("", address, Net::ifconfig_private) || address == 0x7f000001)
        << self.GetStrAddr();
}

// One setter of the board's own values: the file it writes and its content.
struct FileCase {
    const char* name;
    // Returns the setter's result, true when the value changed.
    std::function<bool(MonitoringDataHolder&)> set;
    const char* path;
    // The exact bytes of the file, with no trailing newline.
    std::string content;
};

class StatusFile : public HolderTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(StatusFile, IsWrittenByteForByteOnAChangeOnly)
{
    const FileCase& c = GetParam();
    // The first call is a change from the initial value and writes the file; after the file is
    // removed, the same value again returns false and nothing is recreated, so the stored value,
    // not the file, decides whether to write.
    EXPECT_TRUE(c.set(holder()));
    EXPECT_EQ(read(c.path), c.content);
    std::filesystem::remove(at(c.path));
    EXPECT_FALSE(c.set(holder()));
    EXPECT_FALSE(exists(c.path));
}

// Power is written as a number (standby 1, both 3); the config version is eight hex digits, a dash
// and sixteen hex digits, so (0x12a, 1) gives "0000012a-0000000000000001".
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusFile,
    ::testing::Values(
        FileCase{"DipZero", [](MonitoringDataHolder& h) { return h.setDipValue(0); }, "/var/monitoring/dip", "0"},
        FileCase{"Dip255", [](MonitoringDataHolder& h) { return h.setDipValue(255); }, "/var/monitoring/dip", "255"},
        FileCase{"PowerBoth",
                 [](MonitoringDataHolder& h) { return h.setPowerStatus(LGCP::POWERStatus::both); },
                 "/var/monitoring/powerstatus", "3"},
        FileCase{"PowerStandby",
                 [](MonitoringDataHolder& h) { return h.setPowerStatus(LGCP::POWERStatus::standby); },
                 "/var/monitoring/powerstatus", "1"},
        FileCase{"ConfigVersion", [](MonitoringDataHolder& h) { return h.setConfigVersion(0x12a, 1); },
                 "/var/monitoring/config_version", "0000012a-0000000000000001"},
        FileCase{"ConfigVersionWide",
                 [](MonitoringDataHolder& h) { return h.setConfigVersion(0xdeadbeef, 0x0123456789abcdefULL); },
                 "/var/monitoring/config_version", "deadbeef-0123456789abcdef"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(HolderTest, PowerUnknownIsNoChangeAtFirstAndWrittenAsZeroLater)
{
    // The initial power status reads 0, the same as unknown, so a first unknown is no change and
    // writes nothing; after main ("2") it is a change and is written as "0".
    EXPECT_FALSE(holder().setPowerStatus(LGCP::POWERStatus::unknown));
    EXPECT_FALSE(exists("/var/monitoring/powerstatus"));
    EXPECT_TRUE(holder().setPowerStatus(LGCP::POWERStatus::main));
    EXPECT_EQ(read("/var/monitoring/powerstatus"), "2");
    EXPECT_TRUE(holder().setPowerStatus(LGCP::POWERStatus::unknown));
    EXPECT_EQ(read("/var/monitoring/powerstatus"), "0");
}

TEST_F(HolderTest, EitherHalfOfTheConfigurationVersionIsAChange)
{
    // Changing only the stamp (1 to 2) or only the version (0x12a to 0x12b) each counts as a
    // change and rewrites the file.
    EXPECT_TRUE(holder().setConfigVersion(0x12a, 1));
    EXPECT_TRUE(holder().setConfigVersion(0x12a, 2));
    EXPECT_EQ(read("/var/monitoring/config_version"), "0000012a-0000000000000002");
    EXPECT_TRUE(holder().setConfigVersion(0x12b, 2));
    EXPECT_EQ(holder().getConfigVersion(), 0x12bu);
    EXPECT_EQ(holder().getConfigStamp(), 2u);
}

TEST_F(HolderTest, AFileIsRewrittenInPlace)
{
    holder().setDipValue(255);
    struct stat before;
    ASSERT_EQ(stat(at("/var/monitoring/dip").c_str(), &before), 0);
    holder().setDipValue(7);
    struct stat after;
    ASSERT_EQ(stat(at("/var/monitoring/dip").c_str(), &after), 0);
    // An unchanged inode shows the second value went into the existing file rather than into a new
    // one put in its place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read("/var/monitoring/dip"), "7");
}

TEST_F(HolderTest, VersionsAreKeptWithoutAFile)
{
    using Setter = bool (MonitoringDataHolder::*)(std::string);
    using Getter = const std::string& (MonitoringDataHolder::*)() const;
    // Member-function pointers let one loop treat the four string setters alike: "" is no change
    // from the initial empty text, the same text twice changes only once, and the trailing newline
    // is kept as given.
    const std::pair<Setter, Getter> versions[] = {
        {&MonitoringDataHolder::setBuildVersion, &MonitoringDataHolder::getBuildVersion},
        {&MonitoringDataHolder::setFPGAVersion, &MonitoringDataHolder::getFPGAVersion},
        {&MonitoringDataHolder::setBootVersion, &MonitoringDataHolder::getBootVersion},
        {&MonitoringDataHolder::setBoardVersion, &MonitoringDataHolder::getBoardVersion},
    };
    for (const auto& [set, get] : versions) {
        EXPECT_FALSE((holder().*set)(""));
        EXPECT_TRUE((holder().*set)("2.4.1\n"));
        EXPECT_FALSE((holder().*set)("2.4.1\n"));
        EXPECT_EQ((holder().*get)(), "2.4.1\n");
    }
    EXPECT_EQ(topLevel(), (Strings{"term_cnts/"}));
}

TEST_F(HolderTest, AFileThatCannotBeWrittenIsReportedAndTheValueStillChanges)
{
    holder();
    std::filesystem::remove_all(at("/var/monitoring"));
    testsupport::Capture log(std::clog);
    // With /var/monitoring gone after construction the write fails, yet the setter still returns
    // true, the new value is kept and one FAIL line names the path.
    EXPECT_TRUE(holder().setDipValue(3));
    EXPECT_EQ(holder().getDipValue(), 3);
    EXPECT_EQ(log.text(), "FAIL create temporary file </var/monitoring/dip> with code=2\n");
}

TEST_F(HolderTest, AFileThatCannotTakeItsTextIsReported)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    holder();
    // /dev/full opens but fails every write, so the failure comes at writing and gets its own
    // message.
    std::filesystem::create_symlink("/dev/full", at("/var/monitoring/dip"));
    testsupport::Capture log(std::clog);
    EXPECT_TRUE(holder().setDipValue(3));
    EXPECT_EQ(log.text(), "FAIL write status file </var/monitoring/dip> with code=28\n");
}

TEST_F(HolderTest, ADirectoryThatCannotBeMadeIsReported)
{
    // Removing the root's var directory before construction makes creating /var/monitoring/ fail.
    std::filesystem::remove(at("/var"));
    testsupport::Capture log(std::clog);
    holder();
    // The second failure, in the same second, is held back.
    EXPECT_EQ(log.text(), "FAIL create monitoring catalog </var/monitoring/> with code=2\n");
}

TEST_F(HolderTest, FailureLinesAreLimitedPerSecond)
{
    Mux::ManualClock clock;
    holder();
    std::filesystem::remove_all(at("/var/monitoring"));
    testsupport::Capture log(std::clog);
    // Twenty-five failures in the same second: the first is printed and the other 24 are held
    // back.
    for (int value = 0; value < 25; ++value)
        holder().setDipValue(value);
    // One second later on the manual clock, the next failure is printed with the count held back
    // since the last printed line, 24.
    clock.advance(1000);
    holder().setDipValue(100);
    EXPECT_EQ(log.text(), "FAIL create temporary file </var/monitoring/dip> with code=2\n"
                          "FAIL create temporary file </var/monitoring/dip> with code=2"
                          " (24 similar lines held back)\n");
}

TEST_F(HolderTest, FramersAreFoundAtTheDriverPathsAndNumberedByPath)
{
    // Of the driver files 0, 2 and 4 only 0 and 2 become framers; a framer's number is its file's
    // number plus one (0 gives 1, 2 gives 3) and its status path is that file.
    root.write("proc/driver/hdlc/peb22554/0", "");
    root.write("proc/driver/hdlc/peb22554/2", "");
    root.write("proc/driver/hdlc/peb22554/4", "");
    const auto& framers = holder().GetFramers();
    ASSERT_EQ(framers.size(), 2u);
    EXPECT_EQ(framers[0].framerNumber(), 1);
    EXPECT_EQ(framers[0].statusPath(), "/proc/driver/hdlc/peb22554/0");
    EXPECT_EQ(framers[1].framerNumber(), 3);
    EXPECT_EQ(framers[1].statusPath(), "/proc/driver/hdlc/peb22554/2");
}

TEST_F(HolderTest, NoFramerPathGivesNoFramers)
{
    EXPECT_TRUE(holder().GetFramers().empty());
}

TEST_F(HolderTest, InterfacesAreListedInIndexOrderUpToIndexFifteen)
{
    // The names come unordered; the list is sorted by interface index, index 16 is left out while
    // 15 stays, and an interface starts with run status -1.
    sampler.names = {{2, "eth0"}, {1, "lo"}, {15, "wan"}, {16, "late"}};
    const auto& netIfs = holder().GetNetIfs();
    ASSERT_EQ(netIfs.size(), 3u);
    EXPECT_EQ(netIfs[0].ifIndex(), 1);
    EXPECT_EQ(netIfs[0].ifName(), "lo");
    EXPECT_EQ(netIfs[1].ifIndex(), 2);
    EXPECT_EQ(netIfs[1].ifName(), "eth0");
    EXPECT_EQ(netIfs[2].ifIndex(), 15);
    EXPECT_EQ(netIfs[2].runStatus(), -1);
}

TEST_F(HolderTest, TheControllerProcessIsLookedUpByName)
{
    // No process of this machine is named "controller".
    EXPECT_EQ(holder().updateControllerPID(), -1);
}

} // namespace
