/*
 * Feeds display records to the holder through setDisplayStatus, setTermCounter and
 * setControllerStatus and checks both the files left under /var/monitoring and the lists the
 * holder keeps. The helpers build each kind of record: board and phone statuses, term counters,
 * controller entries, and SNMP set commands named by section, index and name or by object
 * identifier. Each kind is merged into its list by its own key (board position, phone id, owner
 * and owner id, host and port, command identity), and names taken from records are checked so no
 * file lands outside /var/monitoring.
 */
#include "tests/monitoring/holder_support.h"
#include "framework/manual_clock.h"

#include <unistd.h>

namespace {

using monitoringtest::HolderTest;
using monitoringtest::ScopedTrace;
using Strings = std::vector<std::string>;

// Copies every byte of the text, zero octets included, into the form the version fields take.
std::vector<char> octets(const std::string& text)
{
    return std::vector<char>(text.begin(), text.end());
}

// Builds the status display of an fxs board at position, with version copied as raw bytes.
LGCP::DisplayParams board(int position, LGCP::ExtBoardStatus::NamedNumber status, const std::string& version = "1.2")
{
    LGCP::BoardStatusParams record;
    record.set_position(position);
    record.set_version(octets(version));
    record.set_status(status);
    record.set_type(LGCP::ExtBoardType::fxs);
    LGCP::DisplayParams params;
    params.select_board().select_boardStatus(record);
    return params;
}

LGCP::DisplayParams phone(int id, LGCP::EmPhoneStatus::NamedNumber status)
{
    LGCP::EmPhoneStatusParams record;
    record.set_id(id);
    record.set_panelSV(octets("p1"));
    record.set_ctrlSV(octets("c 2"));
    // The literal is split after \0 so the 3 stays a character of its own instead of joining the
    // octal escape, and the length 3 keeps the zero octet in the string.
    record.set_fpgaSV(octets(std::string("f\0" "3", 3)));
    record.set_status(status);
    record.set_powerStatus(LGCP::POWERStatus::main);
    record.set_mode(LGCP::EmPhoneMode::sleep);
    record.set_hookStatus(LGCP::EmPhoneConnectionStatus::connected);
    record.set_baseStatus(LGCP::EmPhoneConnectionStatus::disconnected);
    LGCP::DisplayParams params;
    params.select_emPhone().select_phoneStatus(record);
    return params;
}

// A negative ownerId leaves the optional owner id unset, which the merge rules below treat apart
// from any set id.
LGCP::DisplayParams counter(LGCP::TermCounterOwner::NamedNumber owner, int count, int ownerId = -1)
{
    LGCP::TermCounter record;
    record.set_owner(owner);
    if (ownerId >= 0)
        record.set_ownerId(ownerId);
    record.set_cnt(count);
    LGCP::DisplayParams params;
    params.select_termCounter(record);
    return params;
}

// The host is address text plus port; port 0 unless given.
LGCP::ControllerInfo controller(const std::string& address, HSP::ControllerStatus::NamedNumber status, unsigned port = 0)
{
    LGCP::ControllerInfo info;
    info.set_host().set_iaddr(address);
    info.set_host().set_port(port);
    info.set_status(status);
    return info;
}

// A command's identity is section, index and name; uniq and value travel with it.
MON::SnmpSetCommand named(int uniq, const std::string& section, int index, const std::string& name,
                          const std::string& value)
{
    MON::SnmpSetCommand command;
    command.set_uniq(uniq);
    MON::IniName& id = command.set_id().select_name();
    id.set_section(section);
    id.set_name(name);
    id.set_index(index);
    command.set_value(value);
    return command;
}

MON::SnmpSetCommand byOid(int uniq, const std::string& oid, const std::string& value)
{
    MON::SnmpSetCommand command;
    command.set_uniq(uniq);
    command.set_id().select_oid() = oid;
    command.set_value(value);
    return command;
}

// Wraps the commands, in the order given, in one snmp_set display.
LGCP::DisplayParams snmpSet(std::initializer_list<MON::SnmpSetCommand> commands)
{
    LGCP::DisplayParams params;
    MON::SnmpSetCommands& set = params.select_snmp_set();
    for (const MON::SnmpSetCommand& command : commands)
        set.set_commands().push_back(command);
    return params;
}

TEST_F(HolderTest, ABoardDisplayRewritesItsFileAndKeepsOneEntryPerPosition)
{
    holder().setDisplayStatus(board(2, LGCP::ExtBoardStatus::waitBoard, "1.2"));
    // A board file has three lines: the status as a number (waitBoard 2, ready 3), the version
    // bytes and the type (fxs 2).
    EXPECT_EQ(read("/var/monitoring/board2"), "2\n1.2\n2\n");
    holder().setDisplayStatus(board(2, LGCP::ExtBoardStatus::ready, "1.3"));
    EXPECT_EQ(read("/var/monitoring/board2"), "3\n1.3\n2\n");
    // Version bytes go out raw, newline and zero octet included: "0\n" + "a\nb\0c" + "\n" + "2\n"
    // is 2+5+1+2 = 10 bytes, and position -1 gives the name board-1.
    holder().setDisplayStatus(board(-1, LGCP::ExtBoardStatus::none, std::string("a\nb\0c", 5)));
    EXPECT_EQ(read("/var/monitoring/board-1"), std::string("0\na\nb\0c\n2\n", 10));

    // Position 2 came twice and kept one entry with the later status and version; position -1 is
    // the second entry.
    const auto& boards = holder().GetBoardStatus();
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0].get_position().getValue(), 2);
    EXPECT_EQ(boards[0].get_status().asInt(), 3);
    EXPECT_EQ(std::string(boards[0].get_version()), "1.3");
}

