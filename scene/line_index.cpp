#include "scene/line_index.h"

#include <cassert>
#include <cstdlib>
#include <new>

namespace {

constexpr uint64_t kOffsetMask = (uint64_t(1) << LineIndex::kOffsetBits) - 1;

// The key's tag in its place above the offset: 24 bits of its hash, never 0. The slot where
// probing starts is taken from the tag too, so that the table can grow without the keys.
uint64_t TagOf(const ShortText& key) {
    uint64_t h = 0xcbf29ce484222325u; // FNV-1a
    for (int i = 0; i < key.len; i++) h = (h ^ uint8_t(key.data[i])) * 0x100000001b3u;
    h ^= h >> 29; // the tag comes from the high bits: mix the low ones up
    h *= 0xbf58476d1ce4e5b9u;
    h ^= h >> 32;
    const uint64_t tag = h >> LineIndex::kOffsetBits; // the top 24 bits
    return (tag == 0 ? 1 : tag) << LineIndex::kOffsetBits;
}

// The slot that holds the tag, or the empty slot where it would go.
uint32_t SlotOf(const LineIndex& index, uint64_t tag) {
    uint32_t s = uint32_t(tag >> LineIndex::kOffsetBits) & index.mask;
    while (index.slots[s] != 0 && (index.entries[index.slots[s] - 1] & ~kOffsetMask) != tag)
        s = (s + 1) & index.mask;
    return s;
}

// Doubles the slots in use, the entries put in again in their order: the slots are as if they
// had been put into the larger table from the start.
void Grow(LineIndex& index) {
    assert(index.mask < LineIndex::kSlots - 1);
    for (uint32_t k = 0; k < index.count; k++) index.slots[index.entrySlots[k]] = 0;
    index.mask = index.mask * 2 + 1;
    for (uint32_t k = 0; k < index.count; k++) {
        const uint32_t s = SlotOf(index, index.entries[k] & ~kOffsetMask);
        index.slots[s] = uint16_t(k + 1);
        index.entrySlots[k] = uint16_t(s);
    }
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
    const uint64_t tag = TagOf(key);
    uint32_t s = SlotOf(index, tag);
    if (index.slots[s] != 0) return; // an earlier line has it
    if (index.count == LineIndex::kMostKeys || offset > kOffsetMask) {
        index.full = offset;
        return;
    }
    if (index.count + 1 > (index.mask + 1) / 4 * 3) { // at most three quarters in use
        Grow(index);
        s = SlotOf(index, tag);
    }
    index.entries[index.count] = tag | offset;
    index.entrySlots[index.count] = uint16_t(s);
    index.slots[s] = uint16_t(++index.count);
}

uint64_t FirstCandidate(const LineIndex& index, const ShortText& key, uint64_t unnoted) {
    const uint16_t slot = index.slots[SlotOf(index, TagOf(key))];
    if (slot != 0) return index.entries[slot - 1] & kOffsetMask;
    return index.full != LineIndex::kNone ? index.full : unnoted;
}

void ForgetLinesAfter(LineIndex& index, uint64_t offset) {
    // Undone in the reverse order of filling, linear probing is left exactly as it was before.
    while (index.count > 0 && (index.entries[index.count - 1] & kOffsetMask) > offset)
        index.slots[index.entrySlots[--index.count]] = 0;
    if (index.full != LineIndex::kNone && index.full > offset) index.full = LineIndex::kNone;
}
