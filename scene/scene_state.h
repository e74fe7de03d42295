// The state of phase 1, shared by its sections.
//
// One plain record, passed by reference, so that a phase can be driven from a test. It holds three
// line files (three quarters of a megabyte of buffers, the third touched only by a block
// that outgrows what is held): keep it off small stacks.
#pragma once

#include "platform/dos_files.h"
#include "textkit/console.h"
#include "textkit/line_file.h"
#include "textkit/notes.h"
#include "textkit/short_text.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// What the lists read whole are held in: memory that grows without an exception. Where the
// system has no more, the growing answers false and changes nothing, and the run fails with
// dos::kOutOfMemory.

// Items of a plain type (copied as bytes) one after another, in memory that moves as it grows.
template <typename T> struct Items {
    static_assert(std::is_trivially_copyable<T>::value, "items are copied as bytes");
    Items() = default;
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
    ~Items() { std::free(items); }

    T* items = nullptr;
    size_t count = 0, room = 0;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
    T& back() { return items[count - 1]; }
    const T& back() const { return items[count - 1]; }
    T* data() { return items; }
    const T* data() const { return items; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
};

// Room for at least room items.
template <typename T> bool Reserve(Items<T>& a, size_t room) {
    if (room <= a.room) return true;
    if (room > SIZE_MAX / sizeof(T)) return false;
    void* const more = std::realloc(a.items, room * sizeof(T));
    if (!more) return false;
    a.items = static_cast<T*>(more);
    a.room = room;
    return true;
}

// The item after the others, the room doubling when it is taken.
template <typename T> bool Add(Items<T>& a, const T& item) {
    if (a.count == a.room && !Reserve(a, a.room ? 2 * a.room : 16)) return false;
    a.items[a.count++] = item;
    return true;
}

// count items of the value, in place of those there were.
template <typename T> bool Fill(Items<T>& a, size_t count, const T& value) {
    if (!Reserve(a, count)) return false;
    for (size_t i = 0; i < count; i++) a.items[i] = value;
    a.count = count;
    return true;
}

// Gives back the room past the items, where the system lets it.
template <typename T> void Trim(Items<T>& a) {
    if (a.count == a.room || a.count == 0) return;
    if (void* const less = std::realloc(a.items, a.count * sizeof(T))) {
        a.items = static_cast<T*>(less);
        a.room = a.count;
    }
}

// The items of b in a, and a's in b.
template <typename T> void Swap(Items<T>& a, Items<T>& b) {
    T* const items = a.items;
    const size_t count = a.count, room = a.room;
    a.items = b.items, a.count = b.count, a.room = b.room;
    b.items = items, b.count = count, b.room = room;
}

// Text that grows in blocks which never move: appending copies nothing already there, and it
// holds at most a block more than its bytes, where a growing std::string holds up to three
// times its bytes while it moves. A place in it is a block's number and an offset in it, in 32
// bits: 4 GB at most.
struct BlockText {
    static constexpr uint32_t kBlockBits = 20;
    static constexpr size_t kBlock = size_t(1) << kBlockBits, kMostBlocks = 4096;
    BlockText() = default;
    BlockText(const BlockText&) = delete;
    BlockText& operator=(const BlockText&) = delete;
    ~BlockText() {
        for (char* block : blocks) delete[] block;
    }
    Items<char*> blocks;
    size_t used = 0; // bytes taken in the last block
};

// Appends length bytes (at most a block) in one block and answers their place, or UINT32_MAX
// where it cannot, with errno EFBIG when the text would pass 4 GB, ENOMEM when the memory for
// another block is not there.
inline uint32_t Append(BlockText& text, const char* bytes, size_t length) {
    if (text.blocks.empty() ||
        text.used + length >= BlockText::kBlock) { // each offset below a block
        if (text.blocks.size() == BlockText::kMostBlocks) {
            errno = EFBIG;
            return UINT32_MAX;
        }
        char* const block = new (std::nothrow) char[BlockText::kBlock];
        if (!block || !Add(text.blocks, block)) {
            delete[] block;
            errno = ENOMEM;
            return UINT32_MAX;
        }
        text.used = 0;
    }
    const uint32_t at = uint32_t(((text.blocks.size() - 1) << BlockText::kBlockBits) | text.used);
    std::memcpy(text.blocks.back() + text.used, bytes, length);
    text.used += length;
    return at;
}

inline const char* BytesAt(const BlockText& text, uint32_t at) {
    return text.blocks[at >> BlockText::kBlockBits] + (at & (BlockText::kBlock - 1));
}

// The object list, read whole at the run's first lookup and never again: each line's object,
// link and texture values, upper case as cut from the line, lie one after another in one text,
// so that a long list takes a few allocations, not three a line.
struct ListEntry {
    enum : uint8_t { kHasObjectKey = 1, kBlank = 2, kAnswered = 4 };
    uint32_t at;                  // the place of its values in values
    uint8_t object, url, texture; // their lengths, in this order
    uint8_t flags;
};
struct ObjectListState {
    bool read = false;
    BlockText values;
    Items<ListEntry> lines;
    // Open addressing over the object values: 1 + the number of the first line of each value,
    // 0 for a free slot. Its size is a power of two, at least twice the number of lines.
    Items<uint32_t> firstLine;
};

// A name looked up in the library, and what is kept of it.
struct NameSlot {
    uint32_t at = 0;    // its bytes in the table's names
    uint8_t length = 0; // 0 with at 0: a free slot (the empty name is at 1)
    bool answered = false, warned = false;
    int64_t head = -1; // with answered: the number of the winning head, or -1
};

// The names met again that the library keeps something of: open addressing over their slots,
// whose number is a power of two, at least twice the names'.
struct NameTable {
    BlockText names;
    Items<NameSlot> slots;
    size_t count = 0;
};

// The material library, read whole at the run's first lookup and never again: its lines one
// after another, each as its length (a byte) and its bytes, the places of its head lines (those
// holding "MATERIALNAME" upper-cased), and an index of the pieces of three bytes of their
// upper-cased texts. A library of 1,000,000 bare heads (23 MB) takes 39 MB so, where a place and
// a length for each line and four bytes for each piece of one to three bytes of each head took
// 135 MB.
struct LibraryState {
    bool read = false;    // looked for
    bool present = false; // there and read
    BlockText text;
    Items<uint32_t> blockEnds;  // the place after the last line of each block of text
    Items<uint32_t> blockLines; // the number (from 0) of the first line of each block
    uint32_t lineCount = 0;
    Items<uint32_t> heads; // the places in text of the head lines, in order
    // The index: the heads holding a piece hashed to bucket b, in order, are those of
    // postings[bucketStarts[b]] to postings[bucketStarts[b + 1]]: each the difference of its
    // number in heads from the one before (from -1), seven bits a byte, the last byte of each
    // without its high bit.
    Items<size_t> bucketStarts;
    Items<uint8_t> postings;
    uint32_t bucketBits = 0;
    // The answer of every name of one or two bytes (the number of its head, or -1), made at the
    // first lookup of such a name.
    Items<int32_t> shortAnswers;
    // The answers of names that walk many heads, and the names whose entry was warned of.
    NameTable names;
    Items<bool> wholeEntry; // heads whose six body lines were found fields
    int32_t foundCount = 0; // lookups that found an entry
};

struct SceneState {
    SceneState(IoStatus& status, Console& out, Notes& errorNotes)
        : io(status), console(out), notes(errorNotes) {}

    IoStatus& io;
    Console& console;
    Notes& notes;

    ShortText baseName;       // the source's name without extension, upper case
    ShortText homeDir;        // where MATERIAL.DEF lives: "" or ending in a backslash
    bool homeTooLong = false; // KORVEXA is too long for MATERIAL.DEF to follow it
    bool listPresent = false; // BASENAME.LST existed before phase 1

    LineFile sceneIn{io};  // the scene
    LineFile sceneOut{io}; // the world, written under a name of its own until phase 1 is complete
    LineFile spill{io};    // the work file, for the rest of a block that outgrew what is held

    ObjectListState list;
    LibraryState library;

    ShortText currentLine; // the line last read, upper-cased
    ShortText objectName;  // the named object being read, upper case
    ShortText worldMaterial;
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    int32_t meshCount = 0; // meshes written to the world
};
