#include "scene/mesh_writer.h"

#include "scene/material_library.h"
#include "scene/material_splice.h"
#include "scene/mesh_job.h"
#include "scene/world_header_writer.h"
#include "textkit/byte_kernels.h"
#include "textkit/text_ops.h"
#include "textkit/work_file.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// A block is held in memory from its header until its material is known, so that a found
// material goes in there: a scene with a found library and a list then takes 1.0 to 1.06 times
// the time of the same scene without them (2.4 to 60 times with a splice through the work file,
// 10 to 500 MB). A block that grows past this before then goes on in the work file, so that
// memory stays flat whatever the mesh's size.
constexpr uint64_t kHoldMost = 1 << 20;

// The most bytes a point or index line takes in the world's buffer: 255, its line end, and a
// piece of sixteen that the copies may write past their end.
constexpr size_t kEntryRoom = ShortText::kCapacity + 2 + 16;

// The first places after the keys of a line (0 for none: no value starts there): "X:", "Y:"
// and "Z:" of a vertex line, or "A:", "B:" and "C:" of a face line and whether it holds "AB:".
struct Keys {
    int first[3] = {0, 0, 0};
    bool ab = false;
};

// The letters of a list's keys, with the stop of a mapped vertex line's Z value last.
const char kPointLetters[4] = {'X', 'Y', 'Z', 'U'}, kIndexLetters[4] = {'A', 'B', 'C', 'A'};

// A line of a list as an entry is made of it: its bytes, its keys, and where each value stops
// (at the next key's letter, or the line's end).
struct Entry {
    const char* bytes = nullptr;
    int len = 0;
    Keys k;
    int to[3] = {0, 0, 0};
};

// The keys of a short line from its marks: a key's colon has its letter just before it, and
// "AB:" its two. The first of each counts.
template <bool kPoint> void KeysOf(const LineMarks& m, Keys& k) {
    for (int i = 0; i < 3; i++) {
        const uint64_t colons = m.colons & (m.letters[i] << 1);
        k.first[i] = colons ? __builtin_ctzll(colons) + 1 : 0;
    }
    k.ab = !kPoint && (m.colons & (m.letters[1] << 1) & (m.letters[0] << 2)) != 0;
}

// The place of the first stop at or after from (at most 63) among the marked stops, or len.
int StopOf(uint64_t stops, int from, int len) {
    const uint64_t after = stops & (~uint64_t(0) << from);
    return after ? __builtin_ctzll(after) : len;
}

// Notes the key whose colon is at place at (at least 1) of the line; true once all are found.
template <bool kPoint> bool NoteKey(Keys& k, const ShortText& line, int at) {
    const char c = line.data[at - 1];
    const int key = c - (kPoint ? 'X' : 'A');
    if (unsigned(key) >= 3u) return false;
    if (!kPoint && key == 1 && at >= 2 && line.data[at - 2] == 'A') k.ab = true;
    if (k.first[key] == 0) k.first[key] = at + 1;
    return k.first[0] && k.first[1] && k.first[2] && (kPoint || k.ab);
}

// The keys of any line, upper-cased, from its colons. The colons' places come four pieces at a
// time, in one mask. Places past the line's end may hold a longer line's colons: they are masked
// off. The walk stops once every key is found.
template <bool kPoint> Keys KeysOf(const ShortText& line, const uint16_t* colons) {
    Keys k;
    for (int piece = 0; piece * 16 < line.len; piece += 4) {
        uint64_t hits;
        std::memcpy(&hits, colons + piece, sizeof hits);
        const int left = line.len - piece * 16;
        if (left < 64) hits &= (uint64_t(1) << left) - 1;
        if (piece == 0) hits &= ~uint64_t(1); // a colon at 0 follows no key
        for (; hits; hits &= hits - 1)
            if (NoteKey<kPoint>(k, line, piece * 16 + __builtin_ctzll(hits))) return k;
    }
    return k;
}

