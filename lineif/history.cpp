// The ring of past line-interface records.

#include "lineif/history.h"

#include "lineif/dump.h"

#include <cstring>
#include <new>

namespace lineif {

namespace {

bool usable(const s_packet_history* history)
{
    return history != nullptr && history->entries != nullptr && history->count > 0;
}

// The write position, made valid: 0 when it is outside the ring.
int write_position(const s_packet_history* history)
{
    // For example, with count 4, a pos of 7 or -1 writes or searches from slot 0.
    return history->pos < 0 || history->pos >= history->count ? 0 : history->pos;
}

int step_back(const s_packet_history* history, int index)
{
    // Adding count before subtracting keeps the operand non-negative, so index 0 of 4 steps back
    // to 3.
    return (index + history->count - 1) % history->count;
}

} // namespace

// A null history or a count below 1 returns count unchanged and allocates nothing. Otherwise the
// old entries are freed first, and on allocation failure 0 is returned with entries null and count
// 0. New entries are zero-filled, and pos is left as it was.
int malloc_packet_history(s_packet_history* history, int count)
{
    if (history == nullptr || count < 1)
        return count;
    free_packet_history(history);
    history->entries = new (std::nothrow) s_packet_history_entry[std::size_t(count)]();
    if (history->entries == nullptr)
        return 0;
    history->count = count;
    return count;
}

int free_packet_history(s_packet_history* history)
{
    if (history == nullptr)
        return 0;
    // Released also when the capacity was spoiled, so nothing leaks.
    delete[] history->entries;
    history->entries = nullptr;
    history->count = 0;
    return 0;
}

int add_packet_history(s_packet_history* history, const s_data_cmd* record, const double* time)
{
    if (!usable(history) || record == nullptr || time == nullptr)
        return 0;
    const int at = write_position(history);
    std::memcpy(&history->entries[at].cmd, record, sizeof *record);
    history->entries[at].time = *time;
    // Returns the next write position, which is 0 after a wrap: with count 3, a write at slot 2
    // returns 0.
    history->pos = (at + 1) % history->count;
    return history->pos;
}

int find_packet_history(const s_packet_history* history, const s_data_cmd* record, int depth)
{
    if (!usable(history) || record == nullptr)
        return -1;
    // A depth below 1 or above count searches the whole ring.
    if (depth < 1 || depth > history->count)
        depth = history->count;
    int index = write_position(history);
    // Searches newest first, from the slot before the write position, so the index of the latest
    // match is returned. Slots never written are zero-filled and are compared too.
    for (int step = 0; step < depth; ++step) {
        index = step_back(history, index);
        if (cmp_data_cmd(&history->entries[index].cmd, record) == 0)
            return index;
    }
    return -1;
}

s_data_cmd* find_by_id_packet_history(s_packet_history* history, unsigned short msgID)
{
    if (!usable(history))
        return nullptr;
    int index = write_position(history);
    for (int step = 0; step < history->count; ++step) {
        index = step_back(history, index);
        if (history->entries[index].cmd.msgID == msgID)
            return &history->entries[index].cmd;
    }
    return nullptr;
}

} // namespace lineif
