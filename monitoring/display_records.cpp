// The records the controller reports with its display command: extension
// boards and phones, term counters, controllers, SNMP trap receivers and named
// values. Each kind is kept in a list of its own, matched by its key, and most
// are published as status files.

#include "monitoring/data_holder.h"

#include "asn1/value.h"
#include "monitoring/status_files.h"
#include "platform/paths.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using Monitoring::directoryMode;
using Monitoring::directoryOpens;
using Monitoring::logLine;
using Monitoring::traceLine;
using Monitoring::writeText;

namespace {

// Each value of a status file goes on a line of its own; appending the end of line here lets the
// savers chain values with +.
std::string line(int number)
{
    return std::to_string(number) + "\n";
}

std::string line(const ASN1::OCTET_STRING& octets)
{
    return std::string(octets) + "\n";
}

// A controller's address: a dotted quad, optionally followed by a colon and
// the port (0 when none is given). A text that is no dotted quad gives
// 0.0.0.0. Parsed here rather than by INet4::Addr, which logs every text it
// rejects: these texts come from the controller, one per display command.
INet4::Addr controllerAddress(const std::string& text)
{
    INet4::Addr address;
    size_t colon = text.find(':');
    in_addr parsed;
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &parsed) != 1)
        return address;
    address.Assign(parsed.s_addr);
    if (colon != std::string::npos) {
        unsigned long port = 0;
        for (size_t at = colon + 1; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            port = (port * 10 + unsigned(text[at] - '0')) & 0xffff;
        address.port(static_cast<unsigned short>(port));
    }
    return address;
}

// A section or name of a named value becomes one component of a path below
// "/var/monitoring/": it must name an entry of its own directory. A zero octet
// would cut the path short where the system reads it.
bool safePathComponent(const std::string& text)
{
    // A slash or a dot entry would lead out of the component's own directory, and an empty text
    // would name the parent directory itself.
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos &&
           text.find('\0') == std::string::npos;
}

// Two ids name the same value only when both are of the same kind. Oids compare whole, and names
// compare section, name and index. An oid id never matches a name id, so each kind gets an entry
// of its own.
bool sameIdentity(const MON::SnmpSetCommandId& a, const MON::SnmpSetCommandId& b)
{
    if (a.oid_isSelected() && b.oid_isSelected())
        return a.get_oid() == b.get_oid();
    if (a.name_isSelected() && b.name_isSelected()) {
        const MON::IniName& x = a.get_name();
        const MON::IniName& y = b.get_name();
        return x.get_section() == y.get_section() && x.get_name() == y.get_name() &&
               x.get_index().getValue() == y.get_index().getValue();
    }
    return false;
}

} // namespace

void MonitoringDataHolder::setDisplayStatus(const LGCP::DisplayParams& params)
{
    // Only the first selected alternative in this order is handled, and a command whose
    // alternative is none of these changes nothing.
    if (params.emPhone_isSelected())
        setEmPhoneInfo(params.get_emPhone());
    else if (params.board_isSelected())
        setBoardStatus(params.get_board());
    else if (params.snmpTrapReceivers_isSelected())
        setSnmpTrapReceivers(params.get_snmpTrapReceivers());
    else if (params.framer_isSelected())
        setFramerStatusChanged(params.get_framer());
    else if (params.controller_isSelected())
        setControllerStatus(params.get_controller());
    else if (params.termCounter_isSelected())
        setTermCounter(params.get_termCounter());
    else if (params.snmp_set_isSelected())
        setSnmpCommands(params.get_snmp_set());
}

// Framer reports leave the holder as it is; MonitoringCtl::OnDisplayCMD turns them into LED states
// instead.
void MonitoringDataHolder::setFramerStatusChanged(const LGCP::FramerInfo&) {}

