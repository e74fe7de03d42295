#include "scene/mesh_writer.h"

#include "scene/material_library.h"
#include "scene/material_splice.h"
#include "scene/mesh_job.h"
#include "scene/world_lines.h"
#include "textkit/text_ops.h"

namespace {

// Ends an entry with "," while the list expects more, else "]", and writes it as its line. The
// entry is built in one text from the four spaces on: cutting it once at 255 bytes keeps what
// cutting the entry, then the entry with its mark, then the indented line would keep.
void PutEntry(SceneState& p, ShortText& entry, int32_t taken, int32_t declared) {
    entry.Append(taken < declared ? ',' : ']');
    PutWorldLine(p, entry);
}

} // namespace

void MeshWriter(SceneState& p, bool hasAnchor, ShortText anchorUrl, bool hasTexture,
                ShortText textureName) {
    static const ShortText kVertex = "VERTEX", kMapped = "MAPPED", kFace = "FACE ",
                           kAb = "AB:", kMaterial = "MATERIAL", kX = "X:", kY = "Y:", kZ = "Z:",
                           kA = "A:", kB = "B:", kC = "C:", kStopY = "Y", kStopZ = "Z",
                           kStopA = "A", kStopB = "B", kStopC = "C", kIndent = "    ";
    LineFile& out = p.sceneOut;

    MeshJob job;
    job.links = {hasAnchor, anchorUrl, hasTexture, textureName};
    p.meshCount++;

    // A splice rewrites the block in the world's buffer while the block stays there and its
    // header is the first world line of its key.
    job.blockStart = FilePosition(out);
    HoldFrom(out, job.blockStart);
    const ShortText header = ShortText(" Separator { #") + p.objectName;
    job.ownHeaderFirst = NoteWorldLine(p, header);
    WriteLine(out, header);
    PutWorldLine(p, ShortText(" ") + p.worldMaterial);
    if (job.links.hasTexture)
        PutWorldLine(p, ShortText("  Texture2 { filename \"") + LowerText(job.links.textureName) +
                            "\" }");
    if (job.links.hasAnchor)
        PutWorldLine(p, ShortText("WWWAnchor { name \"") + LowerText(job.links.anchorUrl) + "\"");
    PutWorldLine(p, "  Separator { Coordinate3 {");
    PutWorldLine(p, "   point [");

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
    const ShortText& line = p.currentLine;
    ShortText entry;
    job.entryCount = 0;
    do {
        ReadUpperLineInto(p.sceneIn, p.currentLine);
        int x;
        if (FindText(kVertex, line) > 0 && (x = FindText(kX, line)) > 0) {
            job.entryCount++;
            entry = kIndent;
            AppendValue(entry, line, x + 1, kStopY);
            entry.Append(' ');
            AppendField(entry, kY, line, kStopZ);
            entry.Append(' ');
            AppendField(entry, kZ, line, job.zStop);
            PutEntry(p, entry, job.entryCount, p.vertexCount);
        } else if (FindText(kMapped, line) > 0) {
            job.zStop = "U";
        }
    } while (job.entryCount != p.vertexCount && !AtEndOfFile(p.sceneIn));

    PutWorldLine(p, "  } # end of Coordinate3");
    PutWorldLine(p, "  MaterialBinding { value OVERALL }");
    PutWorldLine(p, "  IndexedFaceSet { coordIndex [");

    job.entryCount = 0;
    do {
        ReadUpperLineInto(p.sceneIn, p.currentLine);
        if (FindText(kFace, line) > 0 && FindText(kAb, line) > 0) {
            job.entryCount++;
            entry = kIndent;
            AppendField(entry, kA, line, kStopB);
            entry.Append(", ", 2);
            AppendField(entry, kB, line, kStopC);
            entry.Append(", ", 2);
            AppendField(entry, kC, line, kStopA);
            entry.Append(", -1", 4);
            PutEntry(p, entry, job.entryCount, p.faceCount);
        } else if (!job.materialLookedUp && FindText(kMaterial, line) > 0) {
            // Only the first material line counts: the others need not be looked for.
            MaterialLibrary(p, job);
            job.materialLookedUp = true;
        }
    } while (job.entryCount != p.faceCount && !AtEndOfFile(p.sceneIn));

    PutWorldLine(p, "   } # end of IndexedFaceSet");
    PutWorldLine(p, "  } # end of Mesh");
    if (job.links.hasAnchor) PutWorldLine(p, "} # end of Anchor");
    if (job.materialFound) MaterialSplice(p, job);
    PutWorldLine(p, ShortText(" } # end of ") + p.objectName);
    PutWorldLine(p, "");
}