// The place of the first stop at or after from in an upper-cased line, or the line's end:
// found in the line's own pieces of sixteen, as they were stored (a piece across two stores
// would wait for both).
int StopOf(const ShortText& line, int from, char stop) {
    int piece = from & ~15;
    unsigned hits = ByteHits(line.data + piece, stop) & (~0u << (from - piece));
    while (!hits && (piece += 16) < line.len) hits = ByteHits(line.data + piece, stop);
    const int at = hits ? piece + __builtin_ctz(hits) : line.len;
    return at < line.len ? at : line.len;
}

// The word of a list's entries (at most eight bytes, upper case), with what tells at once a line
// that begins with it in either case: its first bytes with 0x20 set where a letter is.
struct Word {
    ShortText key;
    uint64_t wanted = 0, fold = 0, mask = 0;
    explicit Word(const char* text) : key(text) {
        for (int i = 0; i < key.len; i++) {
            const bool letter = key.data[i] >= 'A' && key.data[i] <= 'Z';
            fold |= uint64_t(letter ? 0x20 : 0) << 8 * i;
            wanted |= uint64_t(uint8_t(key.data[i])) << 8 * i;
        }
        wanted |= fold;
        mask = ~uint64_t(0) >> (64 - 8 * key.len);
    }
};

const Word kVertexWord("VERTEX"), kFaceWord("FACE ");

// Whether the line holds the word in either case; mostly it begins with it, which one compare
// of eight bytes tells (the line has room for them, whatever its length).
bool Holds(const char* bytes, int len, const Word& word) {
    uint64_t head;
    std::memcpy(&head, bytes, sizeof head);
    return (len >= word.key.len && ((head | word.fold) & word.mask) == word.wanted) ||
           FindText(word.key, UpperText(ShortText(bytes, size_t(len)))) > 0;
}

// What the next line of a list was: an entry, or another line, which is then in p.currentLine
// (upper-cased) or, when it was not wanted, unseen.
enum class Taken { Entry, Line, Unseen };

// Whether a short line of the index list may hold NAMED OBJECT, from its marks: an A with a B
// six bytes on. Lines of an object that the index list reads on into are looked at for it.
bool MayNameAnObject(const LineMarks& m) { return ((m.letters[0] << 6) & m.letters[1]) != 0; }

// The next line of the point list (kPoint) or of the index list. An entry (a line with the
// keys and the word of one) has its values in e. Any other line is then in p.currentLine,
// upper-cased, when wanted (the point list wants all), or when it may name an object and no
// overrun was told of yet. A short line in the buffer is taken where it lies; any other goes
// through the current line, upper-cased, as every line did before: the keys and stops taken
// from its marks cost a third fewer instructions a scene line (bench/README.md).
template <bool kPoint> Taken TakeEntry(SceneState& p, const MeshJob& job, Entry& e, bool wanted) {
    const Word& kWord = kPoint ? kVertexWord : kFaceWord;
    // Each value stops at the next key's letter; a mapped vertex line's Z at U.
    static const char kStops[3] = {kPoint ? 'Y' : 'B', kPoint ? 'Z' : 'C', kPoint ? 'U' : 'A'};
    static const int kStopMarks[3] = {1, 2, kPoint ? 3 : 0}; // their places in the letters
    const bool zStops = !kPoint || job.zStop.len > 0;        // whether the third value has a stop
    MarkedLine m;
    if (TakeMarkedLine(p.sceneIn, kPoint ? kPointLetters : kIndexLetters, m)) {
        e.bytes = m.bytes;
        e.len = int(m.length);
        // The key an entry needs tells most lines that are none (the material and smoothing
        // lines after each face line) before the other keys are looked for.
        const LineMarks& k = m.marks;
        const uint64_t needed = kPoint ? k.colons & k.letters[0] << 1
                                       : k.colons & k.letters[1] << 1 & k.letters[0] << 2;
        if (!needed || !Holds(e.bytes, e.len, kWord)) {
            if (!wanted && (job.overrunTold || !MayNameAnObject(k))) return Taken::Unseen;
            ShortText& line = p.currentLine;
            UpperCopy(line.data, m.bytes, m.length);
            line.len = static_cast<unsigned char>(m.length);
            return Taken::Line;
        }
        KeysOf<kPoint>(k, e.k); // filled in place: a copy of Keys waited on its stores
        for (int i = 0; i < 3; i++)
            e.to[i] =
                i < 2 || zStops ? StopOf(k.letters[kStopMarks[i]], e.k.first[i], e.len) : e.len;
        return Taken::Entry;
    }
    ShortText& line = p.currentLine;
    uint16_t colons[16];
    ReadScannedLine(p.sceneIn, line, colons);
    e.bytes = line.data;
    e.len = line.len;
    e.k = KeysOf<kPoint>(line, colons);
    if (!(kPoint ? e.k.first[0] != 0 : e.k.ab) || !Holds(e.bytes, e.len, kWord)) return Taken::Line;
    for (int i = 0; i < 3; i++)
        e.to[i] = e.k.first[i] == 0 ? 0
                  : i < 2 || zStops ? StopOf(line, e.k.first[i], kStops[i])
                                    : e.len;
    return Taken::Entry;
}

