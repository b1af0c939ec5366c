#include "asn1/value.h"

#include <istream>
#include <new>

#include "asn1/validity.h"

namespace ASN1 {

unsigned MaximumArraySize = 128;
unsigned MaximumStringSize = 16384;

// ---- The value heap ----

#if defined(__SANITIZE_ADDRESS__)
#define KELVORD_ASN1_VALUE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define KELVORD_ASN1_VALUE_POOL 0
#endif
#endif
#ifndef KELVORD_ASN1_VALUE_POOL
#define KELVORD_ASN1_VALUE_POOL 1
#endif

#if KELVORD_ASN1_VALUE_POOL
namespace {

// Sizes are rounded up to granules; values larger than the last class go to
// the general heap. A class keeps at most KeptBlocks free blocks, so a burst
// of large messages does not pin its memory for good.
constexpr std::size_t Granule = 16;
constexpr std::size_t Classes = 16;  // up to 256 octets
constexpr unsigned KeptBlocks = 4096;

struct FreeBlock {
    FreeBlock* next;
};

// Plain data, so that reaching it costs no initialisation check; what a
// thread's lists hold when the thread ends stays allocated.
struct FreeLists {
    FreeBlock* head[Classes];
    unsigned count[Classes];
};
thread_local FreeLists freeLists;

std::size_t sizeClass(std::size_t size) { return (size + Granule - 1) / Granule - 1; }

} // namespace

void* allocateBlock(std::size_t size)
{
    std::size_t const c = sizeClass(size);
    if (c >= Classes)
        return ::operator new(size);
    FreeLists& lists = freeLists;
    if (FreeBlock* block = lists.head[c]) {
        lists.head[c] = block->next;
        --lists.count[c];
        return block;
    }
    return ::operator new((c + 1) * Granule);
}

void freeBlock(void* block, std::size_t size) noexcept
{
    std::size_t const c = sizeClass(size);
    FreeLists& lists = freeLists;
    if (c >= Classes || lists.count[c] >= KeptBlocks) {
        ::operator delete(block);
        return;
    }
    FreeBlock* const freed = static_cast<FreeBlock*>(block);
    freed->next = lists.head[c];
    lists.head[c] = freed;
    ++lists.count[c];
}
#else
void* allocateBlock(std::size_t size) { return ::operator new(size); }
void freeBlock(void* block, std::size_t) noexcept { ::operator delete(block); }
#endif

AbstractData* AbstractData::create(InfoType const* info)
{
    return info ? info->create(info) : nullptr;
}

bool AbstractData::isValid() const
{
    ValidChecker checker;
    return accept(checker);
}

bool AbstractData::isStrictlyValid() const
{
    StrictlyValidChecker checker;
    return accept(checker);
}

unsigned CountBits(unsigned n)
{
    if (n == 0 || n > 0x80000000u)
        return 32;
    if (n == 1)
        return 0;
    // The bits of n - 1, the largest number to write.
    return 32u - static_cast<unsigned>(__builtin_clz(n - 1));
}

int lexicographic_compare_bytes(char const* first1, char const* last1, char const* first2, char const* last2)
{
    for (; first1 != last1 && first2 != last2; ++first1, ++first2) {
        int a = static_cast<unsigned char>(*first1);
        int b = static_cast<unsigned char>(*first2);
        if (a != b)
            return a - b;
    }
    if (first1 != last1)
        return 1;
    if (first2 != last2)
        return -1;
    return 0;
}

unsigned getIntegerDataLength(int v)
{
    // Drop a top octet while it and the top bit of the next one are all sign bits.
    unsigned u = static_cast<unsigned>(v);
    unsigned length = 4;
    while (length > 1) {
        unsigned top9 = (u >> ((length - 1) * 8 - 1)) & 0x1ffu;
        if (top9 != 0 && top9 != 0x1ffu)
            break;
        --length;
    }
    return length;
}

bool get_string(std::istream& is, std::string& text)
{
    char c = 0;
    if (!(is >> c) || c != '"')
        return false;
    std::getline(is, text, '"');
    // A text that the input ends inside has no closing quote: no value.
    return input_success(is) && !is.eof();
}

bool get_id(char const* const* names, unsigned count, std::string const& name, int& index)
{
    for (unsigned i = 0; i < count; ++i) {
        if (names[i] && name == names[i]) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool input_success(std::istream const& is)
{
    return !(is.rdstate() & (std::ios_base::badbit | std::ios_base::failbit));
}

} // namespace ASN1
