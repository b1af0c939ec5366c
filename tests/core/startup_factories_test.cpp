#include "core/startup.h"

#include "board/clock_service.h"
#include "board/e1_service.h"
#include "board/hw_tests.h"
#include "board/spi_service.h"
#include "core/ctrl_server.h"
#include "core/heartbeat.h"
#include "monitoring/monitoring_ctl.h"
#include "slots/slot_factory.h"
#include "slots/slots.h"
#include "slots/trunk_slot.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <getopt.h>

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
    Slots::instance().SetPause([](unsigned) {});
    testsupport::Capture out{std::cout};
    testsupport::Capture log{std::clog};

    Startup::stopRequested = 1;
    char program[] = "kelvord", portOption[] = "--port", port[] = "0";
    char* argv[] = {program, portOption, port, nullptr};
    optind = 0;
    EXPECT_EQ(Startup::main(3, argv), 0);
    Startup::stopRequested = 0;

    const std::map<CtrlSrv::Service*, std::string> names = {
        {&HeartBeatCtl::instance(), "heartbeat"}, {&Slots::instance(), "slot table"},
        {&HwTests::instance(), "hardware tests"}, {&BusCtl::instance(), "bus clock"},
        {&E1Ctl::instance(), "E1"},             {&spiCtrl::instance(), "SPI"},
        {&MonitoringCtl::instance(), "monitoring"},
    };
    std::vector<std::string> bound;
    for (CtrlSrv::Service* service : ctrlServer.services())
        bound.push_back(names.count(service) ? names.at(service) : "another service");
    EXPECT_EQ(bound, (std::vector<std::string>{"heartbeat", "slot table", "hardware tests", "bus clock", "E1", "SPI",
                                              "monitoring"}));
}

} // namespace
