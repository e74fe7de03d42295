#include "scene/material_library.h"

#include "platform/dos_files.h"
#include "platform/interrupts.h"
#include "textkit/text_ops.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// How often a long piece of work looks at the interrupt: a few thousand heads take well under
// a millisecond.
constexpr size_t kStepsBetweenLooks = 4096;

// A lookup that walks more heads than this keeps its answer for the names met again: a name that
// is a piece of every head (NAME, the empty name) walks them all, and a scene may name it in
// every object. Answers of shorter walks cost less to find again than to keep.
constexpr size_t kWalkWorthKeeping = 4096;

// The names of one or two bytes: each byte, then each pair.
constexpr size_t kShortNames = 256 + 65536;

constexpr int kNoHead = -1, kInterruptCame = -2, kNoMemory = -3;

// The line at place at of the text.
ShortText LineAt(const LibraryState& lib, uint32_t at) {
    const char* const bytes = BytesAt(lib.text, at);
    return ShortText(bytes + 1, uint8_t(bytes[0]));
}

// The place after the library's last line.
uint32_t TextEnd(const LibraryState& lib) {
    return lib.blockEnds.empty() ? 0 : lib.blockEnds.back();
}

// The place of the line after the one at at (before the end): the next in its block, or the
// first of the next block.
uint32_t NextLine(const LibraryState& lib, uint32_t at) {
    const size_t block = at >> BlockText::kBlockBits;
    const uint32_t next = at + 1 + uint8_t(*BytesAt(lib.text, at));
    if (next != lib.blockEnds[block] || block + 1 == lib.blockEnds.size()) return next;
    return uint32_t(block + 1) << BlockText::kBlockBits;
}

// The place of the line count lines after the one at at, or the end.
uint32_t LinesAfter(const LibraryState& lib, uint32_t at, int count) {
    const uint32_t end = TextEnd(lib);
    for (; count > 0 && at != end; count--) at = NextLine(lib, at);
    return at;
}

// The number (from 0) of the line at at, counted from the first line of its block.
uint32_t LineNumberOf(const LibraryState& lib, uint32_t at) {
    const size_t block = at >> BlockText::kBlockBits;
    uint32_t line = lib.blockLines[block];
    for (uint32_t from = uint32_t(block) << BlockText::kBlockBits; from != at;
         from = NextLine(lib, from))
        line++;
    return line;
}

// The index lists the heads holding each piece of three bytes, so that a name of three bytes or
// more is looked for only in the heads that hold its rarest piece, not in every head: a library
// of a million heads is then looked up in a fraction of a second (bench/README.md).

// A piece of three bytes, with a bit set above them so that no key is 0.
uint32_t KeyOf(const char* bytes) {
    return 1u << 24 | uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8 |
           uint32_t(uint8_t(bytes[2])) << 16;
}

// Every head holds the pieces of "MATERIALNAME": listing them would list every head again, so
// the index leaves them out, and a name made of them only is looked for in every head. Found by
// the piece's first byte among at most three.
bool InEveryHead(uint32_t key) {
    struct Pieces {
        uint32_t keys[256][3] = {};
    };
    static const Pieces word = [] {
        static const char kWord[] = "MATERIALNAME";
        Pieces w;
        for (size_t i = 0; i + 3 < sizeof kWord; i++) {
            uint32_t* const slots = w.keys[uint8_t(kWord[i])];
            int k = 0;
            while (slots[k] != 0) k++;
            slots[k] = KeyOf(kWord + i);
        }
        return w;
    }();
    const uint32_t* const slots = word.keys[key & 0xFF];
    return slots[0] == key || slots[1] == key || slots[2] == key;
}

uint32_t BucketOf(uint32_t key, uint32_t bits) { return (key * 0x9E3779B1u) >> (32 - bits); }

// Calls each(bucket) for every piece of the upper-cased head that the index lists.
template <typename Each> void ForEachPiece(const ShortText& upper, uint32_t bits, Each each) {
    for (size_t i = 0; i + 3 <= upper.len; i++) {
        const uint32_t key = KeyOf(upper.data + i);
        if (!InEveryHead(key)) each(BucketOf(key, bits));
    }
}

