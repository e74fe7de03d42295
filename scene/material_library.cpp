#include "scene/material_library.h"

#include "platform/dos_files.h"
#include "platform/interrupts.h"
#include "textkit/text_ops.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// How often a long piece of work looks at the interrupt: a few thousand heads take well under
// a millisecond.
constexpr size_t kStepsBetweenLooks = 4096;

// The index lists the heads holding each piece of one to three bytes, so that a name of any
// length is looked for only in the heads that hold one of its pieces: the 1,000,000 heads and
// 3,000 three-letter names of bench/lookups.py take 1.1 s a run so, 76 s when every head was
// tried for a name shorter than four bytes.
constexpr size_t kLongestPiece = 3;

// A lookup that walks more heads than this keeps its answer for the names met again: a name that
// is a piece of every head (NAME, A, the empty name) walks them all, and a scene may name it in
// every object. Answers of shorter walks cost less to find again than to keep.
constexpr size_t kWalkWorthKeeping = 4096;

constexpr int kNoHead = -1, kInterruptCame = -2;

ShortText LineOf(const LibraryState& lib, size_t line) {
    if (line >= lib.starts.size()) return ShortText(); // past the end: an empty line
    return ShortText(BytesAt(lib.text, lib.starts[line]), lib.lengths[line]);
}

uint32_t KeyOf(const char* bytes, size_t length) {
    uint32_t key = uint32_t(length) << 24;
    for (size_t i = 0; i < length; i++) key |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    return key;
}

// Every head holds the pieces of "MATERIALNAME": listing them would list every head again, so
// the index leaves them out, and a name made of them only is looked for in every head.
bool InEveryHead(const char* bytes, size_t length) {
    struct Pieces {
        bool first[256] = {};
        uint32_t keys[36];
        int count = 0;
    };
    static const Pieces word = [] {
        static const char kWord[] = "MATERIALNAME";
        Pieces w;
        for (size_t i = 0; i < sizeof kWord - 1; i++) {
            w.first[uint8_t(kWord[i])] = true;
            for (size_t n = 1; n <= kLongestPiece && i + n < sizeof kWord; n++)
                w.keys[w.count++] = KeyOf(kWord + i, n);
        }
        return w;
    }();
    if (!word.first[uint8_t(bytes[0])]) return false;
    const uint32_t key = KeyOf(bytes, length);
    for (int i = 0; i < word.count; i++)
        if (word.keys[i] == key) return true;
    return false;
}

uint32_t BucketOf(uint32_t key, uint32_t bits) { return (key * 0x9E3779B1u) >> (32 - bits); }

// Calls each(bucket) for every piece of the upper-cased head that the index lists.
template <typename Each> void ForEachPiece(const ShortText& upper, uint32_t bits, Each each) {
    for (size_t i = 0; i < upper.len; i++)
        for (size_t n = 1; n <= kLongestPiece && i + n <= upper.len; n++)
            if (!InEveryHead(upper.data + i, n)) each(BucketOf(KeyOf(upper.data + i, n), bits));
}

// Builds the index of the heads' pieces: false when an interrupt came.
bool IndexHeads(LibraryState& lib) {
    size_t headBytes = 0;
    for (const uint32_t line : lib.heads) headBytes += lib.lengths[line];
    // About sixteen pieces a bucket, and at most 2^18 buckets, whose counts (3 MB while they are
    // built) stay in the cache: a bucket holds little more than the heads of one piece.
    lib.bucketBits = 6;
    while (lib.bucketBits < 18 && (size_t(16) << lib.bucketBits) < headBytes) lib.bucketBits++;
    const size_t buckets = size_t(1) << lib.bucketBits;

    std::vector<size_t> cursor(buckets, 0);
    std::vector<uint32_t> last(buckets, UINT32_MAX);
    for (uint32_t h = 0; h < lib.heads.size(); h++) {
        if (h % kStepsBetweenLooks == 0 && InterruptSignal()) return false;
        ForEachPiece(UpperText(LineOf(lib, lib.heads[h])), lib.bucketBits, [&](uint32_t b) {
            if (last[b] != h) cursor[b]++, last[b] = h; // each head once in a bucket
        });
    }
    last = std::vector<uint32_t>();
    lib.bucketStarts.assign(buckets + 1, 0);
    for (size_t b = 0; b < buckets; b++) {
        lib.bucketStarts[b + 1] = lib.bucketStarts[b] + cursor[b];
        cursor[b] = lib.bucketStarts[b];
    }
    lib.postings.resize(lib.bucketStarts[buckets]);
    for (uint32_t h = 0; h < lib.heads.size(); h++) {
        if (h % kStepsBetweenLooks == 0 && InterruptSignal()) return false;
        ForEachPiece(UpperText(LineOf(lib, lib.heads[h])), lib.bucketBits, [&](uint32_t b) {
            if (cursor[b] == lib.bucketStarts[b] || lib.postings[cursor[b] - 1] != h)
                lib.postings[cursor[b]++] = h;
        });
    }
    return true;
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
    auto file = std::make_unique<LineFile>(p.io);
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
    while (!AtEndOfFile(*file)) {
        ReadLineInto(*file, line);
        const uint32_t at = Append(lib.text, line.data, line.len);
        if (at == UINT32_MAX || lib.starts.size() == UINT32_MAX - 8) { // numbers in 32 bits
            CloseLineFile(*file);
            Warn(p.notes, Spelled(name) + " is larger than 4 GB: no material library is read");
            return false;
        }
        if (FindText(kHead, UpperText(line)) > 0) lib.heads.push_back(uint32_t(lib.starts.size()));
        lib.starts.push_back(at);
        lib.lengths.push_back(uint8_t(line.len));
    }
    CloseLineFile(*file);
    if (p.io.code != 0) return false;
    lib.starts.shrink_to_fit();
    lib.lengths.shrink_to_fit();
    lib.heads.shrink_to_fit();
    lib.wholeEntry.assign(lib.heads.size(), false);
    if (!IndexHeads(lib)) {
        FailWith(p.io, dos::kInterrupted, "read", name, EINTR);
        return false;
    }
    return true;
}

