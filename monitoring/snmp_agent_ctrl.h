#ifndef KELVORD_MONITORING_SNMP_AGENT_CTRL_H
#define KELVORD_MONITORING_SNMP_AGENT_CTRL_H

#include "framework/timer.h"
#include "messages/mon.h"
#include "monitoring/snmp_agent.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace IniFile {
class Section;
}

// The owner of the agent links. Every value the gateway publishes is an item
// of a fixed table {agent kinds, MIB table, column}; a queued value joins the
// snmp-set batch of each agent kind in the item's mask (kinds 2 and 4 have
// batches), and one deferred call per loop pass hands every non-empty batch
// to every link. So the values of one pass leave as at most one message per
// batch and link, and an item meant for both kinds travels twice.
//
// The controller's own snmp-set lists and the trap receiver list are not
// batched: they go to every link at once.
class SnmpAgentCtrl {
public:
    using MonitoringItemType = int;

    struct MonitoringItem {
        MonitoringItemType id;
        int mask;
        std::string table;
        std::string column;
    };

    static constexpr int itemCount = 34;

    SnmpAgentCtrl();
    virtual ~SnmpAgentCtrl();
    SnmpAgentCtrl(const SnmpAgentCtrl&) = delete;
    SnmpAgentCtrl& operator=(const SnmpAgentCtrl&) = delete;

    // One link per block of the section, in file order.
    void CreateInstances(IniFile::Section& section);

    void Bind(ISnmpAgentNotify* l);
    void UnBind();

    // Queues one value of an item (row `index`); sent on the next loop pass.
    // The text is cut at its first zero octet.
    void Send(MonitoringItemType id, std::string const& value) { Send(id, 0, value); }
    void Send(MonitoringItemType id, int index, std::string const& value);
    // Forwards the controller's list at once; an empty one sends nothing.
    void Send(MON::SnmpSetCommands const& commands);
    // Tells every link the trap receivers at once; an empty list sends nothing.
    void SendTrapsink(std::list<std::string> const& hosts);

    void OnDpcSend();

    std::vector<std::unique_ptr<SnmpAgentInstance>> const& GetInstances() const { return instances; }
    std::vector<std::unique_ptr<MonitoringItem>> const& GetItems() const { return items; }
    // The pending batch of an agent kind, or null for a kind without one.
    MON::Command const* GetBatch(int addressType) const;
    bool IsFlushPending() const { return flushDpc.IsActive(); }

protected:
    // Counted unsigned, so that running past 2^31 wraps without overflow; it
    // travels as the int32 of the same bits.
    uint32_t nextUniq = 1;

private:
    void SendToAll(MON::Command const& command);

    std::vector<std::unique_ptr<SnmpAgentInstance>> instances;
    std::vector<std::unique_ptr<MonitoringItem>> items;
    Dpc flushDpc;
    ISnmpAgentNotify* listener = nullptr;
    std::map<int, std::unique_ptr<MON::Command>> batches;
};

#endif
