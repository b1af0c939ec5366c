/*
 * Tests the holder that follows one network interface: how it turns up/down samples into a run
 * status, how it gets each sample through the sampler, and what it logs on failure. A FakeSampler
 * living in a test is what the holder's updateNetIf reads and counts, so nothing there touches the
 * kernel. The KernelNetIfSampler tests instead use the real sampler and compare it with the list
 * from `ip -o link`. They are skipped where that command lists nothing.
 */
#include "monitoring/netif_status.h"
#include "framework/manual_clock.h"
#include "tests/monitoring/holder_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace {

using monitoringtest::FakeSampler;

struct FilterCase {
    const char* name;
    std::vector<int> samples;
    std::vector<bool> changes; // one per sample
    int runStatus;
};

class MajorityFilter : public ::testing::TestWithParam<FilterCase> {};

// The cases all follow one rule: the status is up once at least two of the last three samples are
// up. So [1] reads down, [1,1] reads up, and the window 1,0,0 reads down. The first sample always
// reports a change because the status starts at -1.
TEST_P(MajorityFilter, DecidesOnTheLastThreeSamples)
{
    NetIfDataHolder netIf(2, "eth0");
    std::vector<bool> changes;
    for (int sample : GetParam().samples)
        changes.push_back(netIf.setNetIfStatus(sample));
    EXPECT_EQ(changes, GetParam().changes);
    EXPECT_EQ(netIf.runStatus(), GetParam().runStatus);
    // Up maps to operStatus 1; down, and also the unknown start, map to 2.
    EXPECT_EQ(netIf.operStatus(), GetParam().runStatus == 1 ? 1 : 2);
    EXPECT_EQ(netIf.adminStatus(), netIf.operStatus());
    // Only the newest three samples are kept.
    EXPECT_LE(netIf.runSamples().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MajorityFilter,
    ::testing::Values(FilterCase{"FirstSampleUpReadsDown", {1}, {true}, 0},
                      FilterCase{"SecondSampleUpReadsUp", {1, 1}, {true, true}, 1},
                      FilterCase{"TwoSamplesMustBothBeUp", {1, 0}, {true, false}, 0},
                      FilterCase{"OneDownAmongThreeStaysUp", {1, 1, 0}, {true, true, false}, 1},
                      FilterCase{"TwoDownAmongThreeGoDown", {1, 1, 0, 0}, {true, true, false, true}, 0},
                      FilterCase{"OldestSampleIsForgotten", {0, 1, 1, 0, 1}, {true, false, true, false, false}, 1},
                      FilterCase{"DownFromTheStart", {0, 0}, {true, false}, 0}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(NetIfStatus, StartsUnknownAndDown)
{
    NetIfDataHolder netIf(1, "lo");
    EXPECT_EQ(netIf.runStatus(), -1);
    EXPECT_EQ(netIf.operStatus(), 2);
    EXPECT_EQ(netIf.adminStatus(), 2);
    EXPECT_TRUE(netIf.runSamples().empty());
    EXPECT_EQ(netIf.ifIndex(), 1);
    EXPECT_EQ(netIf.ifName(), "lo");
}

TEST(NetIfStatus, SamplesTheRunningFlagThroughTheSampler)
{
    FakeSampler sampler;
    sampler.names = {{2, "eth0"}};
    sampler.flagsOf = {{2, 0x1043}}; // up, running
    NetIfDataHolder netIf(2, "eth0");
    // A running interface reads down at the first sample, up at the second.
    EXPECT_TRUE(netIf.updateNetIf());
    EXPECT_EQ(netIf.runStatus(), 0);
    EXPECT_TRUE(netIf.updateNetIf());
    EXPECT_EQ(netIf.runStatus(), 1);
    EXPECT_EQ(netIf.operStatus(), 1);
    // After two running samples the window is 1,1,0, which still holds two ups, so the first
    // update returns false. The second makes it 1,0,0 and flips the status to down.
    sampler.flagsOf[2] = 0x1003; // up, not running
    EXPECT_FALSE(netIf.updateNetIf());
    EXPECT_TRUE(netIf.updateNetIf());
    EXPECT_EQ(netIf.runStatus(), 0);
    // Every successful open is matched by a close, even across status changes.
    EXPECT_EQ(sampler.opens, sampler.closes);
}

TEST(NetIfStatus, AFailedSampleLeavesTheEntryAsItWas)
{
    // The trace is what turns on the error lines checked below.
    monitoringtest::ScopedTrace trace;
    FakeSampler sampler;
    sampler.names = {{2, "eth0"}};
    NetIfDataHolder netIf(2, "eth0");

    testsupport::Capture log(std::clog);
    Mux::ManualClock clock;
    // The open succeeds and the flags read fails, so the socket is still closed. That is why
    // closes stays one below opens after the failed open that follows.
    EXPECT_FALSE(netIf.updateNetIf()); // no flags for index 2
    clock.advance(1000);
    sampler.openError = EMFILE;
    EXPECT_FALSE(netIf.updateNetIf());
    // Neither failure adds a sample or moves the status off its unknown start.
    EXPECT_EQ(netIf.runStatus(), -1);
    EXPECT_TRUE(netIf.runSamples().empty());
    EXPECT_EQ(sampler.opens, 2);
    EXPECT_EQ(sampler.closes, 1);
    EXPECT_EQ(log.text(), "Error ioctl socket:  errno=\"No such device\"\n"
                          "Error open socket:  errno=\"Too many open files\"\n");
}

// The same failed open as above, but with no ScopedTrace, so std::clog stays empty.
TEST(NetIfStatus, FailuresAreSilentWithoutTheTrace)
{
    FakeSampler sampler;
    sampler.openError = EMFILE;
    NetIfDataHolder netIf(2, "eth0");
    testsupport::Capture log(std::clog);
    EXPECT_FALSE(netIf.updateNetIf());
    EXPECT_EQ(log.text(), "");
}

// The kernel's own list, as iproute2 prints it: "<index>: <name>[@<link>]: ...".
std::vector<NetIfSampler::Interface> ipLink()
{
    std::vector<NetIfSampler::Interface> found;
    FILE* pipe = popen("ip -o link 2>/dev/null", "r");
    if (!pipe)
        return found;
    char buffer[4096];
    // A line such as "3: veth1@if5: <...>" reads as index 3, a colon, and the name "veth1@if5:".
    while (fgets(buffer, sizeof buffer, pipe)) {
        std::istringstream line(buffer);
        int index = 0;
        char colon = 0;
        std::string name;
        // Lines that do not start with "<number>:" are skipped.
        if (!(line >> index >> colon >> name) || colon != ':')
            continue;
        if (!name.empty() && name.back() == ':')
            name.pop_back();
        // The trailing colon is stripped first and then the "@link" part, so "veth1@if5:" becomes
        // "veth1". A name without '@' stays whole.
        name = name.substr(0, name.find('@'));
        found.push_back(NetIfSampler::Interface{index, name});
    }
    pclose(pipe);
    return found;
}

TEST(KernelNetIfSampler, ListsTheInterfacesThatIpLinkShowsInTheSameOrder)
{
    std::vector<NetIfSampler::Interface> expected = ipLink();
    if (expected.empty())
        GTEST_SKIP() << "ip -o link gave nothing";
    std::vector<NetIfSampler::Interface> got;
    // An index limit of 1 << 30 lifts the limit in practice, so the whole kernel list must match,
    // in order.
    ASSERT_TRUE(NetIfSampler::current().interfaces(1 << 30, got));
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].index, expected[i].index);
        EXPECT_EQ(got[i].name, expected[i].name);
    }

    // The holder watches the first sixteen indices only.
    std::vector<NetIfSampler::Interface> first;
    ASSERT_TRUE(NetIfSampler::current().interfaces(15, first));
    for (const auto& entry : first)
        EXPECT_LE(entry.index, 15);
}