void MonitoringDataHolder::setBoardStatus(const LGCP::BoardInfo& info)
{
    // Other alternatives of the board info are ignored, since only a status record carries the
    // position that names the file.
    if (!info.boardStatus_isSelected())
        return;
    const LGCP::BoardStatusParams& record = info.get_boardStatus();
    // For example, position 3 gives monitoringDirectory + "board3", the same prefix that
    // ClearControllerFiles removes.
    std::string path = monitoringDirectory + std::string("board") + std::to_string(record.get_position().getValue());
    // The record travels as a pointer in the variant; the saver picks it out with get_if and does
    // nothing for an argument of another type or a null pointer.
    SaveStatusArg arg = &record;
    SaveStatusToFile(path.c_str(), &MonitoringDataHolder::BoardStatusSaver, &arg);
}

void MonitoringDataHolder::BoardStatusSaver(std::FILE* file, const SaveStatusArg* arg)
{
    auto record = arg ? std::get_if<const LGCP::BoardStatusParams*>(arg) : nullptr;
    if (!record || !*record)
        return;
    const LGCP::BoardStatusParams& board = **record;
    // Three lines: the status as a number, the version text, then the type as a number.
    writeText(file, line(board.get_status().asInt()) + line(board.get_version()) + line(board.get_type().asInt()));
    // The record is kept only once its file was opened.
    mergeBoard(board);
}

void MonitoringDataHolder::mergeBoard(const LGCP::BoardStatusParams& record)
{
    // A known position keeps its entry and takes the new type, version and status. An unseen
    // position is appended, so each position appears once.
    for (LGCP::BoardStatusParams& entry : boards)
        if (entry.get_position().getValue() == record.get_position().getValue()) {
            entry.set_type(record.get_type());
            entry.set_version(record.get_version());
            entry.set_status(record.get_status());
            return;
        }
    boards.push_back(record);
}

void MonitoringDataHolder::setEmPhoneInfo(const LGCP::EmPhoneInfo& info)
{
    if (!info.phoneStatus_isSelected())
        return;
    const LGCP::EmPhoneStatusParams& record = info.get_phoneStatus();
    // Files are named by phone id, for example id 7 gives monitoringDirectory + "emphone7".
    std::string path = monitoringDirectory + std::string("emphone") + std::to_string(record.get_id().getValue());
    SaveStatusArg arg = &record;
    SaveStatusToFile(path.c_str(), &MonitoringDataHolder::PhoneStatusSaver, &arg);
}

void MonitoringDataHolder::PhoneStatusSaver(std::FILE* file, const SaveStatusArg* arg)
{
    auto record = arg ? std::get_if<const LGCP::EmPhoneStatusParams*>(arg) : nullptr;
    if (!record || !*record)
        return;
    const LGCP::EmPhoneStatusParams& phone = **record;
    // Eight lines in a fixed order: the three version texts, then status, power, mode, hook and
    // base as numbers.
    writeText(file, line(phone.get_panelSV()) + line(phone.get_ctrlSV()) + line(phone.get_fpgaSV()) +
                    line(phone.get_status().asInt()) + line(phone.get_powerStatus().asInt()) +
                    line(phone.get_mode().asInt()) + line(phone.get_hookStatus().asInt()) +
                    line(phone.get_baseStatus().asInt()));
    // Within this file mergePhone is reached only from this saver, so a phone enters the list only
    // when SaveStatusToFile calls it.
    mergePhone(phone);
}

void MonitoringDataHolder::mergePhone(const LGCP::EmPhoneStatusParams& record)
{
    for (LGCP::EmPhoneStatusParams& entry : phones)
        if (entry.get_id().getValue() == record.get_id().getValue()) {
            // Unlike boards, the whole stored record is replaced, not single fields.
            entry = record;
            return;
        }
    phones.push_back(record);
}

