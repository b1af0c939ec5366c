/*
 * Tests two intrusive lists that link objects through members those objects carry: F_dual_list
 * with its sorted form F_sorted_list, and the ring Containers::CyclicList. The order helper reads
 * every dual list forwards and backwards and checks both against the count, so each dual-list test
 * also checks the back links. The CyclicList tests check that adding a linked node moves it, and
 * that offset maps a node back to its owner. They also check that destroying a node or the head
 * takes it out of the ring.
 */
#include "framework/cyclic_list.h"
#include "framework/dual_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Item links itself by deriving from F_dual_list_item<Item>, so the lists hold pointers to the
// items themselves.
struct Item : F_dual_list_item<Item> {
    explicit Item(unsigned k = 0, char t = '?') : key(k), tag(t) {}
    // Signed difference, as the timer entries compare their 32-bit expiries.
    int compare(const Item* other) const { return int32_t(key - other->key); }
    unsigned key;
    char tag;
};

// The list's order read forwards and backwards, checked against its count.
std::string order(const F_dual_list<Item>& list)
{
    std::string forward, backward;
    for (F_dual_list<Item>::iterator it = list.begin(); it != list.end(); ++it)
        forward += it->tag;
    // last() is dereferenced to reach the tail item, which is null when the list is empty; the
    // backward walk then follows get_prev.
    for (Item* item = *list.last(); item; item = item->get_prev())
        backward.insert(backward.begin(), item->tag);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward.size(), list.count());
    EXPECT_EQ(list.size(), list.count());
    return forward;
}

TEST(DualList, InsertsAtBothEndsAndAfterAnyElement)
{
    Item a(0, 'a'), b(0, 'b'), c(0, 'c'), d(0, 'd');
    F_dual_list<Item> list;
    EXPECT_EQ(list.insert_to_tail(&b), &b);
    list.insert_to_head(&a);
    list.push_back(&c);
    EXPECT_EQ(order(list), "abc");

    // Inserting after the tail makes the new item the tail, with no next.
    EXPECT_EQ(list.insert_after(&c, &d), &d);
    EXPECT_EQ(*list.last(), &d);
    EXPECT_EQ(d.get_next(), nullptr);
    EXPECT_EQ(order(list), "abcd");
}

TEST(DualList, LinksAnArrayInArrayOrder)
{
    Item items[3] = {Item(0, 'x'), Item(0, 'y'), Item(0, 'z')};
    F_dual_list<Item> list(items, 3);
    EXPECT_EQ(order(list), "xyz");
    EXPECT_EQ(items[0].get_prev(), nullptr);
    EXPECT_EQ(items[2].get_next(), nullptr);
}

TEST(DualList, RemovesFromAnywhereAndFromEitherEnd)
{
    Item a(0, 'a'), b(0, 'b'), c(0, 'c'), d(0, 'd');
    F_dual_list<Item> list;
    // Removing from an empty list returns nullptr at either end.
    EXPECT_EQ(list.remove_from_head(), nullptr);
    EXPECT_EQ(list.remove_from_tail(), nullptr);
    EXPECT_EQ(list.count(), 0u);

    list.push_back(&a);
    EXPECT_EQ(list.remove(&a), &a);
    EXPECT_FALSE(list.begin().good());
    EXPECT_TRUE(!list.last());
    EXPECT_EQ(list.count(), 0u);

    for (Item* item : {&a, &b, &c, &d})
        list.push_back(item);
    list.remove(&b);
    EXPECT_EQ(order(list), "acd");
    EXPECT_EQ(list.remove_from_head(), &a);
    EXPECT_EQ(list.remove_from_tail(), &d);
    EXPECT_EQ(order(list), "c");
    EXPECT_EQ(list.remove_from_tail(), &c);
    EXPECT_EQ(order(list), "");
    EXPECT_FALSE(list.begin().good());
}

TEST(DualList, AnIterationMayRemoveItsCurrentElement)
{
    Item items[5] = {Item(1, 'a'), Item(2, 'b'), Item(3, 'c'), Item(4, 'd'), Item(5, 'e')};
    F_dual_list<Item> list(items, 5);
    std::string visited;
    for (F_dual_list<Item>::iterator it = list.begin(); it != list.end();) {
        Item* item = *it;
        visited += item->tag;
        if (item->key % 2 == 0)
            list.remove(item);
        // ++it runs after the current item has been removed and still reaches the next one, so
        // removing during iteration skips nothing.
        ++it;
    }
    EXPECT_EQ(visited, "abcde");
    EXPECT_EQ(order(list), "ace");
}