TEST_F(HolderTest, AnUnchangedBoardIsRewrittenAllTheSame)
{
    // A board display writes its file even when nothing changed, unlike the setters of the board's
    // own values.
    holder().setDisplayStatus(board(1, LGCP::ExtBoardStatus::ready));
    std::filesystem::remove(at("/var/monitoring/board1"));
    holder().setDisplayStatus(board(1, LGCP::ExtBoardStatus::ready));
    EXPECT_EQ(read("/var/monitoring/board1"), "3\n1.2\n2\n");
}

TEST_F(HolderTest, BoardsAndPhonesAreKeptOnlyWhenTheirFileOpened)
{
    holder();
    std::filesystem::remove_all(at("/var/monitoring"));
    testsupport::Capture log(std::clog);
    Mux::ManualClock clock;
    // Each failure falls in a new second on the manual clock, so no line is held back; a board or
    // phone whose file could not be opened is not added to its list.
    holder().setDisplayStatus(board(2, LGCP::ExtBoardStatus::ready));
    clock.advance(1000);
    holder().setDisplayStatus(phone(1, LGCP::EmPhoneStatus::ready));
    clock.advance(1000);
    holder().setDisplayStatus(counter(LGCP::TermCounterOwner::router, 5));
    EXPECT_TRUE(holder().GetBoardStatus().empty());
    EXPECT_TRUE(holder().GetEmPhoneStatus().empty());
    // The counter is kept whether or not its file was written.
    EXPECT_EQ(holder().GetTermCounters().size(), 1u);
    EXPECT_EQ(log.text(), "FAIL create temporary file </var/monitoring/board2> with code=2\n"
                          "FAIL create temporary file </var/monitoring/emphone1> with code=2\n"
                          "FAIL create temporary file </var/monitoring/term_cnts/router> with code=2\n");
}

TEST_F(HolderTest, ChannelStatusDisplaysChangeNothing)
{
    // Board and phone channel statuses, a framer display and an empty DisplayParams are taken in
    // but write no file and leave both lists empty.
    LGCP::DisplayParams boardChannel;
    boardChannel.select_board().select_boardChannelStatus();
    LGCP::DisplayParams phoneChannel;
    phoneChannel.select_emPhone().select_phoneChannelStatus();
    LGCP::DisplayParams framer;
    framer.select_framer().set_e1(2);
    framer.ref_framer().set_info().select_line(true);
    for (const LGCP::DisplayParams* params : {&boardChannel, &phoneChannel, &framer})
        holder().setDisplayStatus(*params);
    holder().setDisplayStatus(LGCP::DisplayParams());
    EXPECT_EQ(topLevel(), (Strings{"term_cnts/"}));
    EXPECT_TRUE(holder().GetBoardStatus().empty());
    EXPECT_TRUE(holder().GetEmPhoneStatus().empty());
}

