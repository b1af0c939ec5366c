#include "framework/dual_list.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

struct Entry : F_dual_list_item<Entry> {
    unsigned expiry = 0;
    int compare(const Entry* other) const { return int32_t(expiry - other->expiry); }
};

void insertAll(benchmark::State& state, bool reversed)
{
    std::vector<Entry> entries(size_t(state.range(0)));
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].expiry = unsigned(reversed ? entries.size() - i : i);
    for (auto _ : state) {
        F_sorted_list<Entry> list;
        for (Entry& entry : entries)
            list.insert_to_tail_by_grown(&entry);
        benchmark::DoNotOptimize(list.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Timers armed with a common period arrive in expiry order: each insertion is
// one comparison at the tail, whatever the number of armed timers.
static void SortedInsertInOrder(benchmark::State& state)
{
    insertAll(state, false);
}
BENCHMARK(SortedInsertInOrder)->Arg(16)->Arg(1024);

// The worst case: every new timer expires before all armed ones.
static void SortedInsertReversed(benchmark::State& state)
{
    insertAll(state, true);
}
BENCHMARK(SortedInsertReversed)->Arg(16)->Arg(1024);
