/*
 * Builds the fixed item table and the per-kind snmp-set batches, makes one SnmpAgentInstance per
 * configuration block, and sends commands out to all of them. A queued value becomes one
 * SnmpSetCommand per matching batch, each with its own uniq, and it arms flushDpc. OnDpcSend then
 * hands every non-empty batch to all links and empties it. Lists from the controller and trap
 * receiver lists skip the batches and go straight through SendToAll. The listener reaches only
 * links that exist when Bind is called.
 */
#include "monitoring/snmp_agent_ctrl.h"

#include "framework/config/inifile.h"

#include <climits>
#include <cstring>

namespace {

// One item's agent-kind mask and its MIB table and column.
struct ItemRow {
    int mask;
    const char* table;
    const char* column;
};

// Row i is item i. Mask 2 is the kind "zelq", 4 "zurkgw.qv", 6 both.
const ItemRow itemRows[SnmpAgentCtrl::itemCount] = {
    {6, "gatewayCommon", "driverBuild"},
    {6, "gatewayCommon", "softwareBuild"},
    {6, "gatewayCommon", "powerStatus"},
    {6, "gatewayCommon", "controllerStatus"},
    {6, "gatewayCommon", "gatewayDip"},
    {6, "gatewayCommon", "gatewayConfigVersion"},
    {2, "extBoardTable", "extBoardStatus"},
    {2, "extBoardTable", "extBoardSoftVer"},
    {2, "extBoardTable", "extBoardType"},
    {2, "emPhoneTable", "emPhonePanelSoftVer"},
    {2, "emPhoneTable", "emPhoneCtrlSoftVer"},
    {2, "emPhoneTable", "emPhoneFpgaSoftVer"},
    {2, "emPhoneTable", "emPhoneStatus"},
    {2, "emPhoneTable", "emPhonePowerStatus"},
    {2, "emPhoneTable", "emPhoneMode"},
    {2, "emPhoneTable", "emPhoneHookStatus"},
    {2, "emPhoneTable", "emPhoneBaseStatus"},
    {6, "gatewayTermCounters", "routerTermCnt"},
    {6, "gatewayTermCounters", "controllerTermCnt"},
    {6, "gatewayTermCounters", "serverTermCnt"},
    {2, "extBoardTermCntTable", "extBoardTermCnt"},
    {2, "e1Table", "e1Connected"},
    {2, "e1Table", "e1StatusDsc"},
    {2, "e1Table", "e1SignalLoss"},
    {2, "e1Table", "e1FrameAlignLoss"},
    {2, "e1Table", "e1NegSlipCount"},
    {2, "e1Table", "e1PosSlipCount"},
    {4, "statusGeneral", "sgBuildVersion"},
    {4, "statusGeneral", "sgFPGAVersion"},
    {4, "statusGeneral", "sgBootVersion"},
    {4, "statusGeneral", "sgBoardVersion"},
    {6, "ifTable", "ifDescr"},
    {6, "ifTable", "ifAdminStatus"},
    {6, "ifTable", "ifOperStatus"},
};

// The int32 with the same bits, without relying on how a narrowing
// conversion treats values above INT_MAX.
int asInt32(uint32_t value)
{
    // Above INT_MAX the complement is at most INT_MAX, so negating it and subtracting 1 stays in
    // range: 0xFFFFFFFF gives -1, and 0x80000000 gives INT_MIN.
    return value <= static_cast<uint32_t>(INT_MAX) ? static_cast<int>(value) : -static_cast<int>(~value) - 1;
}

} // namespace

SnmpAgentCtrl::SnmpAgentCtrl()
{
    // Item ids are the row positions, 0 to itemCount-1.
    for (int id = 0; id < itemCount; ++id)
        items.emplace_back(new MonitoringItem{id, itemRows[id].mask, itemRows[id].table, itemRows[id].column});
    // Kinds none and zurkgw get null entries: GetBatch finds them and returns null, and the send
    // loops skip them.
    batches[SnmpAgentInstance::none] = nullptr;
    batches[SnmpAgentInstance::zurkgw] = nullptr;
    // Each batch is set up as snmp_set, because Send and OnDpcSend skip any batch that is not.
    for (int kind : {SnmpAgentInstance::zelq, SnmpAgentInstance::zurkgwQv}) {
        auto batch = std::make_unique<MON::Command>();
        batch->select_snmp_set();
        batches[kind] = std::move(batch);
    }
    flushDpc.Bind(this, &SnmpAgentCtrl::OnDpcSend);
}

