/*
 * Drives the echo factory through the SlotKindsTest fixture: each command goes in as a short text
 * through run(), and the replies and signals come back as strings. A create of kind echo succeeds
 * only on a bus that MarkPresent has named. Once Scan runs again, that earlier mark no longer
 * counts. Query adds the present buses to the resources record and sets its mux flag. Every other
 * fixed-channel factory adds nothing to the record.
 */
#include "slots/echo_slot.h"

#include "tests/slots/kind_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace slotkinds;

TEST_F(SlotKindsTest, TheEchoFactoryFindsNoBusAndTakesNoCreate)
{
    // The fixture's echo factory logs this line when it is built. No bus is marked yet, so a
    // create fails whatever bus and channel it gives, including 0 0.
    EXPECT_NE(log.text().find("Scanning echo channels ...\n"), std::string::npos) << log.text();
    EXPECT_EQ(run({"seq 1 slot 1 create echo 3 4", "seq 2 slot 1 create echo 0 0"}),
              (Strings{"seq 1 slot 1 error insufficientResources", "seq 2 slot 1 error insufficientResources"}));
}

// With a bus marked present, the rules of the kind apply.
TEST_F(SlotKindsTest, MakesAnEchoSlotOnAPresentBus)
{
    // Only bus 3 is present. Channel 4 passes, and the new slot signals 100 for both directions.
    echo->MarkPresent(3);
    EXPECT_EQ(run({"seq 1 slot 1 create echo 3 4"}),
              (Strings{"seq 1 slot 1 success", "slot 1 signal transmitter active 100",
                       "slot 1 signal receiver active 100"}));
    // An echo slot takes no activate or deactivate.
    EXPECT_EQ(run({"seq 2 slot 1 activate", "seq 3 slot 1 deactivate"}),
              (Strings{"seq 2 slot 1 error unsupported", "seq 3 slot 1 error unsupported"}));
    // The switch requests recorded so far are cleared, so the empty list below shows that destroy
    // itself asked the switch for nothing.
    hal.clearRequests();
    EXPECT_EQ(run({"seq 4 slot 1 destroy"}), Strings{"seq 4 slot 1 success"});
    EXPECT_EQ(takeSwitchRequests(), Strings{});

    // Another bus, one above the last, or a negative one read as unsigned.
    EXPECT_EQ(run({"seq 5 slot 1 create echo 2 4", "seq 6 slot 1 create echo 16 0", "seq 7 slot 1 create echo -1 0"}),
              (Strings{"seq 5 slot 1 error insufficientResources", "seq 6 slot 1 error insufficientResources",
                       "seq 7 slot 1 error insufficientResources"}));

    // After a new Scan, the bus marked before no longer serves a create.
    echo->Scan();
    EXPECT_EQ(run({"seq 8 slot 1 create echo 3 4"}), Strings{"seq 8 slot 1 error insufficientResources"});
}

// Turns the echoBus list of a Resources record into plain ints, so that it can be compared with a
// vector literal.
std::vector<int> echoBuses(const LGCP::Resources& resources)
{
    std::vector<int> buses;
    for (const ASN1::INTEGER& bus : resources.get_echoBus())
        buses.push_back(bus.getValue());
    return buses;
}

// The fixed-channel factories count nothing but the present echo buses.
TEST_F(SlotKindsTest, QueryReportsThePresentEchoBusesAndNothingElseOfTheseKinds)
{
    // Every fixed-channel factory is queried with no bus present. The record must still equal a
    // default-built one, so none of them writes a field.
    LGCP::Resources without;
    echo->Query(without);
    map->Query(without);
    ext->Query(without);
    for (auto& trunk : trunks)
        trunk->Query(without);
    EXPECT_EQ(without, LGCP::Resources()) << without;

    EXPECT_EQ(run({"seq 1 query"}), (Strings{"seq 1 success", "signal query"}));
    EXPECT_EQ(echoBuses(messages.back().get_pdu().get_signal().get_query()), std::vector<int>{});

    // The buses are marked as 9 and then 3, and the reply lists 3 then 9, not the order in which
    // they were marked.
    echo->MarkPresent(9);
    echo->MarkPresent(3);
    run({"query"});
    const LGCP::Resources& resources = messages.back().get_pdu().get_signal().get_query();
    EXPECT_EQ(echoBuses(resources), (std::vector<int>{3, 9}));
    EXPECT_TRUE(resources.get_mux());
}

} // namespace
