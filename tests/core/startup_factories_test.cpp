#include "core/startup.h"

#include "board/clock_service.h"
#include "board/e1_service.h"
#include "board/hw_tests.h"
#include "board/spi_service.h"
#include "core/ctrl_server.h"
#include "core/heartbeat.h"
#include "framework/fd.h"
#include "monitoring/monitoring_ctl.h"
#include "slots/slot_factory.h"
#include "slots/slots.h"
#include "slots/trunk_slot.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <getopt.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// A create asks the factories in list order: those start-up builds, newest
// first, then the trunk factories, which exist before main.
TEST(Startup, ListsTheSlotFactoriesInTheOrderACreateAsksThem)
{
    Startup::CreateSlotFactories();
    std::vector<std::string> names;
    for (SlotFactory* factory = SlotFactory::first(); factory; factory = factory->next()) {
        std::string name = factory->GetName();
        if (auto* trunk = dynamic_cast<TrunkFactory*>(factory))
            name += " " + std::to_string(trunk->trunk()) + " from " + std::to_string(trunk->base());
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "HdlcSlotFactory",
                         "RTP Ext ZURK",
                         "ISDN",
                         "T.38 soft",
                         "Voice/mcc",
                         "Echo",
                         "MCC",
                         "Ext",
                         "Mixer",
                         "Modem",
                         "RTP",
                         "PSTN",
                         "Map",
                         "TrunksBRI 7 from 28",
                         "TrunksBRI 6 from 24",
                         "TrunksBRI 5 from 20",
                         "TrunksBRI 4 from 16",
                         "TrunksBRI 3 from 12",
                         "TrunksBRI 2 from 8",
                         "TrunksBRI 1 from 4",
                         "TrunksBRI 0 from 0",
                         "Trunks 3 from 96",
                         "Trunks 2 from 64",
                         "Trunks 1 from 32",
                         "Trunks 0 from 0",
                     }));
}

// Gives what `action` returns, run in a child process of its own: start-up
// builds the gateway's process-wide objects (the monitoring service with its
// timers armed, the switch with its refresh, the child watch) and binds the
// services to the gateway's command server, all for the life of the
// process, and none of that may act on the tests after it. The child has
// half a minute.
std::string inProcessOfItsOwn(const std::function<std::string()>& action)
{
    int ends[2];
    if (::pipe(ends) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    std::cout.flush();
    std::clog.flush();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        const std::string text = action();
        for (size_t done = 0; done < text.size();) {
            ssize_t count = ::write(ends[1], text.data() + done, text.size() - done);
            if (count <= 0)
                ::_exit(1);
            done += size_t(count);
        }
        // Neither the exit-time clean-up nor the rest of the tests run here.
        ::_exit(0);
    }
    ::close(ends[1]);
    Fd output(ends[0]);
    std::string text;
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return text;
    }
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(30);
    for (;;) {
        const long left = long(duration_cast<milliseconds>(deadline - steady_clock::now()).count());
        pollfd ready{output.lowlevel_fd(), POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, int(left)) == 0) {
            ADD_FAILURE() << "the child is not done after 30 s";
            ::kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        ssize_t count = ::read(output.lowlevel_fd(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(buffer, size_t(count));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's wait status: " << status;
    return text;
}

// A command is offered to the services in bind order until one claims it:
// the slot table must come before every service that claims commands
// without looking at the slot number, or those would answer a slot's ioctl
// with success. Start-up runs here as far as the loop, which a stop asked
// for beforehand skips.
TEST(Startup, BindsTheCommandServicesInTheOrderACommandIsOfferedToThem)
{
    testsupport::TempDir root;
    testsupport::ScopedRoot scoped{root.path()};
    root.write("usr/local/etc/server.conf", "[controller]\nbind = 127.0.0.1\n");
    for (const char* folder : {"var/run/.keep", "var/log/.keep", "dev/misc/.keep"})
        root.write(folder, "");

    const std::string bound = inProcessOfItsOwn([] {
        Slots::instance().SetPause([](unsigned) {});
        testsupport::Capture out{std::cout};
        testsupport::Capture log{std::clog};
        Startup::stopRequested = 1;
        char program[] = "kelvord", portOption[] = "--port", port[] = "0";
        char* argv[] = {program, portOption, port, nullptr};
        optind = 0;
        if (Startup::main(3, argv) != 0)
            return std::string("start-up failed\n");

        const std::map<CtrlSrv::Service*, std::string> names = {
            {&HeartBeatCtl::instance(), "heartbeat"}, {&Slots::instance(), "slot table"},
            {&HwTests::instance(), "hardware tests"}, {&BusCtl::instance(), "bus clock"},
            {&E1Ctl::instance(), "E1"},             {&spiCtrl::instance(), "SPI"},
            {&MonitoringCtl::instance(), "monitoring"},
        };
        std::string text;
        for (CtrlSrv::Service* service : ctrlServer.services())
            text += (names.count(service) ? names.at(service) : "another service") + "\n";
        return text;
    });
    EXPECT_EQ(bound, "heartbeat\nslot table\nhardware tests\nbus clock\nE1\nSPI\nmonitoring\n");
}

} // namespace