SnmpAgentCtrl::~SnmpAgentCtrl()
{
    // Deactivated first, so the deferred flush is no longer pending while the links and batches it
    // reads are released.
    flushDpc.Deactivate();
    instances.clear();
    items.clear();
    batches.clear();
}

void SnmpAgentCtrl::CreateInstances(IniFile::Section& section)
{
    // An instance is kept even when its Activate stopped early, so there is one instance per
    // block, linked or not.
    for (IniFile::SubSection& block : section) {
        instances.emplace_back(new SnmpAgentInstance);
        instances.back()->Activate(block);
    }
}

void SnmpAgentCtrl::Bind(ISnmpAgentNotify* l)
{
    // Only links that already exist get the listener, because CreateInstances does not bind; call
    // CreateInstances first.
    listener = l;
    for (auto& instance : instances)
        instance->Bind(l);
}

void SnmpAgentCtrl::UnBind()
{
    listener = nullptr;
    for (auto& instance : instances)
        instance->UnBind();
}

MON::Command const* SnmpAgentCtrl::GetBatch(int addressType) const
{
    auto it = batches.find(addressType);
    return it == batches.end() ? nullptr : it->second.get();
}

void SnmpAgentCtrl::Send(MonitoringItemType id, int index, std::string const& value)
{
    MonitoringItem const* item = nullptr;
    // Linear search by id; an unknown id queues nothing and arms no flush.
    for (auto const& candidate : items)
        if (candidate->id == id) {
            item = candidate.get();
            break;
        }
    if (!item)
        return;
    // Rebuilt through c_str and strlen, which stop at the first zero octet: "ab\0cd" becomes "ab".
    std::string text(value.c_str(), std::strlen(value.c_str()));
    for (auto& [kind, batch] : batches) {
        // Mask 6 matches kinds 2 and 4, so the value is queued twice, and each copy takes its own
        // uniq.
        if (!(kind & item->mask) || !batch || !batch->snmp_set_isSelected())
            continue;
        MON::SnmpSetCommand command;
        // Post-increment, so the first command carries uniq 1.
        command.set_uniq(asInt32(nextUniq++));
        command.set_value(text);
        MON::IniName& iniName = command.set_id().select_name();
        iniName.set_section(item->table);
        iniName.set_name(item->column);
        iniName.set_index(index);
        batch->ref_snmp_set().set_commands().push_back(command);
        flushDpc.Activate();
    }
}

void SnmpAgentCtrl::OnDpcSend()
{
    // Map order, so kind 2's batch leaves before kind 4's.
    for (auto& [kind, batch] : batches) {
        if (!batch || !batch->snmp_set_isSelected() || batch->get_snmp_set().get_commands().empty())
            continue;
        // Handed to every link, and the batch is cleared afterwards even for links that dropped it
        // while not connected.
        SendToAll(*batch);
        batch->ref_snmp_set().set_commands().clear();
    }
    // Deactivated after the loop, so a flush armed while the batches were being sent does not stay
    // pending.
    flushDpc.Deactivate();
}

void SnmpAgentCtrl::Send(MON::SnmpSetCommands const& commands)
{
    if (commands.get_commands().empty())
        return;
    MON::Command command;
    command.select_snmp_set(commands);
    SendToAll(command);
}

void SnmpAgentCtrl::SendTrapsink(std::list<std::string> const& hosts)
{
    if (hosts.empty())
        return;
    MON::Command command;
    auto& sinks = command.select_snmp_trapsink_set().set_trapsinks();
    for (std::string const& host : hosts) {
        MON::SnmpTrapsink sink;
        sink.set_host(host);
        sinks.push_back(sink);
    }
    SendToAll(command);
}

void SnmpAgentCtrl::SendToAll(MON::Command const& command)
{
    // Each link's Command drops the command when that link is not connected.
    for (auto& instance : instances)
        instance->Command(command);
}