// Texts put into entries, each in a piece of sixteen that the copies may take whole.
struct Piece {
    char bytes[16];
    size_t count;
};
const Piece kIndent = {"    ", 4}, kSpace = {" ", 1}, kComma = {", ", 2}, kEnd = {", -1", 4};

// Puts as much of count bytes as fits before limit (the end of an entry's 255 bytes), as
// appending to a ShortText keeps: only where the line is long enough to pass it (kMayCut). A
// text mostly fits one piece of sixteen, copied whole.
template <bool kMayCut> char* Put(char* at, const char* limit, const Piece& text) {
    std::memcpy(at, text.bytes, 16);
    return at + (kMayCut && text.count > size_t(limit - at) ? size_t(limit - at) : text.count);
}

// Puts value i of the entry, upper-cased, as far as it fits before limit; nothing for a key not
// there. Copied in whole pieces of sixteen: the entry's room and the line's have them.
template <bool kMayCut> char* PutValue(char* at, const char* limit, const Entry& e, int i) {
    if (e.k.first[i] == 0) return at;
    size_t count = size_t(e.to[i] - e.k.first[i]);
    if (kMayCut && count > size_t(limit - at)) count = size_t(limit - at);
    UpperCopy(at, e.bytes + e.k.first[i], count ? count : 1);
    return at + count;
}

// Writes the entry begun at start and ended at at into the world as its line: with "," while
// the list expects more, else "]", where the 255 bytes leave room for it.
void EndEntry(LineFile& out, char* start, char* at, int32_t taken, int32_t declared) {
    if (at < start + ShortText::kCapacity) *at++ = taken < declared ? ',' : ']';
    at[0] = '\r';
    at[1] = '\n';
    PutDone(out, reinterpret_cast<unsigned char*>(at + 2));
}

// The longest line whose entry cannot pass 255 bytes: its three values, each at most the line
// (keys out of order make them overlap), and the thirteen bytes at most put around them.
constexpr int kUncut = (ShortText::kCapacity - 13) / 3;

// The point line of a vertex line: its X, Y and Z values, each up to its stop.
template <bool kMayCut>
void PutPoint(LineFile& out, const Entry& e, const MeshJob& job, int32_t declared) {
    char* const start = reinterpret_cast<char*>(PutPlace(out, kEntryRoom));
    if (!start) return;
    const char* const limit = start + ShortText::kCapacity;
    char* at = Put<kMayCut>(start, limit, kIndent);
    at = PutValue<kMayCut>(at, limit, e, 0);
    at = Put<kMayCut>(at, limit, kSpace);
    at = PutValue<kMayCut>(at, limit, e, 1);
    at = Put<kMayCut>(at, limit, kSpace);
    at = PutValue<kMayCut>(at, limit, e, 2);
    EndEntry(out, start, at, job.entryCount, declared);
}

// The index line of a face line: its A, B and C values, then -1.
template <bool kMayCut>
void PutIndex(LineFile& out, const Entry& e, const MeshJob& job, int32_t declared) {
    char* const start = reinterpret_cast<char*>(PutPlace(out, kEntryRoom));
    if (!start) return;
    const char* const limit = start + ShortText::kCapacity;
    char* at = Put<kMayCut>(start, limit, kIndent);
    at = PutValue<kMayCut>(at, limit, e, 0);
    at = Put<kMayCut>(at, limit, kComma);
    at = PutValue<kMayCut>(at, limit, e, 1);
    at = Put<kMayCut>(at, limit, kComma);
    at = PutValue<kMayCut>(at, limit, e, 2);
    at = Put<kMayCut>(at, limit, kEnd);
    EndEntry(out, start, at, job.entryCount, declared);
}

