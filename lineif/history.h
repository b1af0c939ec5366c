#ifndef KELVORD_LINEIF_HISTORY_H
#define KELVORD_LINEIF_HISTORY_H

// A ring of past line-interface records, each with a time stamp the caller
// supplies (any unit, any clock), searched backwards from the newest entry by
// content (the records' texts, cmp_data_cmd) or by message id.
//
// A ring starts all zero (no entries), gets them from malloc_packet_history,
// overwrites its oldest entry when full and loses them with
// free_packet_history. Entries never written are zero records, so a lookup
// by id matches them for msgID 0. add_packet_history returns 0 both for an
// error and when the write position wraps to 0: callers that must tell the
// two apart check their arguments first.

#include "lineif/record.h"

namespace lineif {

struct s_packet_history_entry {
    s_data_cmd cmd;
    double time;
};

struct s_packet_history {
    int pos;   // next write position
    int count; // capacity in entries
    s_packet_history_entry* entries;
};

// Replaces any entries by count zeroed ones, keeping the write position;
// count, or 0 (and no entries) when the allocation fails. A null history or
// a count below 1 changes nothing and returns the count.
int malloc_packet_history(s_packet_history* history, int count);

// Releases the entries; no entries and capacity 0 afterwards; 0.
int free_packet_history(s_packet_history* history);

// Stores a copy of the record and the time stamp at the write position and
// advances it; the new write position, or 0 for a null argument or a ring
// without entries.
int add_packet_history(s_packet_history* history, const s_data_cmd* record, const double* time);

// The index of the newest entry equal to the record within the last depth
// entries (all when depth < 1 or above the capacity); -1 when none.
int find_packet_history(const s_packet_history* history, const s_data_cmd* record, int depth);

// The newest entry's record with this msgID, or null.
s_data_cmd* find_by_id_packet_history(s_packet_history* history, unsigned short msgID);

} // namespace lineif

#endif
