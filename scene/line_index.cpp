#include "scene/line_index.h"

#include <cstdlib>
#include <new>

namespace {

constexpr uint64_t kOffsetMask = (uint64_t(1) << LineIndex::kOffsetBits) - 1;

struct Hash {
    uint32_t slot; // where probing starts
    uint64_t tag;  // in its place above the offset, never 0
};

Hash HashOf(const ShortText& key) {
    uint64_t h = 0xcbf29ce484222325u; // FNV-1a
    for (int i = 0; i < key.len; i++) h = (h ^ uint8_t(key.data[i])) * 0x100000001b3u;
    h ^= h >> 29; // the slot and the tag come from the high bits: mix the low ones up
    h *= 0xbf58476d1ce4e5b9u;
    h ^= h >> 32;
    uint64_t tag = h >> (64 - (64 - LineIndex::kOffsetBits)); // the top 24 bits
    if (tag == 0) tag = 1;
    return {uint32_t(h >> 20) & (LineIndex::kSlots - 1), tag << LineIndex::kOffsetBits};
}

// The slot that holds the hash, or the empty slot where it would go.
uint32_t SlotOf(const LineIndex& index, const Hash& hash) {
    constexpr uint32_t mask = LineIndex::kSlots - 1;
    uint32_t s = hash.slot;
    while (index.slots[s] != 0 && (index.entries[index.slots[s] - 1] & ~kOffsetMask) != hash.tag)
        s = (s + 1) & mask;
    return s;
}

} // namespace

LineIndex::LineIndex()
    : slots(static_cast<uint16_t*>(std::calloc(kSlots, sizeof(uint16_t)))),
      entries(static_cast<uint64_t*>(std::malloc(kMostKeys * sizeof(uint64_t)))),
      entrySlots(static_cast<uint16_t*>(std::malloc(kMostKeys * sizeof(uint16_t)))) {
    static_assert(kMostKeys < 0xFFFF, "an entry's number fits a slot");
    if (!slots || !entries || !entrySlots) throw std::bad_alloc(); // at start-up, before any file
}

LineIndex::~LineIndex() {
    std::free(slots);
    std::free(entries);
    std::free(entrySlots);
}

void ClearLineIndex(LineIndex& index) {
    while (index.count > 0) index.slots[index.entrySlots[--index.count]] = 0;
    index.full = LineIndex::kNone;
}

void NoteLine(LineIndex& index, const ShortText& key, uint64_t offset) {
    if (index.full != LineIndex::kNone) return;
    const Hash hash = HashOf(key);
    const uint32_t s = SlotOf(index, hash);
    if (index.slots[s] != 0) return; // an earlier line has it
    if (index.count == LineIndex::kMostKeys || offset > kOffsetMask) {
        index.full = offset;
        return;
    }
    index.entries[index.count] = hash.tag | offset;
    index.entrySlots[index.count] = uint16_t(s);
    index.slots[s] = uint16_t(++index.count);
}

uint64_t FirstCandidate(const LineIndex& index, const ShortText& key, uint64_t unnoted) {
    const Hash hash = HashOf(key);
    const uint16_t slot = index.slots[SlotOf(index, hash)];
    if (slot != 0) return index.entries[slot - 1] & kOffsetMask;
    return index.full != LineIndex::kNone ? index.full : unnoted;
}

void ForgetLinesAfter(LineIndex& index, uint64_t offset) {
    // Undone in the reverse order of filling, linear probing is left exactly as it was before.
    while (index.count > 0 && (index.entries[index.count - 1] & kOffsetMask) > offset)
        index.slots[index.entrySlots[--index.count]] = 0;
    if (index.full != LineIndex::kNone && index.full > offset) index.full = LineIndex::kNone;
}
