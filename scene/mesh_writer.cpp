#include "scene/mesh_writer.h"

#include "scene/material_library.h"
#include "scene/material_splice.h"
#include "scene/mesh_job.h"
#include "textkit/byte_kernels.h"
#include "textkit/text_ops.h"
#include "textkit/work_file.h"

#include <cstring>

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

// The first places after the keys of a line (0 for none: no value starts there), taken from its
// colons: "X:", "Y:" and "Z:" of a vertex line, or "A:", "B:" and "C:" of a face line and whether
// it holds "AB:".
struct Keys {
    int first[3] = {0, 0, 0};
    bool ab = false;
};

// Notes the key whose colon is at place at (at least 1) of the line; true once all are found.
template <bool kPoint> bool NoteKey(Keys& k, const ShortText& line, int at) {
    const char c = line.data[at - 1];
    const int key = c - (kPoint ? 'X' : 'A');
    if (unsigned(key) >= 3u) return false;
    if (!kPoint && key == 1 && at >= 2 && line.data[at - 2] == 'A') k.ab = true;
    if (k.first[key] == 0) k.first[key] = at + 1;
    return k.first[0] && k.first[1] && k.first[2] && (kPoint || k.ab);
}

// The colons' places come four pieces at a time, in one mask: most lines are shorter than 64
// bytes. Places past the line's end may hold a longer line's colons: they are masked off. The
// walk stops once every key is found.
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

// Whether the line holds the key (of at most eight bytes); mostly it begins with it, which one
// compare of eight bytes tells (the line's room has them, whatever its length).
bool Holds(const ShortText& line, const ShortText& key) {
    uint64_t head, wanted = 0;
    std::memcpy(&head, line.data, sizeof head);
    std::memcpy(&wanted, key.data, key.len);
    const uint64_t mask = ~uint64_t(0) >> (64 - 8 * key.len);
    return (line.len >= key.len && (head & mask) == wanted) || FindText(key, line) > 0;
}

// The place of the first stop at or after from, or the line's end: found in the line's own
// pieces of sixteen, as they were stored (a piece across two stores would wait for both).
int StopOf(const ShortText& line, int from, char stop) {
    int piece = from & ~15;
    unsigned hits = ByteHits(line.data + piece, stop) & (~0u << (from - piece));
    while (!hits && (piece += 16) < line.len) hits = ByteHits(line.data + piece, stop);
    const int at = hits ? piece + __builtin_ctz(hits) : line.len;
    return at < line.len ? at : line.len;
}

// Texts put into entries, each in a piece of sixteen that the copies may take whole.
struct Piece {
    char bytes[16];
    size_t count;
};
const Piece kIndent = {"    ", 4}, kSpace = {" ", 1}, kComma = {", ", 2}, kEnd = {", -1", 4};

// Puts as much of count bytes as fits before limit (the end of an entry's 255 bytes), as
// appending to a ShortText keeps. A value mostly fits one piece of sixteen, copied whole.
char* Put(char* at, const char* limit, const char* from, size_t count) {
    const size_t room = size_t(limit - at);
    if (count > room) count = room;
    if (count <= 16)
        std::memcpy(at, from, 16);
    else
        std::memcpy(at, from, count);
    return at + count;
}
char* Put(char* at, const char* limit, const Piece& text) {
    return Put(at, limit, text.bytes, text.count);
}

// The value after a key (from, 0 for a key not there) up to the stop or the line's end.
char* PutValue(char* at, const char* limit, const ShortText& line, int from, char stop) {
    if (from == 0) return at;
    const int to = stop ? StopOf(line, from, stop) : line.len;
    return Put(at, limit, line.data + from, size_t(to - from));
}

// Writes the entry begun at start and ended at at into the world as its line: with "," while
// the list expects more, else "]", where the 255 bytes leave room for it.
void EndEntry(LineFile& out, char* start, char* at, int32_t taken, int32_t declared) {
    if (at < start + ShortText::kCapacity) *at++ = taken < declared ? ',' : ']';
    at[0] = '\r';
    at[1] = '\n';
    PutDone(out, reinterpret_cast<unsigned char*>(at + 2));
}

