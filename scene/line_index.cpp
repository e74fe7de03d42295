#include "scene/line_index.h"

namespace {

uint64_t HashOf(const ShortText& key) {
    uint64_t h = 0xcbf29ce484222325u; // FNV-1a
    for (int i = 0; i < key.len; i++) h = (h ^ uint8_t(key.data[i])) * 0x100000001b3u;
    h ^= h >> 29; // the slot comes from the high bits: mix the low ones up
    h *= 0xbf58476d1ce4e5b9u;
    h ^= h >> 32;
    return h ? h : 1;
}

// The slot that holds hash, or the empty slot where it would go.
uint32_t SlotOf(const LineIndex& index, uint64_t hash) {
    constexpr uint32_t mask = LineIndex::kSlots - 1;
    uint32_t s = uint32_t(hash >> 40) & mask;
    while (index.slots[s].hash != 0 && index.slots[s].hash != hash) s = (s + 1) & mask;
    return s;
}

} // namespace

void ClearLineIndex(LineIndex& index) {
    while (index.count > 0) index.slots[index.order[--index.count]].hash = 0;
    index.full = LineIndex::kNone;
}

void NoteLine(LineIndex& index, const ShortText& key, uint64_t offset) {
    if (index.full != LineIndex::kNone) return;
    const uint64_t hash = HashOf(key);
    const uint32_t s = SlotOf(index, hash);
    if (index.slots[s].hash == hash) return; // an earlier line has it
    if (index.count == LineIndex::kMostKeys) {
        index.full = offset;
        return;
    }
    index.slots[s] = {hash, offset};
    index.order[index.count++] = s;
}

uint64_t FirstCandidate(const LineIndex& index, const ShortText& key, uint64_t unnoted) {
    const uint64_t hash = HashOf(key);
    const LineIndex::Slot& slot = index.slots[SlotOf(index, hash)];
    if (slot.hash == hash) return slot.offset;
    return index.full != LineIndex::kNone ? index.full : unnoted;
}

void ForgetLinesAfter(LineIndex& index, uint64_t offset) {
    // Undone in the reverse order of filling, linear probing is left exactly as it was before.
    while (index.count > 0 && index.slots[index.order[index.count - 1]].offset > offset)
        index.slots[index.order[--index.count]].hash = 0;
    if (index.full != LineIndex::kNone && index.full > offset) index.full = LineIndex::kNone;
}