// The block outgrew what may be held before its material is known. Without a library nothing
// can come in: the hold ends. Otherwise what it holds after its second line goes to the work
// file, after the mark that tells the next run whose it is, and the block goes on there until
// Settle.
void Spill(SceneState& p, MeshJob& job, LineFile*& out) {
    if (!LibraryPresent(p)) {
        EndHold(p.sceneOut);
        job.settled = true;
        return;
    }
    // Marked from the moment it has its name, where the system allows: a run stopped at any
    // moment leaves it marked.
    CreateNewForWriting(p.spill, kWorkFile, p.sceneOut, kWorkFileMark);
    if (p.io.code != 0) {
        job.settled = true; // nothing more is written: the failure ends the run
        return;
    }
    job.spilled = true;
    MoveHeldTo(p.sceneOut, job.secondEnd, p.spill);
    out = &p.spill;
}

// Once the material is known: the material put in, the hold ended, and a spilled block's rest
// copied into the world from the work file, which is then erased.
void Settle(SceneState& p, MeshJob& job, LineFile*& out) {
    if (job.materialFound) MaterialSplice(p, job);
    EndHold(p.sceneOut);
    job.settled = true;
    if (!job.spilled) return;
    CloseLineFile(p.spill);
    if (p.io.code == 0) OpenForReading(p.spill, kWorkFile);
    ReadLine(p.spill); // the mark
    CopyRest(p.spill, p.sceneOut);
    if (p.spill.state != FileState::Closed) CloseLineFile(p.spill);
    EraseFile(p.io, kWorkFile);
    out = &p.sceneOut;
}

// "1 vertex", "2 vertices".
std::string Counted(int32_t count, const char* one, const char* more) {
    return std::to_string(count) + " " + (count == 1 ? one : more);
}

// A list that needs more lines than its object has reads on into the next object's, which the
// scan then never sees: told once for each object, at the first named-object line read.
void TellOfOverrun(SceneState& p, MeshJob& job, int32_t declared, const char* one,
                   const char* more) {
    static const ShortText kNamedObject = "NAMED OBJECT", kNameKey = "NAMED OBJECT: \"",
                           kQuote = "\"";
    if (job.overrunTold || FindText(kNamedObject, p.currentLine) == 0) return;
    job.overrunTold = true;
    const ShortText next = ExtractField(kNameKey, p.currentLine, kQuote);
    Warn(p.notes, Spelled(p.baseName + ".ASC") + ": object \"" +
                      std::string(p.objectName.data, p.objectName.len) + "\" declares " +
                      Counted(declared, one, more) + " but has " + std::to_string(job.entryCount) +
                      ": its list reads on into the lines of " + "object \"" +
                      std::string(next.data, next.len) + "\"");
}

// A list that the scene ends inside leaves a world no reader opens: the run fails, and the last
// world stays.
void FailCutShort(SceneState& p, const MeshJob& job, int32_t declared, const char* list,
                  const char* one, const char* more) {
    if (job.entryCount == declared || p.io.code != 0) return;
    constexpr uint16_t kInvalidData = 13; // DOS's code for it
    errno = 0;                            // the scene, not the system, is at fault
    FailBecause(p.io, kInvalidData, "convert", p.baseName + ".ASC",
                ShortText("it ends inside the ") + list + " of object \"" + p.objectName +
                    "\", which declares " + Counted(declared, one, more).c_str() + " and has " +
                    std::to_string(job.entryCount).c_str());
}

// Whether the block being held has grown past what may be held.
bool Outgrown(const MeshJob& job, const LineFile& out) {
    return !job.settled && !job.spilled && FilePosition(out) - job.headerAt > kHoldMost;
}

} // namespace

