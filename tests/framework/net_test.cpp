/*
 * Checks the interface helpers of Net against fixed cases and against the running kernel. The
 * first test drives ifconfig_selects with a table of names, addresses and modes. The second
 * rebuilds the expected list by applying that same predicate to what iproute2 prints, then
 * compares it with what ifconfig returns. The third runs ifconfig inside a fresh network namespace
 * that holds 41 addresses. The last test compares hostname with uname. hostOrder turns the dotted
 * text of a test into the host-order number that ifconfig_selects takes.
 */
#include "framework/net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sched.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

uint32_t hostOrder(const char* dotted)
{
    in_addr address;
    inet_pton(AF_INET, dotted, &address);
    return ntohl(address.s_addr);
}

TEST(NetIfconfig, ModesSelectByNameAndByAddressRange)
{
    using namespace Net;
    struct {
        const char* name;
        const char* address;
        ifconfig_mode_t mode;
        bool selected;
    } const cases[] = {
        {"lo", "127.0.0.1", 0, true},
        {"lo", "127.0.0.1", ifconfig_nonloopback, false},
        {"LO", "127.0.0.1", ifconfig_nonloopback, false},
        {"lo", "127.0.0.1", ifconfig_private, false},
        {"eth0", "192.168.1.5", ifconfig_private, true},
        {"eth0", "192.168.1.5", ifconfig_nonloopback, true},
        {"eth1", "62.1.2.3", ifconfig_private, false},
        {"eth1", "62.1.2.3", ifconfig_nonloopback, true},
        {"eth1", "62.1.2.3", 0, true},
        {"eth0", "10.255.255.255", ifconfig_private, true},
        {"eth0", "11.0.0.1", ifconfig_private, false},
        {"eth0", "172.15.255.255", ifconfig_private, false},
        {"eth0", "172.16.0.0", ifconfig_private, true},
        {"eth0", "172.31.255.255", ifconfig_private, true},
        {"eth0", "172.32.0.0", ifconfig_private, false},
        {"eth0", "192.169.0.1", ifconfig_private, false},
        {"eth0", "169.254.3.4", ifconfig_linklocal, true},
        {"eth0", "169.254.3.4", ifconfig_private, false},
        {"lo", "169.254.3.4", ifconfig_linklocal | ifconfig_private, true},
        {"lo", "10.1.1.1", ifconfig_nonloopback | ifconfig_private, true},
        {"lo", "62.1.2.3", ifconfig_nonloopback | ifconfig_linklocal, false},
    };
    // The message names the row, so a failure shows which name, address and mode disagreed.
    for (const auto& c : cases)
        EXPECT_EQ(ifconfig_selects(c.name, hostOrder(c.address), c.mode), c.selected)
            << c.name << " " << c.address << " mode " << c.mode;
}

// The interfaces and primary addresses as iproute2 lists them.
std::vector<std::pair<std::string, std::string>> listedByIp()
{
    std::vector<std::pair<std::string, std::string>> listed;
    // stderr is discarded, so if ip is missing or fails, no lines are read and the list stays
    // empty, which the caller's assertion reports.
    FILE* ip = popen("ip -4 -o addr show 2>/dev/null", "r");
    if (!ip)
        return listed;
    char line[1024];
    while (fgets(line, sizeof line, ip)) {
        std::istringstream words(line);
        std::string index, name, family, address;
        words >> index >> name >> family >> address;
        if (family == "inet" && std::string(line).find(" secondary ") == std::string::npos)
            listed.emplace_back(name, address.substr(0, address.find('/')));
    }
    pclose(ip);
    return listed;
}

// For every mode, ip's list is filtered through ifconfig_selects to give the expected addresses,
// so this test checks how ifconfig enumerates, not the selection rules.
TEST(NetIfconfig, AgreesWithTheKernelsInterfaceList)
{
    auto listed = listedByIp();
    ASSERT_FALSE(listed.empty()) << "ip lists no IPv4 address";
    // The single bits 1, 2 and 4 are each tried alone, and 5 is the combination 1|4.
    for (Net::ifconfig_mode_t mode : {0u, 1u, 2u, 4u, 5u}) {
        std::vector<std::string> expected;
        for (const auto& [name, address] : listed)
            if (Net::ifconfig_selects(name.c_str(), hostOrder(address.c_str()), mode))
                expected.push_back(address);

        std::list<INet4::Addr> found;
        // A placeholder already in the list shows that ifconfig appends: the count it returns must
        // equal the list size minus this one entry, and the entry is popped before the comparison.
        found.push_back(INet4::Addr(std::string("1.2.3.4:5")));
        int count = Net::ifconfig(found, mode);
        ASSERT_EQ(count, int(found.size()) - 1) << "mode " << mode;
        found.pop_front();
        std::vector<std::string> actual;
        for (const INet4::Addr& address : found) {
            // Every address that is found carries port 0.
            EXPECT_EQ(address.port(), 0);
            actual.push_back(address.GetStrAddr());
        }
        // Both lists are sorted, so only membership is compared and the enumeration order does not
        // matter.
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected) << "mode " << mode;
    }
}

// More interfaces than the board's list ever held: a buffer sized for a fixed
// number of records of another target's size would cut the list short.
TEST(NetIfconfig, ReadsALongInterfaceListWhole)
{
    // The child reports through the pipe as text: the count, then each address after a space. Its
    // exit codes are 77 when no namespace can be made, 78 when ip fails, and 79 when the write is
    // short.
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A network namespace of our own: its loopback device gets 40 more
        // labelled loopback addresses, each listed as an interface of its own.
        if (unshare(CLONE_NEWNET) != 0)
            _exit(77);
        // "-batch -" makes ip read one command per line from the pipe.
        FILE* ip = popen("ip -batch - >/dev/null 2>&1", "w");
        if (!ip)
            _exit(78);
        fprintf(ip, "link set lo up\n");
        for (int i = 1; i <= 40; ++i)
            fprintf(ip, "addr add 127.0.1.%d/32 dev lo label lo:%d\n", i, i);
        if (pclose(ip) != 0)
            _exit(78);
        std::list<INet4::Addr> found;
        std::string text = std::to_string(Net::ifconfig(found, 0));
        for (const INet4::Addr& address : found)
            text += std::string(" ") + address.GetStrAddr();
        if (write(result[1], text.data(), text.size()) != ssize_t(text.size()))
            _exit(79);
        _exit(0);
    }
    // The parent closes its own write end, so the read below sees end-of-file once the child
    // exits.
    close(result[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(result[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Status 77 comes only from a failed unshare, for example when unprivileged, so it becomes a
    // skip instead of a failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no network namespace can be made here";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    std::istringstream words(text);
    int count = 0;
    words >> count;
    EXPECT_EQ(count, 41);
    std::vector<std::string> addresses;
    for (std::string word; words >> word;)
        addresses.push_back(word);
    ASSERT_EQ(addresses.size(), 41u);
    EXPECT_EQ(addresses.front(), "127.0.0.1");
    EXPECT_EQ(addresses.back(), "127.0.1.40");
}

TEST(NetHostname, ReadsTheKernelsNodeName)
{
    utsname names;
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(Net::hostname(), names.nodename);
}

} // namespace