// The bytes a difference takes in the postings, and putting it there.
size_t GapBytes(uint32_t gap) {
    size_t bytes = 1;
    while (gap >= 0x80) gap >>= 7, bytes++;
    return bytes;
}
size_t PutGap(Items<uint8_t>& postings, size_t at, uint32_t gap) {
    for (; gap >= 0x80; gap >>= 7) postings[at++] = uint8_t(gap | 0x80);
    postings[at++] = uint8_t(gap);
    return at;
}
uint32_t TakeGap(const uint8_t*& at) {
    uint32_t gap = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = *at++;
        gap |= uint32_t(byte & 0x7F) << shift;
        if (byte < 0x80) return gap;
    }
}

// Why a long piece of work on the library stopped.
enum class Stop { None, Interrupt, NoMemory };

// Builds the index of the heads' pieces. The heads of a bucket are listed as differences, most
// in a byte or two, where a number took four: the postings take under a third of the memory.
Stop IndexHeads(LibraryState& lib) {
    size_t headBytes = 0;
    for (const uint32_t at : lib.heads) headBytes += LineAt(lib, at).len;
    // About sixteen pieces a bucket, and at most 2^18 buckets, whose counts (3 MB while they are
    // built) stay in the cache: a bucket holds little more than the heads of one piece.
    lib.bucketBits = 6;
    while (lib.bucketBits < 18 && (size_t(16) << lib.bucketBits) < headBytes) lib.bucketBits++;
    const size_t buckets = size_t(1) << lib.bucketBits;

    // First the bytes of each bucket, then its postings in their place.
    Items<size_t> cursor;
    Items<uint32_t> last; // the head listed last, each head once
    if (!Fill(cursor, buckets, size_t(0)) || !Fill(last, buckets, UINT32_MAX) ||
        !Fill(lib.bucketStarts, buckets + 1, size_t(0)))
        return Stop::NoMemory;
    for (uint32_t h = 0; h < lib.heads.size(); h++) {
        if (h % kStepsBetweenLooks == 0 && InterruptSignal()) return Stop::Interrupt;
        ForEachPiece(UpperText(LineAt(lib, lib.heads[h])), lib.bucketBits, [&](uint32_t b) {
            if (last[b] != h) cursor[b] += GapBytes(h - last[b]), last[b] = h;
        });
    }
    for (size_t b = 0; b < buckets; b++) {
        lib.bucketStarts[b + 1] = lib.bucketStarts[b] + cursor[b];
        cursor[b] = lib.bucketStarts[b];
        last[b] = UINT32_MAX;
    }
    if (!Fill(lib.postings, lib.bucketStarts[buckets], uint8_t(0))) return Stop::NoMemory;
    for (uint32_t h = 0; h < lib.heads.size(); h++) {
        if (h % kStepsBetweenLooks == 0 && InterruptSignal()) return Stop::Interrupt;
        ForEachPiece(UpperText(LineAt(lib, lib.heads[h])), lib.bucketBits, [&](uint32_t b) {
            if (last[b] != h) cursor[b] = PutGap(lib.postings, cursor[b], h - last[b]), last[b] = h;
        });
    }
    return Stop::None;
}

// The place of a name of one or two bytes among kShortNames.
size_t ShortName(const char* bytes, size_t length) {
    return length == 1 ? uint8_t(bytes[0])
                       : 256 + (size_t(uint8_t(bytes[0])) << 8 | uint8_t(bytes[1]));
}

// Answers every name of one or two bytes at once, as Answer would one by one: the scans of all
// of them from the first line, made in one walk of the heads. Such a name is a piece of many
// heads, where the index would walk them again for each name.
Stop AnswerShortNames(LibraryState& lib) {
    Items<int32_t> winners;
    Items<uint32_t> next; // the first place a name's scan tests as a head
    if (!Fill(winners, kShortNames, int32_t(kNoHead)) || !Fill(next, kShortNames, uint32_t(0)))
        return Stop::NoMemory;
    for (uint32_t h = 0; h < lib.heads.size(); h++) {
        if (h % kStepsBetweenLooks == 0 && InterruptSignal()) return Stop::Interrupt;
        const uint32_t at = lib.heads[h];
        const ShortText upper = UpperText(LineAt(lib, at));
        uint32_t after = 0; // the place seven lines on, once needed
        for (size_t i = 0; i < upper.len; i++)
            for (size_t n = 1; n <= 2 && i + n <= upper.len; n++) {
                const size_t name = ShortName(upper.data + i, n);
                if (at < next[name]) continue;
                if (after == 0) after = LinesAfter(lib, at, 7);
                winners[name] = int32_t(h);
                next[name] = after;
            }
    }
    Swap(lib.shortAnswers, winners);
    return Stop::None;
}

