#include "scene/mesh_writer.h"

#include "scene/material_library.h"
#include "scene/material_splice.h"
#include "scene/mesh_job.h"
#include "textkit/text_ops.h"

namespace {

// Writes one list entry built in line (four spaces, then the entry text), with "," while the
// list expects more, else "]". Cutting the whole line once at 255 bytes keeps what cutting the
// entry text, then the text with its mark, then the indented line would keep.
void WriteEntry(LineFile& out, ShortText& line, int32_t taken, int32_t declared) {
    line.Append(taken < declared ? ',' : ']');
    WriteLine(out, line);
}

// The next scene line, upper-cased into p.currentLine.
const ShortText& NextLine(ProgramState& p) {
    ReadUpperLineInto(p.sceneIn, p.currentLine);
    return p.currentLine;
}

// Every list entry starts with four spaces; set by length, not by copying a whole text.
void StartEntry(ShortText& entry) {
    std::memcpy(entry.data, "    ", 4);
    entry.len = 4;
}

// Whether an upper-cased line is a vertex line with a point, one holding "VERTEX" and "X:";
// keys then takes the places of its keys "X:", "Y:" and "Z:".
bool IsPointLine(const ShortText& line, int* keys) {
    if (!HoldsKey(line, "VERTEX", 6)) return false;
    FindThreeKeys(line, "XYZ", ':', keys);
    return keys[0] >= 0;
}

} // namespace

void AppendPointEntry(ShortText& out, const ShortText& line, const int* at,
                      const ShortText& zStop) {
    static const ShortText kStopX = "Y", kStopY = "Z";
    if (at[0] >= 0) AppendFieldFrom(out, line, at[0] + 2, kStopX);
    out.Append(' ');
    if (at[1] >= 0) AppendFieldFrom(out, line, at[1] + 2, kStopY);
    out.Append(' ');
    if (at[2] >= 0) AppendFieldFrom(out, line, at[2] + 2, zStop);
}

void AppendIndexEntry(ShortText& out, const ShortText& line) {
    static const ShortText kStopA = "B", kStopB = "C", kStopC = "A";
    int at[3];
    FindThreeKeys(line, "ABC", ':', at);
    if (at[0] >= 0) AppendFieldFrom(out, line, at[0] + 2, kStopA);
    out.Append(", ", 2);
    if (at[1] >= 0) AppendFieldFrom(out, line, at[1] + 2, kStopB);
    out.Append(", ", 2);
    if (at[2] >= 0) AppendFieldFrom(out, line, at[2] + 2, kStopC);
    out.Append(", -1", 4);
}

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
    // (which AtEndOfFile also reports once a failure is pending).
    ShortText entry;
    job.entryCount = 0;
    do {
        const ShortText& line = NextLine(p);
        int keys[3];
        if (IsPointLine(line, keys)) {
            job.entryCount++;
            StartEntry(entry);
            AppendPointEntry(entry, line, keys, job.zStop);
            WriteEntry(out, entry, job.entryCount, p.vertexCount);
        } else if (FindText(kMapped, line) > 0) {
            job.zStop = "U";
        }
    } while (job.entryCount != p.vertexCount && !AtEndOfFile(p.sceneIn));

    WriteLine(out, "  } # end of Coordinate3");
    WriteLine(out, "  MaterialBinding { value OVERALL }");
    WriteLine(out, "  IndexedFaceSet { coordIndex [");

    job.entryCount = 0;
    do {
        const ShortText& line = NextLine(p);
        if (HoldsKey(line, "FACE ", 5) && HoldsKey(line, "AB:", 3)) {
            job.entryCount++;
            StartEntry(entry);
            AppendIndexEntry(entry, line);
            WriteEntry(out, entry, job.entryCount, p.faceCount);
        } else if (!job.materialLookedUp && FindText(kMaterial, line) > 0) {
            // Only the first material line counts: the others need not be looked for.
            MaterialLibrary(p, job);
            job.materialLookedUp = true;
        }
    } while (job.entryCount != p.faceCount && !AtEndOfFile(p.sceneIn));

    WriteLine(out, "   } # end of IndexedFaceSet");
    WriteLine(out, "  } # end of Mesh");
    if (job.hasAnchor) WriteLine(out, "} # end of Anchor");
    if (job.materialFound) MaterialSplice(p, job);
    WriteLine(out, ShortText(" } # end of ") + p.objectName);
    WriteLine(out, "");
}
