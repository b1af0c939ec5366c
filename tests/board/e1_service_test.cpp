/*
 * Tests the E1Ctl service through a ServiceFixture that stands in for the controller, against the
 * simulated board's maintenance and CAS devices. Each test sets alarms, faults, absences or line
 * changes on those devices, then drives the service with connect, command and after(ms). It checks
 * three things: the text lines the controller received, the request lines each device recorded,
 * and what was written to std::clog or std::cerr. The after(ms) call moves time forward and
 * returns what arrived meanwhile, so poll timing is checked to the millisecond. take() drains a
 * device's request log, so each check sees only the requests made since the previous take.
 */
#include "board/e1_service.h"

#include "board/e1_driver.h"
#include "tests/board/service_support.h"
#include "tests/framework/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

namespace {

using servicetest::ServiceFixture;
using servicetest::Strings;
using testsupport::Capture;
using Board::Sim::Maintenance;

// Status lines for trunks 0 to 3 with no alarm and no slips. Tests compare whole received lists
// against this, so the service must report the trunks in this order.
const Strings fourNormalTrunks = {
    "trunkStatus e1 0 normal slips 0",
    "trunkStatus e1 1 normal slips 0",
    "trunkStatus e1 2 normal slips 0",
    "trunkStatus e1 3 normal slips 0",
};

// The trunkCfg alternative is selected first, so that ref_trunkCfg then refers to the alternative
// just chosen.
LGCP::Command trunkCfg(int trunk, LGCP::TrunkMode::NamedNumber mode)
{
    LGCP::Command command;
    command.select_trunkCfg().set_trunk(trunk);
    command.ref_trunkCfg().set_mode(mode);
    return command;
}

// Picks which CAS sub-command cas() puts into the ioctl.
enum class Cas { open, close, set, get };

// The value is passed only for open and set; close and get ignore it, so its default of 0 matters
// only for those two.
LGCP::Command cas(Cas cmd, int path, int timeslot, int value = 0)
{
    LGCP::Command command;
    LGCP::CasCommand& params = command.select_ioctl().select_cas();
    params.set_channel().set_path(path);
    params.set_channel().set_timeslot(timeslot);
    switch (cmd) {
    case Cas::open: params.set_cmd().select_open(value); break;
    case Cas::close: params.set_cmd().select_close(); break;
    case Cas::set: params.set_cmd().select_set(value); break;
    case Cas::get: params.set_cmd().select_get(); break;
    }
    return command;
}

struct E1CtlTest : ::testing::Test {
    // Returns the recorded request lines and clears them, so the next comparison sees only later
    // requests.
    static Strings take(Board::Sim::Device& device)
    {
        Strings lines = device.requestLines();
        device.clearRequests();
        return lines;
    }

    // The answer first, then the signals sent while the command ran.
    Strings command(const LGCP::Command& c, int seq = 1)
    {
        // The fixture returns the answer last. If the answer is missing or is not success, the
        // expectation fails. A wrong answer is also left in the returned list, so the caller's
        // comparison shows it too.
        Strings texts = fixture.command(c, seq);
        std::string answer = "seq " + std::to_string(seq) + " success";
        EXPECT_FALSE(texts.empty() || texts.back() != answer) << "answered with success";
        if (!texts.empty() && texts.back() == answer)
            texts.pop_back();
        return texts;
    }