TEST_F(HolderTest, APhoneDisplayWritesEightLinesAndMergesById)
{
    holder().setDisplayStatus(phone(1, LGCP::EmPhoneStatus::notConfigured));
    holder().setDisplayStatus(phone(1, LGCP::EmPhoneStatus::ready));
    // Eight lines: the three version texts raw, then five numbers, 3+4+4+10 = 21 bytes; the second
    // display with id 1 replaced the first, so the status reads ready (2).
    EXPECT_EQ(read("/var/monitoring/emphone1"), std::string("p1\nc 2\nf\0" "3\n2\n2\n2\n1\n2\n", 21));
    ASSERT_EQ(holder().GetEmPhoneStatus().size(), 1u);
    EXPECT_EQ(holder().GetEmPhoneStatus()[0].get_status().asInt(), 2);
}

TEST_F(HolderTest, ControllerLossRemovesTheBoardFilesOnly)
{
    // With ScopedTrace in place, ClearControllerFiles logs the removal of board2, removes the file
    // and empties the board list, while the phone file, the dip file and the counter file for
    // board 2 stay.
    ScopedTrace trace;
    holder().setDisplayStatus(board(2, LGCP::ExtBoardStatus::ready));
    holder().setDisplayStatus(phone(1, LGCP::EmPhoneStatus::ready));
    holder().setDisplayStatus(counter(LGCP::TermCounterOwner::extBoard, 4, 2));
    holder().setDipValue(1);
    testsupport::Capture log(std::clog);
    holder().ClearControllerFiles();
    EXPECT_EQ(log.text(), "remove monitoring info: board2\n");
    EXPECT_EQ(topLevel(), (Strings{"dip", "emphone1", "term_cnts/"}));
    EXPECT_EQ(read("/var/monitoring/term_cnts/board2"), "4");
    EXPECT_TRUE(holder().GetBoardStatus().empty());
    EXPECT_EQ(holder().GetEmPhoneStatus().size(), 1u);
}

struct CounterCase {
    const char* name;
    LGCP::TermCounterOwner::NamedNumber owner;
    int ownerId;
    const char* path; // null: no file
};

class TermCounterFile : public HolderTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(TermCounterFile, IsChosenByOwnerAndOwnerId)
{
    const CounterCase& c = GetParam();
    // The negative count -17 is written as its decimal text; the listing below shows at most that
    // one file was made, and the counter is stored in every case.
    holder().setDisplayStatus(counter(c.owner, -17, c.ownerId));
    if (c.path) {
        EXPECT_EQ(read(c.path), "-17");
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(at("/var/monitoring/term_cnts")))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files.size(), c.path ? 1u : 0u);
    EXPECT_EQ(holder().GetTermCounters().size(), 1u);
}

// A controller with id 7 still writes "controller", so only extBoard puts its id into the name
// (board3); extBoard without an id and owner none get no file.
INSTANTIATE_TEST_SUITE_P(
    Cases, TermCounterFile,
    ::testing::Values(CounterCase{"Router", LGCP::TermCounterOwner::router, -1, "/var/monitoring/term_cnts/router"},
                      CounterCase{"Controller", LGCP::TermCounterOwner::controller, 7,
                                  "/var/monitoring/term_cnts/controller"},
                      CounterCase{"Server", LGCP::TermCounterOwner::server, -1, "/var/monitoring/term_cnts/server"},
                      CounterCase{"ExtBoard", LGCP::TermCounterOwner::extBoard, 3, "/var/monitoring/term_cnts/board3"},
                      CounterCase{"ExtBoardWithoutId", LGCP::TermCounterOwner::extBoard, -1, nullptr},
                      CounterCase{"NoOwner", LGCP::TermCounterOwner::none, -1, nullptr}),
    [](const ::testing::TestParamInfo<CounterCase>& info) { return std::string(info.param.name); });