// The place of the name's slot in the table: the one that holds it, or the free one where it
// would go.
size_t SlotOfName(const NameTable& table, const ShortText& name) {
    const size_t mask = table.slots.size() - 1;
    uint32_t hash = 2166136261u; // FNV-1a
    for (int i = 0; i < name.len; i++) hash = (hash ^ uint8_t(name.data[i])) * 16777619u;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const NameSlot& s = table.slots[slot];
        if (s.at == 0 && s.length == 0) return slot;
        if (s.length == name.len &&
            std::memcmp(BytesAt(table.names, s.at), name.data, s.length) == 0)
            return slot;
    }
}

// The name's slot, or nullptr while the table has none for it.
const NameSlot* FindName(const NameTable& table, const ShortText& name) {
    if (table.count == 0) return nullptr;
    const NameSlot& s = table.slots[SlotOfName(table, name)];
    return s.at == 0 && s.length == 0 ? nullptr : &s;
}

// The name's slot, made when there is none; nullptr where the memory is not there.
NameSlot* AddName(NameTable& table, const ShortText& name) {
    if (2 * (table.count + 1) > table.slots.size()) { // the slots double, the names stay
        Items<NameSlot> slots;
        if (!Fill(slots, table.slots.empty() ? 16 : 2 * table.slots.size(), NameSlot()))
            return nullptr;
        Swap(table.slots, slots);
        for (const NameSlot& s : slots)
            if (s.at != 0 || s.length != 0)
                table.slots[SlotOfName(table, ShortText(BytesAt(table.names, s.at), s.length))] = s;
    }
    NameSlot& s = table.slots[SlotOfName(table, name)];
    if (s.at != 0 || s.length != 0) return &s;
    // A byte before the first name: no name is at 0, which marks a free slot.
    if (table.names.blocks.empty() && Append(table.names, "", 1) == UINT32_MAX) return nullptr;
    const uint32_t at = Append(table.names, name.data, name.len);
    if (at == UINT32_MAX) return nullptr;
    s.at = at;
    s.length = name.len;
    table.count++;
    return &s;
}

// Reads the whole library into p.library and indexes its heads. False when it is no library:
// it is not there or cannot be opened, or its name would not fit (a warning says why, where the
// user may not expect it). A failure while reading, or an interrupt, stays pending.
bool ReadLibrary(SceneState& p, const ShortText& name) {
    static const ShortText kHead = "MATERIALNAME";
    if (p.homeTooLong) {
        Warn(p.notes, "KORVEXA names a folder too long for MATERIAL.DEF to follow it in a name of "
                      "255 bytes: no material library is read");
        return false;
    }
    LibraryState& lib = p.library;
    std::unique_ptr<LineFile> file(new (std::nothrow) LineFile(p.io));
    if (!file) {
        FailWith(p.io, dos::kOutOfMemory, "read", name, ENOMEM);
        return false;
    }
    OpenForReading(*file, name);
    if (p.io.code != 0) {
        const int error = p.io.last.error;
        const uint16_t code = TakeIoStatus(p.io);
        if (code == dos::kFileNotFound && p.homeDir.Length() > 0)
            Warn(p.notes, "KORVEXA names " + Spelled(LeftText(p.homeDir, p.homeDir.Length() - 1)) +
                              ", which holds no MATERIAL.DEF: no material of the scene is "
                              "taken from a library");
        else if (code != dos::kFileNotFound && code != dos::kPathNotFound)
            Warn(p.notes, "cannot open " + Spelled(name) + ": " + dos::ReasonText(error) +
                              ": no material library is read");
        return false;
    }
    ShortText line;
    char record[1 + ShortText::kCapacity]; // a line as the text keeps it: its length, its bytes
    while (!AtEndOfFile(*file)) {
        ReadLineInto(*file, line);
        record[0] = char(line.len);
        std::memcpy(record + 1, line.data, line.len);
        const uint32_t at = Append(lib.text, record, 1 + size_t(line.len));
        if ((at == UINT32_MAX && errno == EFBIG) || lib.lineCount == UINT32_MAX - 8) {
            CloseLineFile(*file); // numbers in 32 bits
            Warn(p.notes, Spelled(name) + " is larger than 4 GB: no material library is read");
            return false;
        }
        const size_t block = at >> BlockText::kBlockBits;
        if (at == UINT32_MAX ||
            (block == lib.blockEnds.size() &&
             !(Add(lib.blockEnds, uint32_t(0)) && Add(lib.blockLines, lib.lineCount))) ||
            (FindText(kHead, UpperText(line)) > 0 && !Add(lib.heads, at))) {
            CloseLineFile(*file);
            FailWith(p.io, dos::kOutOfMemory, "read", name, ENOMEM);
            return false;
        }
        lib.blockEnds[block] = at + 1 + line.len;
        lib.lineCount++;
    }
    CloseLineFile(*file);
    if (p.io.code != 0) return false;
    Trim(lib.heads);
    const Stop stop =
        Fill(lib.wholeEntry, lib.heads.size(), false) ? IndexHeads(lib) : Stop::NoMemory;
    if (stop != Stop::None) {
        FailWith(p.io, stop == Stop::Interrupt ? dos::kInterrupted : dos::kOutOfMemory, "read",
                 name, stop == Stop::Interrupt ? EINTR : ENOMEM);
        return false;
    }
    return true;
}

