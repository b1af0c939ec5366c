#include "core/startup.h"

#include "slots/slot_factory.h"
#include "slots/trunk_slot.h"

#include <gtest/gtest.h>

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
                         "Echo",
                         "Ext",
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

} // namespace
