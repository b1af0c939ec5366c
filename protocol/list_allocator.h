#ifndef KELVORD_PROTOCOL_LIST_ALLOCATOR_H
#define KELVORD_PROTOCOL_LIST_ALLOCATOR_H

#include "framework/dual_list.h"

#include <new>

// The lock of a pool used from one thread only: nothing to do.
struct Dummy_critical_section {
    void lock() {}
    void unlock() {}
};

// A fixed pool of N blocks, each big enough for one T, on a free list. Taking
// and returning a block is a constant-time list operation and never touches
// the heap. Blocks are reused first in, first out: a returned block goes to
// the tail and is handed out again only after every other free block, so a
// stale pointer to a freed buffer is least likely to see it reused at once.
//
// The storage is built on first use, which the first static initialiser that
// needs it triggers, and is never destroyed: a static object released after
// the end of main still finds its pool intact.
template <class T, unsigned N, class Lock>
class List_allocator {
public:
    static constexpr unsigned capacity = N;

    // Raw storage for one T, or null when every block is in use.
    static void* allocate()
    {
        Pool& p = pool();
        p.lock.lock();
        List_storage* block = p.free.remove_from_head();
        p.lock.unlock();
        return block ? block->object : nullptr;
    }

    // Gives back storage obtained from allocate(); the T in it has been destroyed.
    static void deallocate(void* object)
    {
        Pool& p = pool();
        p.lock.lock();
        p.free.insert_to_tail(&p.blocks[index_of(object)]);
        p.lock.unlock();
    }

    static unsigned free_count() { return pool().free.count(); }

    // The block number of storage from allocate(), 0 to N - 1.
    static unsigned index_of(const void* object)
    {
        const unsigned char* first = pool().blocks[0].object;
        return unsigned((static_cast<const unsigned char*>(object) - first) / sizeof(List_storage));
    }

private:
    struct List_storage : F_dual_list_item<List_storage> {
        alignas(T) unsigned char object[sizeof(T)];
    };

    struct Pool {
        Pool() : free(blocks, N) {}
        List_storage blocks[N];
        F_dual_list<List_storage> free;
        Lock lock;
    };

    static Pool& pool()
    {
        alignas(Pool) static unsigned char storage[sizeof(Pool)];
        static Pool* const built = new (storage) Pool;
        return *built;
    }
};

#endif