// The number in lib.heads of the head whose body a scan from the first line takes last for the
// name: a head that holds the name takes the six lines after it as its body, which are not
// tested as heads, and the last such head wins. Only the heads that hold the name matter, so
// only they are followed: for a name of three bytes or more those listed under its rarest piece,
// or every head for a name made of pieces of every head (and the empty name); a name of one or
// two bytes has its answer made with all the others of its kind.
int64_t Answer(LibraryState& lib, const ShortText& name, size_t* walked) {
    *walked = 0;
    if (name.len == 1 || name.len == 2) {
        if (lib.shortAnswers.empty()) {
            const Stop stop = AnswerShortNames(lib);
            if (stop != Stop::None) return stop == Stop::Interrupt ? kInterruptCame : kNoMemory;
        }
        return lib.shortAnswers[ShortName(name.data, name.len)];
    }
    bool indexed = false; // the name has a piece the index lists
    const uint8_t *listed = nullptr, *listEnd = nullptr;
    for (size_t i = 0; i + 3 <= name.len; i++) {
        const uint32_t key = KeyOf(name.data + i);
        if (InEveryHead(key)) continue;
        const uint32_t b = BucketOf(key, lib.bucketBits);
        const uint8_t* const from = lib.postings.data() + lib.bucketStarts[b];
        const uint8_t* const to = lib.postings.data() + lib.bucketStarts[b + 1];
        if (!indexed || to - from < listEnd - listed) {
            indexed = true;
            listed = from;
            listEnd = to;
        }
    }
    int64_t winner = kNoHead;
    uint32_t next = 0; // the first place the scan tests as a head
    uint32_t h = UINT32_MAX;
    size_t k = 0;
    for (;; k++) {
        if (indexed ? listed == listEnd : k == lib.heads.size()) break;
        h = indexed ? h + TakeGap(listed) : uint32_t(k);
        if (k % kStepsBetweenLooks == kStepsBetweenLooks - 1 && InterruptSignal())
            return kInterruptCame;
        const uint32_t at = lib.heads[h];
        if (at < next || FindText(name, UpperText(LineAt(lib, at))) == 0) continue;
        winner = h;
        next = LinesAfter(lib, at, 7);
    }
    *walked = k;
    return winner;
}

// A found entry is taken as it stands, but a body line that is no Material field (the head of
// the next entry, for one that is short) makes a world that a browser may refuse: that is
// worth a warning, once for each name. Where the memory to note the name is not there, the
// failure is pending.
bool HasStrayBodyLine(SceneState& p, const ShortText& libraryName, const ShortText& name,
                      uint32_t headAt, const ShortText (&lines)[6]) {
    static const ShortText kFields[6] = {"AMBIENTCOLOR",  "DIFFUSECOLOR", "SPECULARCOLOR",
                                         "EMISSIVECOLOR", "SHININESS",    "TRANSPARENCY"};
    for (uint32_t i = 0; i < 6; i++) {
        const ShortText line = UpperText(lines[i]);
        int first = 1;
        while (first <= line.Length() && (line.At(first) == ' ' || line.At(first) == '\t')) first++;
        bool field = false;
        for (const ShortText& f : kFields) field = field || FindText(f, line) == first;
        if (field) continue;
        NameSlot* const noted = AddName(p.library.names, name);
        if (!noted) {
            FailWith(p.io, dos::kOutOfMemory, "read", libraryName, ENOMEM);
            return true;
        }
        if (!noted->warned) {
            noted->warned = true;
            const size_t number = size_t(LineNumberOf(p.library, headAt)) + 2 + i; // from 1
            Warn(p.notes, Spelled(libraryName) + " line " + std::to_string(number) +
                              ", in the entry taken for " + std::string(name.data, name.len) +
                              ", is no Material field" +
                              (number > p.library.lineCount ? " (the file ends before it)" : ""));
        }
        return true;
    }
    return false;
}

} // namespace