void MonitoringDataHolder::setTermCounter(const LGCP::TermCounter& counter)
{
    std::string path;
    // The three fixed owners have one file each. An extension board needs its owner id; without
    // it, or for any other owner, no file is written, but the list below is still updated.
    switch (counter.get_owner().asInt()) {
    case LGCP::TermCounterOwner::router:
        path = "/var/monitoring/term_cnts/router";
        break;
    case LGCP::TermCounterOwner::controller:
        path = "/var/monitoring/term_cnts/controller";
        break;
    case LGCP::TermCounterOwner::server:
        path = "/var/monitoring/term_cnts/server";
        break;
    case LGCP::TermCounterOwner::extBoard:
        if (counter.ownerId_isPresent())
            path = termCountersDirectory + std::string("board") + std::to_string(counter.get_ownerId().getValue());
        break;
    default:
        break;
    }
    if (!path.empty()) {
        // The count goes by value as a long long in the variant, so the saver needs no pointer
        // into the counter.
        SaveStatusArg arg = static_cast<long long>(counter.get_cnt().getValue());
        SaveStatusToFile(path.c_str(), &MonitoringDataHolder::TermCounterSaver, &arg);
    }

    // An entry without an owner id takes the counts of every id of its owner;
    // an entry with one takes only its own.
    for (LGCP::TermCounter& entry : termCounters) {
        // For example, a stored extBoard entry without an id takes a report for board 4, and
        // nothing is appended. A stored entry for board 2 skips a report for board 4 or one
        // without an id, which then goes on to the next entry or is appended. The first match
        // wins.
        if (entry.get_owner().asInt() != counter.get_owner().asInt())
            continue;
        if (entry.ownerId_isPresent() &&
            !(counter.ownerId_isPresent() && entry.get_ownerId().getValue() == counter.get_ownerId().getValue()))
            continue;
        entry.set_cnt(counter.get_cnt().getValue());
        return;
    }
    termCounters.push_back(counter);
}

void MonitoringDataHolder::TermCounterSaver(std::FILE* file, const SaveStatusArg* arg)
{
    // Writes the bare number with no end of line, unlike the board and phone files.
    auto count = arg ? std::get_if<long long>(arg) : nullptr;
    if (count)
        writeText(file, std::to_string(*count));
}

bool MonitoringDataHolder::setControllerStatus(const LGCP::ControllerInfo& info)
{
    INet4::Addr address = controllerAddress(info.get_host().get_iaddr());
    // The own controller's status is recorded even when the stored list below ends up unchanged.
    bool self = address == selfAddress;
    if (self)
        selfControllerStatus = info.get_status();

    // A controller seen for the first time counts as a change. Entries match on the whole host
    // value, not on the parsed address.
    bool changed = true;
    bool found = false;
    for (LGCP::ControllerInfo& entry : controllers)
        if (entry.get_host() == info.get_host()) {
            found = true;
            changed = entry.get_status().asInt() != info.get_status().asInt();
            entry.set_status(info.get_status());
            break;
        }
    if (!found)
        controllers.push_back(info);
    // An unchanged status writes no file and returns false, for the own controller too.
    if (!changed)
        return false;

    std::string quad = address.GetStrAddr();
    traceLine(traceLines, "New controller ", quad, " status - ", ASN1::logText(info.get_status()));
    // The controller's directory must exist before its status file is written into it.
    CheckForMonControllerDir(address);
    std::string path = controllersDirectory + quad + "/status";
    SaveStatusArg arg = &info.get_status();
    SaveStatusToFile(path.c_str(), &MonitoringDataHolder::ControllerStatusSaver, &arg);
    // True only when the own controller's status changed or first appeared.
    return self;
}

void MonitoringDataHolder::ControllerStatusSaver(std::FILE* file, const SaveStatusArg* arg)
{
    auto status = arg ? std::get_if<const HSP::ControllerStatus*>(arg) : nullptr;
    if (status && *status)
        writeText(file, std::to_string((*status)->asInt()));
}