void MeshWriter(SceneState& p, bool hasAnchor, ShortText anchorUrl, bool hasTexture,
                ShortText textureName) {
    static const ShortText kMaterialKey = "MATERIAL {";
    OpenWorld(p);
    MeshJob job;
    job.links = {hasAnchor, anchorUrl, hasTexture, textureName};
    p.meshCount++;
    LineFile* out = &p.sceneOut;

    job.headerAt = FilePosition(*out);
    HoldFrom(*out, job.headerAt);
    WriteLine(*out, ShortText(" Separator { #") + p.objectName);
    const ShortText second = ShortText(" ") + p.worldMaterial;
    job.secondAt = FilePosition(*out);
    job.secondHoldsMaterial = FindText(kMaterialKey, UpperText(second)) > 0;
    WriteLine(*out, second);
    job.secondEnd = FilePosition(*out);
    if (job.links.hasTexture)
        WriteLine(*out, ShortText("  Texture2 { filename \"") + LowerText(job.links.textureName) +
                            "\" }");
    if (job.links.hasAnchor)
        WriteLine(*out, ShortText("WWWAnchor { name \"") + LowerText(job.links.anchorUrl) + "\"");
    WriteLine(*out, "  Separator { Coordinate3 {");
    WriteLine(*out, "   point [");

    p.faceCount = DigitsValue(ExtractField("FACES:", p.currentLine, ""));
    p.vertexCount = DigitsValue(ExtractField("VERTICES:", p.currentLine, "F"));

    Console& c = p.console;
    ClearToEndOfLine(c);
    WriteText(c, " Processing: ");
    WriteText(c, p.objectName);
    WriteText(c, " Vertices:");
    WriteText(c, p.vertexCount);
    WriteText(c, " Faces:");
    WriteText(c, p.faceCount);
    WriteText(c, '\r');

    // Both lists read at least one line and end at their count or at the end of the scene
    // (which AtEndOfFile also reports once a failure is pending).
    static const ShortText kMapped = "MAPPED", kMaterial = "MATERIAL";
    Entry e;
    job.entryCount = 0;
    do {
        if (TakeEntry<true>(p, job, e, true) == Taken::Entry) {
            job.entryCount++;
            if (e.len <= kUncut)
                PutPoint<false>(*out, e, job, p.vertexCount);
            else
                PutPoint<true>(*out, e, job, p.vertexCount);
            if (Outgrown(job, *out)) Spill(p, job, out);
        } else {
            if (FindText(kMapped, p.currentLine) > 0) job.zStop = "U";
            TellOfOverrun(p, job, p.vertexCount, "vertex", "vertices");
        }
    } while (job.entryCount != p.vertexCount && !AtEndOfFile(p.sceneIn));
    FailCutShort(p, job, p.vertexCount, "vertex list", "vertex", "vertices");

    WriteLine(*out, "  } # end of Coordinate3");
    WriteLine(*out, "  MaterialBinding { value OVERALL }");
    WriteLine(*out, "  IndexedFaceSet { coordIndex [");

    job.entryCount = 0;
    do {
        const Taken taken = TakeEntry<false>(p, job, e, !job.materialLookedUp);
        if (taken == Taken::Entry) {
            job.entryCount++;
            if (e.len <= kUncut)
                PutIndex<false>(*out, e, job, p.faceCount);
            else
                PutIndex<true>(*out, e, job, p.faceCount);
            if (Outgrown(job, *out)) Spill(p, job, out);
        } else if (taken == Taken::Line) {
            // Only the first material line counts: the others need not be looked for.
            if (!job.materialLookedUp && FindText(kMaterial, p.currentLine) > 0) {
                MaterialLibrary(p, job);
                job.materialLookedUp = true;
                if (!job.settled) Settle(p, job, out);
            }
            TellOfOverrun(p, job, p.faceCount, "face", "faces");
        }
    } while (job.entryCount != p.faceCount && !AtEndOfFile(p.sceneIn));
    FailCutShort(p, job, p.faceCount, "face list", "face", "faces");
    if (!job.settled) Settle(p, job, out);

    WriteLine(*out, "   } # end of IndexedFaceSet");
    WriteLine(*out, "  } # end of Mesh");
    if (job.links.hasAnchor) WriteLine(*out, "} # end of Anchor");
    WriteLine(*out, ShortText(" } # end of ") + p.objectName);
    WriteLine(*out, "");
}