TEST_F(HolderTest, TermCountersMergeByOwnerAndOwnerId)
{
    // Entry 0 becomes extBoard without an id, count 1.
    holder().setTermCounter(counter(LGCP::TermCounterOwner::extBoard, 1).get_termCounter());
    // An entry without an owner id takes the count of any id of its owner.
    holder().setTermCounter(counter(LGCP::TermCounterOwner::extBoard, 2, 3).get_termCounter());
    EXPECT_EQ(read("/var/monitoring/term_cnts/board3"), "2");
    // Router is another owner, so it becomes entry 1.
    holder().setTermCounter(counter(LGCP::TermCounterOwner::router, 9).get_termCounter());
    ASSERT_EQ(holder().GetTermCounters().size(), 2u);
    EXPECT_FALSE(holder().GetTermCounters()[0].ownerId_isPresent());
    EXPECT_EQ(holder().GetTermCounters()[0].get_cnt().getValue(), 2);

    // An entry with an owner id takes only its own.
    holder().setTermCounter(counter(LGCP::TermCounterOwner::server, 1, 5).get_termCounter());
    // Entry 2 is server id 5, which takes only id 5, so this count without an id becomes entry 3
    // with count 2.
    holder().setTermCounter(counter(LGCP::TermCounterOwner::server, 2).get_termCounter());
    // Id 6 is not entry 2's id, so entry 3, without an id, takes it and its count becomes 3.
    holder().setTermCounter(counter(LGCP::TermCounterOwner::server, 3, 6).get_termCounter());
    // Id 5 matches entry 2, whose count becomes 4.
    holder().setTermCounter(counter(LGCP::TermCounterOwner::server, 4, 5).get_termCounter());
    const auto& counters = holder().GetTermCounters();
    ASSERT_EQ(counters.size(), 4u);
    EXPECT_EQ(counters[2].get_cnt().getValue(), 4);
    EXPECT_EQ(counters[3].get_cnt().getValue(), 3); // id 6 went to the entry without an id
}

TEST_F(HolderTest, TheOwnControllerGetsItsDirectoryStatusAndSelfLink)
{
    ScopedTrace trace;
    std::string self = holder().getSelfHostAddress().GetStrAddr();
    testsupport::Capture log(std::clog);
    // For the board's own address the holder writes controller/<address>/status, links
    // controller/self to that directory, logs the new status and returns true; ok reads 1.
    EXPECT_TRUE(holder().setControllerStatus(controller(self, HSP::ControllerStatus::ok)));
    EXPECT_EQ(log.text(), "New controller " + self + " status - ok\n");
    EXPECT_EQ(read("/var/monitoring/controller/" + self + "/status"), "1");
    EXPECT_EQ(std::filesystem::read_symlink(at("/var/monitoring/controller/self")).string(),
              at("/var/monitoring/controller/" + self));
    EXPECT_EQ(holder().getSelfControllerStatus().asInt(), 1);

    std::filesystem::remove(at("/var/monitoring/controller/" + self + "/status"));
    // As with the board's own values, the same status again returns false and the removed file is
    // not rewritten.
    EXPECT_FALSE(holder().setControllerStatus(controller(self, HSP::ControllerStatus::ok)));
    EXPECT_FALSE(exists("/var/monitoring/controller/" + self + "/status"));

    EXPECT_TRUE(holder().setControllerStatus(controller(self, HSP::ControllerStatus::notrun)));
    EXPECT_EQ(read("/var/monitoring/controller/" + self + "/status"), "5");
    // Both statuses were for the same host and port, so one entry; notrun read 5.
    EXPECT_EQ(holder().GetControllers().size(), 1u);
}

TEST_F(HolderTest, TheSelfLinkIsNeverRenewed)
{
    std::string self = holder().getSelfHostAddress().GetStrAddr();
    // When the directory is already there, the status file is written (active 2) but no self link
    // is made.
    std::filesystem::create_directories(at("/var/monitoring/controller/" + self));
    EXPECT_TRUE(holder().setControllerStatus(controller(self, HSP::ControllerStatus::active)));
    EXPECT_EQ(read("/var/monitoring/controller/" + self + "/status"), "2");
    EXPECT_FALSE(exists("/var/monitoring/controller/self"));
}

TEST_F(HolderTest, ASelfLinkThatCannotBeMadeIsReported)
{
    std::string self = holder().getSelfHostAddress().GetStrAddr();
    // A plain file already named self blocks the link; the failure is logged, yet the status is
    // written and the call still returns true.
    root.write("var/monitoring/controller/self", "");
    testsupport::Capture log(std::clog);
    EXPECT_TRUE(holder().setControllerStatus(controller(self, HSP::ControllerStatus::ok)));
    EXPECT_EQ(log.text(), "FAIL create symlink to monitoring catalog </var/monitoring/controller/" + self +
                              "> with code=17\n");
    EXPECT_EQ(read("/var/monitoring/controller/" + self + "/status"), "1");
}