    E1Ctl service;
    // Declared after service, so service is already constructed when the fixture receives its
    // address.
    ServiceFixture fixture{&service};
    // References into the single simulated board, so faults set here are seen by the service's
    // drivers.
    Maintenance& maintenance = Board::Sim::board().maintenance();
    Board::Sim::Cas& device = Board::Sim::board().cas();
    Capture log{std::clog};
};

TEST_F(E1CtlTest, ReportsTheFourTrunksAtConnectAndEverySecondFromThenOn)
{
    // Trunk 2 gets loss of frame with 5 slips and trunk 3 gets a remote alarm. The expected lines
    // show each alarm as the state and as a counter of 1.
    maintenance.setAlarm(2, Maintenance::LossBF);
    maintenance.addSlips(2, 5);
    maintenance.setAlarm(3, Maintenance::Rai);
    const Strings reported = {
        "trunkStatus e1 0 normal slips 0",
        "trunkStatus e1 1 normal slips 0",
        "trunkStatus e1 2 lossBF slips 5 lossBF 1",
        "trunkStatus e1 3 rai slips 0 lossRAI 1",
    };
    fixture.connect();
    EXPECT_EQ(fixture.received(), reported) << "type e1, no name, no clock master";
    // Connecting reads the sync status once per trunk, 0 to 3, and then writes a transmit-clock
    // mask of 0, since no trunk is configured as slave yet.
    EXPECT_EQ(take(maintenance), (Strings{"E1_GET_SYNC_STATUS trunk=0 slips=0 loss_bf=0 loss_carrier=0 ais=0 rai=0 state=0 -> 0",
                                          "E1_GET_SYNC_STATUS trunk=1 slips=0 loss_bf=0 loss_carrier=0 ais=0 rai=0 state=0 -> 0",
                                          "E1_GET_SYNC_STATUS trunk=2 slips=0 loss_bf=0 loss_carrier=0 ais=0 rai=0 state=0 -> 0",
                                          "E1_GET_SYNC_STATUS trunk=3 slips=0 loss_bf=0 loss_carrier=0 ais=0 rai=0 state=0 -> 0",
                                          "E1_SET_TCLK mask=0 -> 0"}));
    EXPECT_EQ(log.text(), "ctrl [10.0.0.9:4000]: controller connect.\nE1: TCLT = 0x0\nE1: cas interface opened!\n");

    // The period is one second counted from the connect: 999 ms later nothing has arrived, 1 ms
    // more brings the report, and a further 1000 ms brings it again.
    EXPECT_TRUE(fixture.after(999).empty());
    EXPECT_EQ(fixture.after(1), reported);
    EXPECT_EQ(fixture.after(1000), reported);

    // The loss of the controller stops nothing.
    fixture.disconnect();
    // Drains the requests so the count below covers only the second after the disconnect: four
    // status reads, one per trunk, with no controller attached.
    take(maintenance);
    fixture.after(1000);
    EXPECT_EQ(maintenance.requests(E1_GET_SYNC_STATUS).size(), 4u);

    // A new controller hears at once, and the poll starts again from then.
    maintenance.setSync(2, {});
    maintenance.setSync(3, {});
    fixture.after(500);
    fixture.connect();
    EXPECT_EQ(fixture.received(), fourNormalTrunks);
    EXPECT_TRUE(fixture.after(999).empty());
    EXPECT_EQ(fixture.after(1), fourNormalTrunks);
}

TEST_F(E1CtlTest, ReportsTheOtherTrunksWhenOnesStatusCannotBeRead)
{
    // The fault hits one request, the status read for trunk 0. Only that trunk's line is missing,
    // and the error names trunk 0 and the errno text.
    maintenance.failRequest(E1_GET_SYNC_STATUS, EIO);
    Capture errors(std::cerr);
    fixture.connect();
    EXPECT_EQ(fixture.received(), (Strings{fourNormalTrunks.begin() + 1, fourNormalTrunks.end()}));
    EXPECT_EQ(errors.text(), "E1: synchronization status read fail, trunk = 0 cause = Input/output error\n");
}

// A missing device is tried again, silently, at the next use.
TEST_F(E1CtlTest, WithoutTheMaintenanceDeviceSendsNoStatusAndWritesNoMask)
{
    // While the device is absent, no line, no error and no request are produced. The trunk 1 slave
    // configuration is still accepted and remembered.
    maintenance.setAbsent(true);
    Capture errors(std::cerr);
    fixture.connect();
    EXPECT_TRUE(fixture.received().empty());
    EXPECT_TRUE(command(trunkCfg(1, LGCP::TrunkMode::slave)).empty());
    EXPECT_TRUE(fixture.after(1000).empty());
    EXPECT_EQ(errors.text(), "");
    EXPECT_TRUE(maintenance.requests().empty());

    // Once the device is back, the next poll reports all four trunks. Configuring trunk 0 as slave
    // then writes 3, which is bit 1 kept from the absent period plus bit 0.
    maintenance.setAbsent(false);
    EXPECT_EQ(fixture.after(1000), fourNormalTrunks);
    command(trunkCfg(0, LGCP::TrunkMode::slave));
    EXPECT_EQ(maintenance.tclkMask(), 3u) << "the mask was kept meanwhile";
}

// Bit n set: trunk n is slave. A trunk the 32-bit mask cannot hold changes no
// bit (a shift by 32 or more would hit another trunk's).
TEST_F(E1CtlTest, KeepsTheTransmitClockMaskOfTheTrunkConfigurations)
{
    // Connects and drains the status lines and requests, so each row sees only its own write.
    fixture.connect();
    fixture.received();
    take(maintenance);
    struct Row {
        int trunk;
        LGCP::TrunkMode::NamedNumber mode;
        Strings requests;
    } rows[] = {
        {2, LGCP::TrunkMode::slave, {"E1_SET_TCLK mask=4 -> 0"}},
        {0, LGCP::TrunkMode::slave, {"E1_SET_TCLK mask=5 -> 0"}},
        {2, LGCP::TrunkMode::master, {"E1_SET_TCLK mask=1 -> 0"}},
        {-1, LGCP::TrunkMode::slave, {}},
        {64, LGCP::TrunkMode::master, {"E1_SET_TCLK mask=1 -> 0"}},
        {0, LGCP::TrunkMode::master, {"E1_SET_TCLK mask=0 -> 0"}},
        {33, LGCP::TrunkMode::slave, {"E1_SET_TCLK mask=0 -> 0"}},
        {32, LGCP::TrunkMode::slave, {"E1_SET_TCLK mask=0 -> 0"}},
        {31, LGCP::TrunkMode::slave, {"E1_SET_TCLK mask=2147483648 -> 0"}},
    };
    // Worked through the rows: 2 slave gives 4; 0 slave gives 4|1=5; 2 master gives 1. Trunk -1
    // writes nothing, while 64 writes the unchanged mask 1. 0 master gives 0. Trunks 33 and 32
    // write 0 unchanged. Trunk 31 sets the top bit, 2147483648.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.trunk);
        EXPECT_TRUE(command(trunkCfg(row.trunk, row.mode)).empty());
        EXPECT_EQ(take(maintenance), row.requests);
    }
    // Each write is also logged with the mask in hexadecimal, in the order of the rows.
    EXPECT_NE(log.text().find("E1: TCLT = 0x4\nE1: TCLT = 0x5\nE1: TCLT = 0x1\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("E1: TCLT = 0x80000000\n"), std::string::npos) << log.text();

    // A new connection writes the mask as 0, not the 0x80000000 left by the last row.
    fixture.disconnect();
    fixture.connect();
    fixture.received();
    EXPECT_EQ(take(maintenance).back(), "E1_SET_TCLK mask=0 -> 0");
}

TEST_F(E1CtlTest, KeepsTheMaskWhenTheFramersRefuseIt)
{
    fixture.connect();
    fixture.received();
    // The write fails, so the device keeps 0, but the service keeps bit 1. The next configuration
    // of trunk 3 then writes 0xA, which is bits 1 and 3.
    maintenance.failRequest(E1_SET_TCLK, EIO);
    Capture errors(std::cerr);
    EXPECT_TRUE(command(trunkCfg(1, LGCP::TrunkMode::slave)).empty());
    EXPECT_EQ(errors.text(), "E1: fail to set TCLK [cause=Input/output error]\n");
    EXPECT_EQ(maintenance.tclkMask(), 0u);
    command(trunkCfg(3, LGCP::TrunkMode::slave));
    EXPECT_EQ(maintenance.tclkMask(), 0xAu);
}

TEST_F(E1CtlTest, RunsCasOnATrunkAndItsChannels)
{
    fixture.connect();
    fixture.received();
    // The line reports rx 3 on trunk 1 timeslot 5 before CAS is opened. The open's read-back later
    // carries that value.
    device.lineChange(1, 5, 0x3);

    // Signals read path/timeslot/rx/tx. Timeslot 0 reports the trunk itself. The value 0x1D
    // reaches the driver as tx 13, its low four bits.
    EXPECT_EQ(command(cas(Cas::open, 1, 5, 0x1D)), (Strings{"cas 1/0/0/0", "cas 1/5/3/13"}));
    EXPECT_EQ(take(device), (Strings{"CAS_OPEN_TRUNK trunk=1 -> 0",
                                     "CAS_CONFIG_CHANNEL path=1 timeslot=5 rx=0 tx=13 close=0 -> 0",
                                     "CAS_GET path=1 timeslot=5 rx=0 tx=0 -> 0"}));
    EXPECT_NE(log.text().find("E1: open cas signalling on trunk(1) - ok\n"), std::string::npos);
    EXPECT_TRUE(service.IsCasRunning(1));

    // The trunk runs already: started again without a request.
    EXPECT_EQ(command(cas(Cas::open, 1, 7, 0x2)), (Strings{"cas 1/0/0/0", "cas 1/7/0/2"}));
    EXPECT_EQ(take(device).front(), "CAS_CONFIG_CHANNEL path=1 timeslot=7 rx=0 tx=2 close=0 -> 0");
    EXPECT_EQ(command(cas(Cas::open, 2, 16, 0x5)), Strings{"cas 2/0/0/0"}) << "timeslot 16: the trunk only";
    EXPECT_EQ(take(device), Strings{"CAS_OPEN_TRUNK trunk=2 -> 0"});

    // 0x16 is likewise cut to its low four bits, tx 6. The signal is built from the CAS_GET that
    // follows the set.
    EXPECT_EQ(command(cas(Cas::set, 1, 5, 0x16)), Strings{"cas 1/5/3/6"});
    EXPECT_EQ(take(device), (Strings{"CAS_SET path=1 timeslot=5 rx=0 tx=6 -> 0",
                                     "CAS_GET path=1 timeslot=5 rx=0 tx=0 -> 0"}));
    EXPECT_EQ(command(cas(Cas::get, 1, 5)), Strings{"cas 1/5/3/6"});

    // Changes on the line come as events.
    device.lineChange(1, 5, 0x9);
    EXPECT_EQ(fixture.received(), Strings{"cas 1/5/9/6"});

    // Closing a channel signals rx -1. Closing timeslot 16 signals nothing. Closing timeslot 0
    // closes the whole trunk.
    EXPECT_EQ(command(cas(Cas::close, 1, 7)), Strings{"cas 1/7/-1/1"});
    EXPECT_EQ(command(cas(Cas::close, 1, 16)), Strings{});
    take(device);
    EXPECT_EQ(command(cas(Cas::close, 1, 0)), Strings{"cas 1/0/1/0"});
    EXPECT_EQ(take(device), Strings{"CAS_CLOSE_TRUNK trunk=1 -> 0"});
    EXPECT_FALSE(service.IsCasRunning(1));

    // Nothing at all on a trunk where CAS does not run.
    for (Cas cmd : {Cas::get, Cas::set, Cas::close})
        EXPECT_EQ(command(cas(cmd, 1, 5, 1)), Strings{});
    EXPECT_TRUE(device.requests().empty());
}

TEST_F(E1CtlTest, ReportsEveryRefusedCasRequestInItsSignal)
{
    fixture.connect();
    fixture.received();
    // The trunk open fails. Its signal carries rx -1 on timeslot 0, the log shows fail(-1), and
    // the trunk is not marked running.
    device.failRequest(CAS_OPEN_TRUNK, EIO);
    EXPECT_EQ(command(cas(Cas::open, 0, 5, 1)), Strings{"cas 0/0/-1/0"});
    EXPECT_NE(log.text().find("E1: open cas signalling on trunk(0) - fail(-1)\n"), std::string::npos);
    EXPECT_EQ(take(device), Strings{"CAS_OPEN_TRUNK trunk=0 -> -1 (Input/output error)"});
    EXPECT_FALSE(service.IsCasRunning(0));

    struct Row {
        const char* fault;
        Board::RequestNumber request;
        Cas cmd;
        int timeslot;
        Strings signals;
    } rows[] = {
        {"open: config", CAS_CONFIG_CHANNEL, Cas::open, 5, {"cas 0/0/0/0", "cas 0/5/-1/0"}},
        {"open: read back", CAS_GET, Cas::open, 6, {"cas 0/0/0/0", "cas 0/6/-1/0"}},
        {"set", CAS_SET, Cas::set, 6, {"cas 0/6/-1/0"}},
        {"set: read back", CAS_GET, Cas::set, 6, {"cas 0/6/-1/0"}},
        {"get", CAS_GET, Cas::get, 6, {"cas 0/6/-1/0"}},
        {"close channel", CAS_CONFIG_CHANNEL, Cas::close, 6, {"cas 0/6/-1/0"}},
        {"close trunk", CAS_CLOSE_TRUNK, Cas::close, 0, {"cas 0/0/-1/0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        device.failRequest(row.request, EIO);
        EXPECT_EQ(command(cas(row.cmd, 0, row.timeslot, 3)), row.signals);
    }
    // The failed trunk close leaves trunk 0 running. Timeslot 6 still holds tx 3 from the open row
    // whose read-back failed.
    EXPECT_TRUE(service.IsCasRunning(0)) << "a trunk that did not stop still runs";
    EXPECT_EQ(command(cas(Cas::get, 0, 6)), Strings{"cas 0/6/0/3"});
}

TEST_F(E1CtlTest, AnswersSuccessForAnyIoctlWithoutSlotEvenWhenNothingHappens)
{
    Capture errors(std::cerr);
    fixture.connect();
    fixture.received();
    LGCP::Command other;
    other.select_ioctl().select_dtmf_disable();
    EXPECT_EQ(command(other), Strings{});
    // Paths -1 and 4 are outside trunks 0 to 3. The command is still answered success, but no
    // signal or request follows.
    for (int path : {-1, 4})
        EXPECT_EQ(command(cas(Cas::open, path, 1, 1)), Strings{});
    EXPECT_TRUE(device.requests().empty());

    // Without the CAS device: still success, tried again at every command and
    // every poll.
    fixture.disconnect();
    // A second service built while the CAS device is absent. Its command still answers success,
    // and each poll still brings four status lines.
    E1Ctl fresh;
    ServiceFixture second{&fresh};
    device.setAbsent(true);
    second.connect();
    second.received();
    EXPECT_EQ(second.command(cas(Cas::open, 1, 1, 1)), Strings{"seq 1 success"});
    EXPECT_EQ(second.after(1000).size(), 4u);
    device.setAbsent(false);
    EXPECT_EQ(second.after(1000).size(), 4u);
    // After the device returns, the next poll opens it. The count includes the first service's
    // descriptor, still open.
    EXPECT_EQ(device.openFiles(), 2u) << "this service's, and the first one's";
    EXPECT_EQ(errors.text().find("E1:"), std::string::npos) << errors.text();
}

TEST_F(E1CtlTest, TurnsEachWholeCasRecordIntoASignalAndDropsOthers)
{
    fixture.connect();
    fixture.received();
    // A whole record is injected, then 5 bytes of one, then another whole record. Only the two
    // whole records become signals, each showing rx 5 and tx 9.
    cas_channel event{};
    event.path = 3;
    event.timeslot = 9;
    event.rx = 0x5;
    event.tx = 0x9;
    device.inject(&event, sizeof event);
    device.inject(&event, 5);
    device.inject(&event, sizeof event);
    EXPECT_EQ(fixture.received(), (Strings{"cas 3/9/5/9", "cas 3/9/5/9"}));
}

// A CAS driver that goes away would leave a descriptor that polls ready for
// ever: it is given up and the device opened again at the next poll.
TEST_F(E1CtlTest, OpensTheCasDeviceAgainWhenItsDriverWentAway)
{
    fixture.connect();
    fixture.received();
    // The power cycle takes the CAS driver away, and three passes let the service notice it and
    // close its descriptor.
    Board::Sim::board().powerCycle();
    fixture.controller = Fd();
    for (int i = 0; i < 3; ++i)
        multiplexer.pass(0);
    EXPECT_NE(log.text().find("E1: cas interface closed!\n"), std::string::npos) << log.text();
    EXPECT_EQ(device.openFiles(), 0u);
    // The next poll opens the device again.
    fixture.after(1000);
    EXPECT_EQ(device.openFiles(), 1u);
}

// After a power cycle the CAS trunks, the transmit-clock mask and the clock
// source are given to the new drivers at their next use: CAS opens again on a
// trunk where it ran, instead of answering started and then channel failure.
TEST_F(E1CtlTest, GivesTheNewDriversWhatTheOldOnesHeldAfterAPowerCycle)
{
    fixture.connect();
    fixture.received();
    // Sets up trunk 2 as slave, which is mask 4, clock source 3 and CAS on trunk 1. The power
    // cycle then resets the drivers, and the mask reads 0.
    EXPECT_EQ(command(trunkCfg(2, LGCP::TrunkMode::slave)), Strings{});
    service.select_source(3);
    EXPECT_EQ(command(cas(Cas::open, 1, 5, 0x1)), (Strings{"cas 1/0/0/0", "cas 1/5/0/1"}));

    Board::Sim::board().powerCycle();
    for (int i = 0; i < 3; ++i)
        multiplexer.pass(0);
    EXPECT_EQ(maintenance.tclkMask(), 0u);
    take(device);

    // The next use: the CAS command itself.
    EXPECT_EQ(command(cas(Cas::open, 1, 7, 0x2)), (Strings{"cas 1/0/0/0", "cas 1/7/0/2"}));
    EXPECT_EQ(take(device), (Strings{"CAS_OPEN_TRUNK trunk=1 -> 0",
                                     "CAS_CONFIG_CHANNEL path=1 timeslot=7 rx=0 tx=2 close=0 -> 0",
                                     "CAS_GET path=1 timeslot=7 rx=0 tx=0 -> 0"}));
    EXPECT_TRUE(service.IsCasRunning(1));

    // The next status poll opens the maintenance device anew.
    fixture.after(1000);
    EXPECT_EQ(maintenance.tclkMask(), 0x4u);
    EXPECT_EQ(maintenance.clockSource(), 3u);
    EXPECT_NE(log.text().find("E1: open cas signalling on trunk(1) again - ok\n"), std::string::npos) << log.text();
}

// A trunk that cannot be started on the new driver is reported and no longer
// runs, so that the next open starts it afresh.
TEST_F(E1CtlTest, ReportsATrunkTheNewCasDriverDoesNotStart)
{
    fixture.connect();
    fixture.received();
    EXPECT_EQ(command(cas(Cas::open, 2, 5, 0x1)), (Strings{"cas 2/0/0/0", "cas 2/5/0/1"}));
    Board::Sim::board().powerCycle();
    // The reopen after the power cycle fails. The get then answers only with the trunk signal at
    // rx -1, and the trunk stops running, so the next open starts it afresh.
    device.failRequest(CAS_OPEN_TRUNK, EIO);
    EXPECT_EQ(command(cas(Cas::get, 2, 5)), (Strings{"cas 2/0/-1/0"}));
    EXPECT_FALSE(service.IsCasRunning(2));
    EXPECT_EQ(command(cas(Cas::open, 2, 5, 0x1)), (Strings{"cas 2/0/0/0", "cas 2/5/0/1"}));
}

TEST_F(E1CtlTest, SetsAndGetsOnlyTimeslotsOfTheTrunk)
{
    fixture.connect();
    fixture.received();
    // Opens trunk 0 through timeslot 0, then checks that timeslots outside 0 to 31 produce neither
    // a signal nor a request.
    command(cas(Cas::open, 0, 0));
    take(device);
    for (int timeslot : {32, 255, -1}) {
        SCOPED_TRACE(timeslot);
        EXPECT_EQ(command(cas(Cas::set, 0, timeslot, 1)), Strings{});
        EXPECT_EQ(command(cas(Cas::get, 0, timeslot)), Strings{});
    }
    EXPECT_TRUE(device.requests().empty());
    EXPECT_EQ(command(cas(Cas::get, 0, 31)).size(), 1u) << "31 is a timeslot";
}

// A descriptor whose reads fail stays ready: it is given up rather than read
// again on every pass, and opened again at the next use.
TEST_F(E1CtlTest, GivesUpACasDeviceWhoseReadsFail)
{
    fixture.connect();
    fixture.received();
    cas_channel event{};
    // Reads keep failing across the five passes, yet the close is logged once and no descriptor
    // remains. After clearFaults, the next poll opens the device again.
    device.failRead(EIO, -1);
    device.inject(&event, sizeof event);
    for (int i = 0; i < 5; ++i)
        multiplexer.pass(0);
    std::string text = log.text();
    const std::string line = "E1: cas interface read fail: Input/output error, closed\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "once: " << text;
    EXPECT_EQ(device.openFiles(), 0u);
    device.clearFaults();
    fixture.after(1000);
    EXPECT_EQ(device.openFiles(), 1u);
}

TEST_F(E1CtlTest, SelectsTheFramersClockSourceWhenAsked)
{
    // The clock source can be selected without a controller. A refused selection is written to
    // std::cerr without the errno text.
    service.select_source(2);
    EXPECT_EQ(maintenance.clockSource(), 2u);
    maintenance.failRequest(E1_SELECT_CLOCK, EIO);
    Capture errors(std::cerr);
    service.select_source(3);
    EXPECT_EQ(errors.text(), "E1: fail to set clock source\n");
}

} // namespace