// The point line of a vertex line: its X, Y and Z values, each up to its stop.
void PutPoint(LineFile& out, const ShortText& line, const Keys& k, const MeshJob& job,
              int32_t declared) {
    char* const start = reinterpret_cast<char*>(PutPlace(out, kEntryRoom));
    if (!start) return;
    const char* const limit = start + ShortText::kCapacity;
    char* at = Put(start, limit, kIndent);
    at = PutValue(at, limit, line, k.first[0], 'Y');
    at = Put(at, limit, kSpace);
    at = PutValue(at, limit, line, k.first[1], 'Z');
    at = Put(at, limit, kSpace);
    at = PutValue(at, limit, line, k.first[2], job.zStop.len ? job.zStop.data[0] : 0);
    EndEntry(out, start, at, job.entryCount, declared);
}

// The index line of a face line: its A, B and C values, then -1.
void PutIndex(LineFile& out, const ShortText& line, const Keys& k, const MeshJob& job,
              int32_t declared) {
    char* const start = reinterpret_cast<char*>(PutPlace(out, kEntryRoom));
    if (!start) return;
    const char* const limit = start + ShortText::kCapacity;
    char* at = Put(start, limit, kIndent);
    at = PutValue(at, limit, line, k.first[0], 'B');
    at = Put(at, limit, kComma);
    at = PutValue(at, limit, line, k.first[1], 'C');
    at = Put(at, limit, kComma);
    at = PutValue(at, limit, line, k.first[2], 'A');
    at = Put(at, limit, kEnd);
    EndEntry(out, start, at, job.entryCount, declared);
}

// The block outgrew what may be held before its material is known. Without a library nothing
// can come in: the hold ends. Otherwise what it holds after its second line goes to the work
// file, and the block goes on there until Settle.
void Spill(SceneState& p, MeshJob& job, LineFile*& out) {
    if (!LibraryPresent(p)) {
        EndHold(p.sceneOut);
        job.settled = true;
        return;
    }
    CreateNewForWriting(p.spill, kWorkFile, p.sceneOut);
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
    CopyRest(p.spill, p.sceneOut);
    if (p.spill.state != FileState::Closed) CloseLineFile(p.spill);
    EraseFile(p.io, kWorkFile);
    out = &p.sceneOut;
}

// Whether the block being held has grown past what may be held.
bool Outgrown(const MeshJob& job, const LineFile& out) {
    return !job.settled && !job.spilled && FilePosition(out) - job.headerAt > kHoldMost;
}

} // namespace

void MeshWriter(SceneState& p, bool hasAnchor, ShortText anchorUrl, bool hasTexture,
                ShortText textureName) {
    static const ShortText kVertex = "VERTEX", kMapped = "MAPPED", kFace = "FACE ",
                           kMaterial = "MATERIAL", kMaterialKey = "MATERIAL {";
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
    // (which AtEndOfFile also reports once a failure is pending). Each line is read in one scan
    // that upper-cases it and notes its colons, from which its keys are taken.
    ShortText& line = p.currentLine;
    uint16_t colons[16] = {};
    job.entryCount = 0;
    do {
        ReadScannedLine(p.sceneIn, line, colons);
        const Keys k = KeysOf<true>(line, colons);
        if (k.first[0] && Holds(line, kVertex)) {
            job.entryCount++;
            PutPoint(*out, line, k, job, p.vertexCount);
            if (Outgrown(job, *out)) Spill(p, job, out);
        } else if (FindText(kMapped, line) > 0) {
            job.zStop = "U";
        }
    } while (job.entryCount != p.vertexCount && !AtEndOfFile(p.sceneIn));

    WriteLine(*out, "  } # end of Coordinate3");
    WriteLine(*out, "  MaterialBinding { value OVERALL }");
    WriteLine(*out, "  IndexedFaceSet { coordIndex [");

    job.entryCount = 0;
    do {
        ReadScannedLine(p.sceneIn, line, colons);
        const Keys k = KeysOf<false>(line, colons);
        if (k.ab && Holds(line, kFace)) {
            job.entryCount++;
            PutIndex(*out, line, k, job, p.faceCount);
            if (Outgrown(job, *out)) Spill(p, job, out);
        } else if (!job.materialLookedUp && FindText(kMaterial, line) > 0) {
            // Only the first material line counts: the others need not be looked for.
            MaterialLibrary(p, job);
            job.materialLookedUp = true;
            if (!job.settled) Settle(p, job, out);
        }
    } while (job.entryCount != p.faceCount && !AtEndOfFile(p.sceneIn));
    if (!job.settled) Settle(p, job, out);

    WriteLine(*out, "   } # end of IndexedFaceSet");
    WriteLine(*out, "  } # end of Mesh");
    if (job.links.hasAnchor) WriteLine(*out, "} # end of Anchor");
    WriteLine(*out, ShortText(" } # end of ") + p.objectName);
    WriteLine(*out, "");
}