TEST_F(HolderTest, AnotherControllerIsRecordedButNotReported)
{
    // Picks an address that differs from the board's own.
    std::string other = holder().getSelfHostAddress().GetStrAddr() == std::string("192.0.2.7") ? "192.0.2.8" : "192.0.2.7";
    // Another controller's status returns false, but its file is written (standby 3) and it joins
    // the list, while the own status stays 0 and no self link appears.
    EXPECT_FALSE(holder().setControllerStatus(controller(other, HSP::ControllerStatus::standby)));
    EXPECT_EQ(read("/var/monitoring/controller/" + other + "/status"), "3");
    EXPECT_FALSE(exists("/var/monitoring/controller/self"));
    EXPECT_EQ(holder().GetControllers().size(), 1u);
    EXPECT_EQ(holder().getSelfControllerStatus().asInt(), 0);

    // The host is the address text and the port: another port is another entry.
    EXPECT_FALSE(holder().setControllerStatus(controller(other, HSP::ControllerStatus::standby, 20001)));
    EXPECT_EQ(holder().GetControllers().size(), 2u);
}

struct AddressCase {
    const char* name;
    std::string iaddr;
    const char* directory;
};

class ControllerAddress : public HolderTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(ControllerAddress, NamesItsDirectoryByTheParsedDottedQuad)
{
    testsupport::Capture errors(std::cerr);
    holder().setControllerStatus(controller(GetParam().iaddr, HSP::ControllerStatus::ok));
    EXPECT_EQ(read(std::string("/var/monitoring/controller/") + GetParam().directory + "/status"), "1");
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(at("/var/monitoring/controller")))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, (Strings{GetParam().directory}));
    EXPECT_EQ(errors.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ControllerAddress,
                         ::testing::Values(AddressCase{"WithPort", "192.0.2.9:20001", "192.0.2.9"},
                                           AddressCase{"NotAnAddress", "../../etc", "0.0.0.0"},
                                           AddressCase{"Empty", "", "0.0.0.0"},
                                           AddressCase{"HostName", "controller.local", "0.0.0.0"}),
                         [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST_F(HolderTest, AControllerDirectoryThatCannotBeMadeIsReported)
{
    holder();
    std::filesystem::remove_all(at("/var/monitoring"));
    testsupport::Capture log(std::clog);
    // With /var/monitoring gone the controller directory cannot be made, and the call returns
    // false.
    EXPECT_FALSE(holder().setControllerStatus(controller("192.0.2.9", HSP::ControllerStatus::ok)));
    // The failed status file, in the same second, is held back.
    EXPECT_EQ(log.text(), "FAIL create monitoring catalog </var/monitoring/controller/> with code=2\n");
}

TEST_F(HolderTest, TrapReceiversAreReplacedAsAWhole)
{
    ScopedTrace trace;
    ASN1::SEQUENCE_OF<ASN1::IA5String> hosts;
    hosts.push_back(ASN1::IA5String("10.0.0.1"));
    hosts.push_back(ASN1::IA5String("10.0.0.2"));
    LGCP::DisplayParams params;
    params.select_snmpTrapReceivers() = hosts;
    testsupport::Capture log(std::clog);
    // The received list replaces the kept one as a whole; the traced line starts "Trap
    // receivers:{" and shows each host quoted.
    holder().setDisplayStatus(params);
    EXPECT_EQ(holder().GetTrapHosts(), (Strings{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(log.text().rfind("Trap receivers:{", 0), 0u) << log.text();
    EXPECT_NE(log.text().find("\"10.0.0.2\""), std::string::npos);

    // An empty list clears the hosts, and trap receivers never write a file.
    params.select_snmpTrapReceivers().clear();
    holder().setDisplayStatus(params);
    EXPECT_TRUE(holder().GetTrapHosts().empty());
    EXPECT_EQ(topLevel(), (Strings{"term_cnts/"}));
}

TEST_F(HolderTest, NamedValuesAreWrittenAndMergedByIdentity)
{
    // A named value is written to <section>/<index>/<name>, here gw/0/contact.
    holder().setDisplayStatus(snmpSet({named(1, "gw", 0, "contact", "x")}));
    EXPECT_EQ(read("/var/monitoring/gw/0/contact"), "x");
    // Same section, index and name: the value replaces the stored one but the first uniq stays;
    // index -1 is another identity with its own directory gw/-1.
    holder().setDisplayStatus(snmpSet({named(2, "gw", 0, "contact", "y"), named(3, "gw", -1, "contact", "z")}));
    EXPECT_EQ(read("/var/monitoring/gw/0/contact"), "y");
    EXPECT_EQ(read("/var/monitoring/gw/-1/contact"), "z");

    const auto& stored = holder().GetSnmpCommands().get_commands();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].get_uniq().getValue(), 1); // the first uniq stays
    EXPECT_EQ(std::string(stored[0].get_value()), "y");
}

// The controller names the folders and files of its values: a name that
// holds a newline shows escaped in the line about it, on one line.
TEST_F(HolderTest, AFileNameOfTheControllerIsLoggedOnOneLine)
{
    holder();
    std::filesystem::remove_all(at("/var/monitoring"));
    testsupport::Capture log(std::clog);
    // The newline comes out as the four characters \x0A; the rest of the name is printed as given.
    holder().setDisplayStatus(snmpSet({named(1, "gw\n<3>kvd: forged", 0, "contact", "x")}));
    EXPECT_EQ(log.text(), "FAIL create monitoring catalog </var/monitoring/gw\\x0A<3>kvd: forged> with code=2\n");
}

TEST_F(HolderTest, ObjectIdentifiersAreOnlyStored)
{
    // Commands by object identifier merge on that identifier, the later value "y" winning, and
    // write no file.
    holder().setDisplayStatus(snmpSet({byOid(1, "1.3.6.1.2.1.1.4.0", "x"), byOid(2, "1.3.6.1.2.1.1.4.0", "y"),
                                       byOid(3, "1.3.6.1.2.1.1.5.0", "z")}));
    const auto& stored = holder().GetSnmpCommands().get_commands();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(std::string(stored[0].get_value()), "y");
    EXPECT_EQ(topLevel(), (Strings{"term_cnts/"}));
}

struct GuardCase {
    const char* name;
    std::string section;
    std::string valueName;
};

class NamedValueGuard : public HolderTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(NamedValueGuard, WritesNothingOutsideItsDirectoryButStoresTheCommand)
{
    // var/etc/.keep gives a path climbing out of /var/monitoring somewhere to land beside it.
    root.write("var/etc/.keep", "");
    // A bad section or name writes nothing, not even the section directory, yet the command is
    // still stored.
    holder().setDisplayStatus(snmpSet({named(1, GetParam().section, 0, GetParam().valueName, "pwned")}));
    EXPECT_EQ(topLevel(), (Strings{"term_cnts/"}));
    std::vector<std::string> written;
    // Every entry under the root is counted, so any stray file or directory raises the count above
    // five.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
        written.push_back(entry.path().string());
    EXPECT_EQ(written.size(), 5u); // var, var/etc, .keep, var/monitoring, term_cnts
    EXPECT_EQ(holder().GetSnmpCommands().get_commands().size(), 1u);
}

// Refused are "..", ".", "", a name holding a slash and a name with a zero octet; "..\0x" and
// "..\0" get explicit lengths so the zero octet stays in the string, and cut at that octet both
// read "..".
INSTANTIATE_TEST_SUITE_P(Cases, NamedValueGuard,
                         ::testing::Values(GuardCase{"SectionUp", "..", "contact"},
                                           GuardCase{"SectionHere", ".", "contact"},
                                           GuardCase{"SectionEmpty", "", "contact"},
                                           GuardCase{"SectionWithSlash", "a/b", "contact"},
                                           GuardCase{"SectionClimbing", "../etc", "passwd"},
                                           GuardCase{"NameUp", "gw", ".."},
                                           GuardCase{"NameHere", "gw", "."},
                                           GuardCase{"NameEmpty", "gw", ""},
                                           GuardCase{"NameWithSlash", "gw", "a/b"},
                                           GuardCase{"SectionWithZeroOctet", std::string("..\0x", 4), "contact"},
                                           GuardCase{"NameWithZeroOctet", "gw", std::string("..\0", 3)}),
                         [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

} // namespace