TEST(KernelNetIfSampler, TheHolderWatchesWhatIpLinkShowsUpToIndexFifteen)
{
    std::vector<NetIfSampler::Interface> expected = ipLink();
    if (expected.empty())
        GTEST_SKIP() << "ip -o link gave nothing";
    // Only indices up to 15 stay, matching what the holder watches.
    expected.erase(std::remove_if(expected.begin(), expected.end(), [](const auto& entry) { return entry.index > 15; }),
                   expected.end());

    // The holder is built under a temporary root that has a var directory.
    testsupport::TempDir root;
    testsupport::ScopedRoot rootGuard(root.path());
    std::filesystem::create_directories(root.path() + "/var");
    MonitoringDataHolder holder;
    const auto& netIfs = holder.GetNetIfs();
    ASSERT_EQ(netIfs.size(), expected.size());
    for (size_t i = 0; i < netIfs.size(); ++i) {
        EXPECT_EQ(netIfs[i].ifIndex(), expected[i].index);
        EXPECT_EQ(netIfs[i].ifName(), expected[i].name);
    }
}

TEST(KernelNetIfSampler, ReadsTheLoopbackFlagsAlsoOnDescriptorZero)
{
    std::vector<NetIfSampler::Interface> list;
    ASSERT_TRUE(NetIfSampler::current().interfaces(1 << 30, list));
    auto loopback = std::find_if(list.begin(), list.end(), [](const auto& entry) { return entry.name == "lo"; });
    if (loopback == list.end())
        GTEST_SKIP() << "no loopback interface";

    // With standard input closed the sampler's socket is descriptor 0.
    int savedInput = fcntl(0, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(savedInput, 0);
    ::close(0);
    NetIfSampler& sampler = NetIfSampler::current();
    bool opened = sampler.open();
    std::string name;
    unsigned flags = 0;
    // The flags are read only if the socket opened.
    bool read = opened && sampler.flags(loopback->index, name, flags);
    sampler.close();
    // Standard input is restored before any ASSERT runs, because an ASSERT returns early and would
    // otherwise leave descriptor 0 closed for later tests.
    dup2(savedInput, 0);
    ::close(savedInput);

    ASSERT_TRUE(opened);
    ASSERT_TRUE(read);
    EXPECT_EQ(name, "lo");
    EXPECT_NE(flags & 0x8, 0u); // IFF_LOOPBACK
}

TEST(KernelNetIfSampler, AnIndexWithoutInterfaceFails)
{
    NetIfSampler& sampler = NetIfSampler::current();
    ASSERT_TRUE(sampler.open());
    std::string name;
    unsigned flags = 0;
    // Index 999999 is taken to have no interface, so the read fails even on a good socket.
    EXPECT_FALSE(sampler.flags(999999, name, flags));
    sampler.close();
}

} // namespace