// The number in lib.heads of the head whose body a scan from the first line takes last for the
// name: a head that holds the name takes the six lines after it as its body, which are not
// tested as heads, and the last such head wins. Only the heads that hold the name matter, so
// only they are followed: those listed under the name's rarest piece (for a longer name its
// pieces of three bytes), or every head for a name made of pieces of every head.
int64_t Answer(const LibraryState& lib, const ShortText& name, size_t* walked) {
    bool indexed = false; // the name has a piece the index lists
    const uint32_t* listed = nullptr;
    size_t count = lib.heads.size();
    const size_t n = name.len < kLongestPiece ? name.len : kLongestPiece;
    for (size_t i = 0; n > 0 && i + n <= name.len; i++) {
        if (InEveryHead(name.data + i, n)) continue;
        const uint32_t b = BucketOf(KeyOf(name.data + i, n), lib.bucketBits);
        const size_t size = lib.bucketStarts[b + 1] - lib.bucketStarts[b];
        if (!indexed || size < count) {
            indexed = true;
            listed = lib.postings.data() + lib.bucketStarts[b];
            count = size;
        }
    }
    *walked = count;
    int64_t winner = kNoHead;
    size_t next = 0; // the first line the scan tests as a head
    for (size_t k = 0; k < count; k++) {
        if (k % kStepsBetweenLooks == kStepsBetweenLooks - 1 && InterruptSignal())
            return kInterruptCame;
        const uint32_t h = indexed ? listed[k] : uint32_t(k);
        const uint32_t line = lib.heads[h];
        if (line < next || FindText(name, UpperText(LineOf(lib, line))) == 0) continue;
        winner = h;
        next = size_t(line) + 7;
    }
    return winner;
}

// A found entry is taken as it stands, but a body line that is no Material field (the head of
// the next entry, for one that is short) makes a world that a browser may refuse: that is
// worth a warning, once for each name.
bool HasStrayBodyLine(SceneState& p, const ShortText& libraryName, const ShortText& name,
                      uint32_t headLine, const ShortText (&lines)[6]) {
    static const ShortText kFields[6] = {"AMBIENTCOLOR",  "DIFFUSECOLOR", "SPECULARCOLOR",
                                         "EMISSIVECOLOR", "SHININESS",    "TRANSPARENCY"};
    for (uint32_t i = 0; i < 6; i++) {
        const ShortText line = UpperText(lines[i]);
        int first = 1;
        while (first <= line.Length() && (line.At(first) == ' ' || line.At(first) == '\t')) first++;
        bool field = false;
        for (const ShortText& f : kFields) field = field || FindText(f, line) == first;
        if (field) continue;
        if (p.library.warned.insert(std::string(name.data, name.len)).second) {
            const size_t number = size_t(headLine) + 2 + i; // counted from 1
            Warn(p.notes,
                 Spelled(libraryName) + " line " + std::to_string(number) +
                     ", in the entry taken for " + std::string(name.data, name.len) +
                     ", is no Material field" +
                     (number > p.library.starts.size() ? " (the file ends before it)" : ""));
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
    const auto known = lib.answers.empty() ? lib.answers.end()
                                           : lib.answers.find(std::string(name.data, name.len));
    if (known != lib.answers.end()) {
        head = known->second;
    } else {
        size_t walked;
        head = Answer(lib, name, &walked);
        if (head == kInterruptCame) {
            FailWith(p.io, dos::kInterrupted, "read", libraryName, EINTR);
            return;
        }
        if (walked > kWalkWorthKeeping) lib.answers.emplace(std::string(name.data, name.len), head);
    }
    job.materialFound = head != kNoHead;
    if (job.materialFound) {
        const uint32_t line = lib.heads[size_t(head)];
        for (size_t i = 0; i < 6; i++) job.materialLines[i] = LineOf(lib, size_t(line) + 1 + i);
        // A whole entry needs looking at once, not at every object that takes it: 1 ms of the
        // 29 of 5,000 objects over eight found names.
        if (!lib.wholeEntry[size_t(head)])
            lib.wholeEntry[size_t(head)] =
                !HasStrayBodyLine(p, libraryName, name, line, job.materialLines);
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