void MonitoringDataHolder::CheckForMonControllerDir(const INet4::Addr& address)
{
    // The parent directory is made first if it does not open. If it still cannot be opened
    // afterwards, nothing more is tried.
    if (!directoryOpens(controllersDirectory)) {
        if (mkdir(Platform::path(controllersDirectory).c_str(), directoryMode) != 0) {
            int error = errno;
            logLine(fileFailures, std::clog, "FAIL create monitoring catalog <", controllersDirectory, "> with code=", error);
            return;
        }
        if (!directoryOpens(controllersDirectory))
            return;
    }

    std::string directory = controllersDirectory + std::string(address.GetStrAddr());
    // An existing directory is left as it is, with whatever link points to it.
    if (directoryOpens(directory))
        return;
    if (mkdir(Platform::path(directory).c_str(), directoryMode) != 0) {
        int error = errno;
        logLine(fileFailures, std::clog, "FAIL create monitoring catalog <", directory, "> with code=", error);
    }
    // The "self" link is attempted only on this path, when the own controller's directory did not
    // open. Once that directory exists, a failed link is not tried again.
    if (address == selfAddress) {
        std::string link = Platform::path(controllersDirectory + std::string("self"));
        if (symlink(Platform::path(directory).c_str(), link.c_str()) != 0) {
            int error = errno;
            logLine(fileFailures, std::clog, "FAIL create symlink to monitoring catalog <", directory, "> with code=", error);
        }
    }
}

void MonitoringDataHolder::setSnmpTrapReceivers(const ASN1::SEQUENCE_OF<ASN1::IA5String>& receivers)
{
    // The list is replaced whole, so an empty sequence leaves no receivers.
    trapHosts.clear();
    traceLine(traceLines, "Trap receivers:", ASN1::logText(receivers));
    for (const ASN1::IA5String& host : receivers)
        trapHosts.push_back(host);
}

void MonitoringDataHolder::setSnmpCommands(const MON::SnmpSetCommands& commands)
{
    // Every command is merged into the stored set. Only commands identified by name are also
    // written as files, since only they give a path.
    for (const MON::SnmpSetCommand& command : commands.get_commands()) {
        mergeSnmpCommand(command);
        if (command.get_id().name_isSelected())
            writeSnmpCommand(command);
    }
}

void MonitoringDataHolder::mergeSnmpCommand(const MON::SnmpSetCommand& command)
{
    for (MON::SnmpSetCommand& stored : snmpCommands.set_commands())
        if (sameIdentity(stored.get_id(), command.get_id())) {
            // The stored id stays and only the value is replaced, so a repeated command keeps its
            // place in the list.
            stored.set_value(command.get_value());
            return;
        }
    snmpCommands.set_commands().push_back(command);
}

void MonitoringDataHolder::writeSnmpCommand(const MON::SnmpSetCommand& command)
{
    // For example, section "net", index 2 and name "mtu" give monitoringDirectory + "net/2/mtu",
    // with both directories made on the way. Texts that fail safePathComponent write nothing, but
    // the command stays merged.
    const MON::IniName& id = command.get_id().get_name();
    const std::string& section = id.get_section();
    const std::string& name = id.get_name();
    if (!safePathComponent(section) || !safePathComponent(name))
        return;
    std::string sectionDirectory = monitoringDirectory + section;
    CheckForMonDir(sectionDirectory.c_str());
    std::string indexDirectory = sectionDirectory + "/" + std::to_string(id.get_index().getValue());
    CheckForMonDir(indexDirectory.c_str());
    // The saver gets no argument and reads snmpValue, so the value must be set before
    // SaveStatusToFile. It stays there until the next named command is written.
    snmpValue = command.get_value();
    std::string path = indexDirectory + "/" + name;
    SaveStatusToFile(path.c_str(), &MonitoringDataHolder::StringParamSaver, nullptr);
}

void MonitoringDataHolder::StringParamSaver(std::FILE* file, const SaveStatusArg*)
{
    writeText(file, snmpValue);
}

void MonitoringDataHolder::ClearControllerFiles()
{
    bool opened = Monitoring::removeEntries(monitoringDirectory, [this](const std::string& name) {
        // Names shorter than five characters compare unequal and stay. "board3" is removed, while
        // "emphone1" and the other files are kept.
        if (name.compare(0, 5, "board") != 0)
            return false;
        traceLine(traceLines, "remove monitoring info: ", ASN1::logEscaped(name));
        return true;
    });
    // The board list is dropped only when the directory could be opened. Phones, counters,
    // controllers and commands are kept either way.
    if (opened)
        boards.clear();
}