TEST(DualList, MergeExchangesTheContents)
{
    Item a(0, 'a'), b(0, 'b');
    F_dual_list<Item> full, empty;
    full.push_back(&a);
    full.push_back(&b);
    // merge leaves the source empty and gives the target its elements in order.
    empty.merge(full);
    EXPECT_EQ(order(empty), "ab");
    EXPECT_EQ(order(full), "");
}

TEST(SortedList, KeepsAscendingOrderAndEqualKeysInInsertionOrder)
{
    struct Case {
        const char* name;
        std::vector<Item> items;
        const char* expected;
    };
    const Case cases[] = {
        {"equal keys", {Item(7, 'a'), Item(7, 'b'), Item(7, 'c')}, "abc"},
        {"smallest becomes head", {Item(5, 'a'), Item(9, 'b'), Item(1, 'c')}, "cab"},
        {"equal to the tail goes behind it", {Item(1, 'a'), Item(9, 'b'), Item(9, 'c')}, "abc"},
        {"into the middle behind equals", {Item(1, 'a'), Item(5, 'b'), Item(9, 'c'), Item(5, 'd')}, "abdc"},
        {"wrapped key sorts after the large one", {Item(5, 'a'), Item(4294967290u, 'b')}, "ba"},
    };
    for (const Case& c : cases) {
        // The copy is what gets linked, so the const cases stay untouched. Its size is fixed
        // before linking, so no element moves afterwards.
        std::vector<Item> items = c.items;
        F_sorted_list<Item> list;
        for (Item& item : items)
            list.insert_to_tail_by_grown(&item);
        EXPECT_EQ(order(list), c.expected) << c.name;
    }
}

struct Receiver {
    virtual ~Receiver() = default;
    char tag = '?';
    // offset maps a pointer to this member back to its Receiver.
    Containers::CyclicList node;
};

std::string ring(Containers::CyclicList& head)
{
    std::string tags;
    for (Containers::CyclicList::iterator it = head.begin(); it != head.end(); ++it)
        tags += Containers::offset(*it, &Receiver::node)->tag;
    return tags;
}

TEST(CyclicList, AddToTailAppendsOrMovesANode)
{
    Containers::CyclicList head;
    EXPECT_EQ(ring(head), "");
    Receiver a, b, c;
    a.tag = 'a', b.tag = 'b', c.tag = 'c';
    head.AddToTail(&a.node);
    head.AddToTail(&b.node);
    head.AddToTail(&c.node);
    EXPECT_EQ(ring(head), "abc");

    // Adding a node that is already in a ring moves it: first to the tail of the same ring, then
    // into another ring, leaving the first.
    head.AddToTail(&a.node);
    EXPECT_EQ(ring(head), "bca");

    Containers::CyclicList other;
    other.AddToTail(&c.node);
    EXPECT_EQ(ring(head), "ba");
    EXPECT_EQ(ring(other), "c");
    EXPECT_EQ(Containers::offset(&b.node, &Receiver::node), &b);
}

TEST(CyclicList, DestroyedNodesLeaveTheirRing)
{
    Receiver a, c;
    a.tag = 'a', c.tag = 'c';
    auto head = std::make_unique<Containers::CyclicList>();
    head->AddToTail(&a.node);
    {
        Receiver b;
        b.tag = 'b';
        head->AddToTail(&b.node);
        head->AddToTail(&c.node);
        EXPECT_EQ(ring(*head), "abc");
    }
    // b's destructor took its node out of the ring.
    EXPECT_EQ(ring(*head), "ac");

    // Without its head the remaining elements still form a ring.
    head.reset();
    // Destroying the head also unlinked it, leaving a and c linked only to each other.
    EXPECT_EQ(a.node.get_next(), &c.node);
    EXPECT_EQ(c.node.get_next(), &a.node);
    EXPECT_EQ(a.node.get_prev(), &c.node);
}

} // namespace
