#ifndef KELVORD_TESTS_MEDIASLOTS_MODEM_SUPPORT_H
#define KELVORD_TESTS_MEDIASLOTS_MODEM_SUPPORT_H

// The modem slots' scene: the command server with the slot table (see
// tests/slots/slot_support.h), a path root of the test's own with the PPP
// daemon stand-in as "/usr/local/sbin/pppd", the simulated modem engine and
// interfaces as after power-on, child waits on, and a modem factory made by
// makeFactory() with its listener on a port of the system's choice.

#include "board/sim/modem_engine.h"
#include "board/sim/net_interfaces.h"
#include "framework/child_wait.h"
#include "framework/manual_clock.h"
#include "mediaslots/modem_factory.h"
#include "platform/paths.h"
#include "tests/framework/loop_support.h"
#include "tests/slots/slot_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace modemtest {

using slottest::Strings;

class ModemFixture : public ::testing::Test, public slottest::SlotsFixture {
protected:
    ModemFixture()
    {
        Platform::setRoot(root.path());
        root.write("usr/local/etc/ppp/aoptions", "noauth\n");
        root.write("dev/mdm3", "");
        std::filesystem::create_directories(root.path() + "/usr/local/sbin");
        std::filesystem::create_directories(root.path() + "/usr/local/bin");
        std::filesystem::create_symlink(PPPD_STANDIN, root.path() + "/usr/local/sbin/pppd");
        std::filesystem::create_symlink(PPPD_STANDIN, root.path() + "/usr/local/bin/other");
        std::filesystem::create_directories(root.path() + "/tmp");
        std::filesystem::create_symlink(PPPD_STANDIN, root.path() + "/tmp/evil");
        ::setenv("PPPD_STANDIN_LOG", (root.path() + "/pppd.log").c_str(), 1);
        ::setenv("PPPD_STANDIN_MODE", "run", 1);
        engine.powerOn();
        interfaces.clear();
        interfaces.clearLog();
        interfaces.clearFaults();
        ChildWait::Activate();
    }
    ~ModemFixture() override
    {
        server.Deactivate();
        factory.reset();
        EXPECT_TRUE(testsupport::reapChildren());
        ChildWait::Deactivate();
        Platform::setRoot("");
    }
    void makeFactory(ModemSettings settings = ModemSettings())
    {
        settings.authPort = 0;
        factory = std::make_unique<ModemFactory>(settings);
        journal.clear();
    }
    Strings send(const LGCP::Message& message)
    {
        std::string bytes = testsupport::tpkt(testsupport::encode(message));
        EXPECT_EQ(ssize_t(bytes.size()), ::write(controller.lowlevel_fd(), bytes.data(), bytes.size()));
        return received();
    }
    // Lets the loop run until the condition holds (children exit in real
    // time); what the controller got meanwhile goes to `late`.
    template <class Condition>
    bool await(Condition condition)
    {
        // Children run in real time: a loaded machine may take seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (const std::string& text : received())
                late.push_back(text);
        }
        return condition();
    }
    Strings fileLines(const std::string& name) const
    {
        Strings lines;
        std::ifstream in(root.path() + "/" + name);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    Strings pppdLog() const { return fileLines("pppd.log"); }
    // Why Debian's pppd cannot judge the command lines here; empty when it
    // can: without the kernel's PPP support it ends with 4 once it has taken
    // its command line, and with 2 on an option error.
    static std::string noRealPppd()
    {
        if (!std::filesystem::exists("/usr/sbin/pppd"))
            return "no pppd (package ppp)";
        if (std::filesystem::exists("/dev/ppp"))
            return "this machine has PPP support: pppd would go on past its command line";
        return std::string();
    }
    // Debian's pppd as "/usr/local/sbin/pppd".
    void installRealPppd()
    {
        std::filesystem::remove(root.path() + "/usr/local/sbin/pppd");
        std::filesystem::create_symlink("/usr/sbin/pppd", root.path() + "/usr/local/sbin/pppd");
    }

    Mux::ManualClock clock;
    testsupport::TempDir root;
    Board::Sim::ModemEngine& engine = Board::Sim::modemEngine();
    Board::Sim::NetInterfaces& interfaces = Board::Sim::netInterfaces();
    std::unique_ptr<ModemFactory> factory;
    Strings late;
};

} // namespace modemtest

#endif