bool LibraryPresent(SceneState& p) {
    if (p.io.code != 0 || p.homeTooLong) return false; // a name cut short is never read
    // Before the first lookup reads it (and warns of it), whether its file is there tells.
    return p.library.read ? p.library.present : FileExists(p.io, p.homeDir + "MATERIAL.DEF");
}

void MaterialLibrary(SceneState& p, MeshJob& job) {
    static const ShortText kQuote = "\"";
    const ShortText libraryName = p.homeDir + "MATERIAL.DEF";
    // A read of the scene can fail after the material line was taken: taking the status here
    // would let the run go on as if the scene ended there and report success.
    if (p.io.code != 0) return;
    LibraryState& lib = p.library;
    if (!lib.read) {
        lib.read = true;
        lib.present = ReadLibrary(p, libraryName);
        if (p.io.code != 0) return;
    }
    if (!lib.present) return;

    const ShortText name = ExtractField(kQuote, p.currentLine, kQuote);
    Console& c = p.console;
    ClearToEndOfLine(c);
    WriteText(c, ShortText("  Trying to access material: ") + name);

    int64_t head = kNoHead;
    const NameSlot* const known = FindName(lib.names, name);
    if (known && known->answered) {
        head = known->head;
    } else {
        size_t walked;
        head = Answer(lib, name, &walked);
        if (head == kInterruptCame)
            return FailWith(p.io, dos::kInterrupted, "read", libraryName, EINTR);
        NameSlot* const kept = walked > kWalkWorthKeeping ? AddName(lib.names, name) : nullptr;
        if (head == kNoMemory || (walked > kWalkWorthKeeping && !kept))
            return FailWith(p.io, dos::kOutOfMemory, "read", libraryName, ENOMEM);
        if (kept) {
            kept->answered = true;
            kept->head = head;
        }
    }
    job.materialFound = head != kNoHead;
    if (job.materialFound) {
        const uint32_t at = lib.heads[size_t(head)], end = TextEnd(lib);
        uint32_t line = at;
        for (ShortText& body : job.materialLines) { // past the end: empty lines
            if (line != end) line = NextLine(lib, line);
            body = line != end ? LineAt(lib, line) : ShortText();
        }
        // A whole entry needs looking at once, not at every object that takes it.
        if (!lib.wholeEntry[size_t(head)])
            lib.wholeEntry[size_t(head)] =
                !HasStrayBodyLine(p, libraryName, name, at, job.materialLines);
        lib.foundCount++;
        WriteText(c, " found.");
        WriteText(c, '\r');
    } else {
        WriteText(c, " not found.");
        WriteText(c, '\r');
        WriteLine(c, "");
    }
}

void WarnOfBlackObjects(SceneState& p) {
    const std::string material(p.worldMaterial.data, p.worldMaterial.len);
    const size_t at = material.find("ambientColor "), next = material.find(" diffuseColor");
    const int32_t unlit = p.meshCount - p.library.foundCount;
    if (at == std::string::npos || next == std::string::npos || next < at || unlit <= 0) return;
    const std::string numbers = material.substr(at + 13, next - at - 13);
    const char* from = numbers.c_str();
    std::string shown;
    for (int i = 0; i < 3; i++) {
        char* end;
        const double value = std::strtod(from, &end);
        if (end == from || !(value < 0.05)) return;
        while (*from == ' ' || *from == '\t') from++;
        shown += (i ? " " : "") + std::string(from, size_t(end - from));
        from = end;
    }
    Warn(p.notes, std::to_string(unlit) + (unlit == 1 ? " object gets" : " objects get") +
                      " no library material and will look black in a viewer, since the ambient "
                      "light colour (" +
                      shown +
                      ") is black or nearly so: a library entry for "
                      "their material, or a brighter ambient light line, gives them colour");
}
