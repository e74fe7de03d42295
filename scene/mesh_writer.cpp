#include "scene/mesh_writer.h"

#include "scene/material_library.h"
#include "scene/material_splice.h"
#include "scene/mesh_job.h"
#include "textkit/text_ops.h"

namespace {

// Whether an upper-cased line is a vertex line with a point, one holding "VERTEX" and "X:";
// keys then takes the places of its keys "X:", "Y:" and "Z:".
bool IsPointLine(const ShortText& line, int* keys) {
    if (!HoldsKey(line, "VERTEX", 6)) return false;
    FindThreeKeys(line, "XYZ", ':', keys);
    return keys[0] >= 0;
}

// A list entry put together where the world's buffer will hold it, as a ShortText would be:
// four spaces, then its values; at most 255 bytes are kept. Lines just stored in pieces are not
// loaded again for copying (a load across several stores waits for them all).
struct Entry {
    char* at; // from LineRoom: room for sixteen bytes past the 255
    int len;

    explicit Entry(char* room) : at(room), len(4) { std::memcpy(at, "    ", 4); }
    void Put(char c) {
        if (len < ShortText::kCapacity) at[len++] = c;
    }
    void Put(const char* bytes, int count) {
        if (len + count <= ShortText::kCapacity) { // mostly: one store
            std::memcpy(at + len, bytes, size_t(count));
            len += count;
            return;
        }
        for (int i = 0; i < count; i++) Put(bytes[i]);
    }
    // The value ExtractField would give for a key ending at from, as far as it fits.
    void PutField(const ShortText& line, int from, int stop) {
        int count = FieldLength(line, from, stop);
        if (count > ShortText::kCapacity - len) count = ShortText::kCapacity - len;
        CopyField(at + len, true, line, from, count);
        len += count;
    }
};

// The entry of a point line, given the places of its keys "X:", "Y:" and "Z:".
void PutPointEntry(Entry& out, const ShortText& line, const int* at, int zStop) {
    if (at[0] >= 0) out.PutField(line, at[0] + 2, 'Y');
    out.Put(' ');
    if (at[1] >= 0) out.PutField(line, at[1] + 2, 'Z');
    out.Put(' ');
    if (at[2] >= 0) out.PutField(line, at[2] + 2, zStop);
}

// The entry of an index line.
void PutIndexEntry(Entry& out, const ShortText& line) {
    int at[3];
    FindThreeKeys(line, "ABC", ':', at);
    if (at[0] >= 0) out.PutField(line, at[0] + 2, 'B');
    out.Put(", ", 2);
    if (at[1] >= 0) out.PutField(line, at[1] + 2, 'C');
    out.Put(", ", 2);
    if (at[2] >= 0) out.PutField(line, at[2] + 2, 'A');
    out.Put(", -1", 4);
}

// Ends an entry with "," while the list expects more, else "]", and writes it as its line.
// Cutting the whole line once at 255 bytes keeps what cutting the entry text, then the text with
// its mark, then the indented line would keep.
void EndEntry(LineFile& out, Entry& entry, int32_t taken, int32_t declared) {
    entry.Put(taken < declared ? ',' : ']');
    EndLineInRoom(out, size_t(entry.len));
}

} // namespace

void MeshWriter(ProgramState& p, bool hasAnchor, ShortText anchorUrl, bool hasTexture,
                ShortText textureName) {
    static const ShortText kMapped = "MAPPED", kMaterial = "MATERIAL";
    LineFile& out = p.sceneOut;

    MeshJob job;
    job.hasAnchor = hasAnchor;
    job.anchorUrl = anchorUrl;
    job.hasTexture = hasTexture;
    job.textureName = textureName;

    // A splice reads the world from the first line not noted on: while the block is short,
    // those lines stay in the world's buffer.
    KeepBackFrom(out, p.worldNoted);
    WriteLine(out, ShortText(" Separator { #") + p.objectName);
    WriteLine(out, ShortText(" ") + p.worldMaterial);
    if (job.hasTexture)
        WriteLine(out, ShortText("  Texture2 { filename \"") + LowerText(job.textureName) + "\" }");
    if (job.hasAnchor)
        WriteLine(out, ShortText("WWWAnchor { name \"") + LowerText(job.anchorUrl) + "\"");
    WriteLine(out, "  Separator { Coordinate3 {");
    WriteLine(out, "   point [");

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
    // (which AtEndOfFile also reports once a failure is pending). Only they read the scene
    // until the face list ends.
    const ShortText& line = p.currentLine;
    UpperLines lines = StartUpperLines(p.sceneIn);
    job.entryCount = 0;
    do {
        lines = ReadUpperLine(lines, p.currentLine);
        int keys[3];
        if (IsPointLine(line, keys)) {
            job.entryCount++;
            if (char* room = LineRoom(out)) {
                Entry entry(room);
                PutPointEntry(entry, line, keys, job.zStop);
                EndEntry(out, entry, job.entryCount, p.vertexCount);
            }
        } else if (FindText(kMapped, line) > 0) {
            job.zStop = 'U';
        }
    } while (job.entryCount != p.vertexCount && !AtEndOfLines(lines));

    WriteLine(out, "  } # end of Coordinate3");
    WriteLine(out, "  MaterialBinding { value OVERALL }");
    WriteLine(out, "  IndexedFaceSet { coordIndex [");

    job.entryCount = 0;
    do {
        lines = ReadUpperLine(lines, p.currentLine);
        if (HoldsKey(line, "FACE ", 5) && HoldsKey(line, "AB:", 3)) {
            job.entryCount++;
            if (char* room = LineRoom(out)) {
                Entry entry(room);
                PutIndexEntry(entry, line);
                EndEntry(out, entry, job.entryCount, p.faceCount);
            }
        } else if (!job.materialLookedUp && FindText(kMaterial, line) > 0) {
            // Only the first material line counts: the others need not be looked for.
            MaterialLibrary(p, job);
            job.materialLookedUp = true;
        }
    } while (job.entryCount != p.faceCount && !AtEndOfLines(lines));
    EndUpperLines(lines);

    WriteLine(out, "   } # end of IndexedFaceSet");
    WriteLine(out, "  } # end of Mesh");
    if (job.hasAnchor) WriteLine(out, "} # end of Anchor");
    if (job.materialFound) MaterialSplice(p, job);
    WriteLine(out, ShortText(" } # end of ") + p.objectName);
    WriteLine(out, "");
}
