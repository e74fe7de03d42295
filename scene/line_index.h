// For each key, the first line of a file that holds it: found again without reading the file
// from its start, in a table of fixed size.
//
// The table keeps a hash of each key with the offset of the first line noted with it, so a
// lookup answers where reading must start: no line noted before that offset holds the key. A
// line found there may still hold another key of the same hash, so the caller reads on and
// compares. Lines are noted in the order of their offsets. Once the table is full it notes no
// more, and a key not in it is answered with the first line that found no room; so is a line
// too far into its file for the table to hold its offset.
//
// The table of slots is small (two bytes a slot, and only as many slots in use as the keys
// need) and the keys' entries lie in the order they were noted, so a scene of few objects
// touches few pages and cache lines: each page the program touches first is a fault and a
// zeroed page from the system.
#pragma once

#include "textkit/short_text.h"

#include <cstdint>

struct LineIndex {
    static constexpr uint32_t kSlots = 1u << 15, kFirstSlots = 1u << 10;
    static constexpr uint32_t kMostKeys = kSlots / 4 * 3;
    static constexpr uint64_t kNone = UINT64_MAX;
    static constexpr int kOffsetBits = 40; // offsets below 1 TiB

    LineIndex();
    ~LineIndex();
    LineIndex(const LineIndex&) = delete;
    LineIndex& operator=(const LineIndex&) = delete;

    uint32_t count = 0;
    uint64_t full = kNone;           // the first line that found no room
    uint32_t mask = kFirstSlots - 1; // the slots in use, fewer while few keys are noted
    uint16_t* slots; // 0 when empty, else 1 + the number of the entry of a key hashed there
    // Each entry, in the order of their offsets: the key's tag (24 bits of its hash, never 0)
    // above the offset of the first line noted with a key of that hash.
    uint64_t* entries;
    uint16_t* entrySlots; // the slot of each entry
};

// Empties the index.
void ClearLineIndex(LineIndex& index);

// Notes that the line at offset, which is beyond every line noted so far, holds key.
void NoteLine(LineIndex& index, const ShortText& key, uint64_t offset);

// Where to start reading for the first line that holds key: the first noted line with its
// hash, else the first line that found no room, else unnoted (the key is in no noted line).
uint64_t FirstCandidate(const LineIndex& index, const ShortText& key, uint64_t unnoted);

// Forgets every line noted beyond offset, as if they had never been noted.
void ForgetLinesAfter(LineIndex& index, uint64_t offset);
