#include "scene/mesh_writer.h"

#include "scene/material_library.h"
#include "scene/material_splice.h"
#include "scene/mesh_job.h"
#include "textkit/text_ops.h"

namespace {

// Writes one list entry: four spaces, the entry, and "," while the list expects more.
void WriteEntry(LineFile& out, const ShortText& entry, int32_t taken, int32_t declared) {
    static const ShortText kIndent = "    ", kMore = ",", kLast = "]";
    WriteLine(out, kIndent + (entry + (taken < declared ? kMore : kLast)));
}

// The next scene line, upper-cased into p.currentLine.
const ShortText& NextLine(ProgramState& p) {
    p.currentLine = UpperText(ReadLine(p.sceneIn));
    return p.currentLine;
}

} // namespace

ShortText PointEntry(const ShortText& line, const ShortText& zStop) {
    static const ShortText kX = "X:", kY = "Y:", kZ = "Z:", kStopX = "Y", kStopY = "Z", kSep = " ";
    return ExtractField(kX, line, kStopX) + kSep + ExtractField(kY, line, kStopY) + kSep +
           ExtractField(kZ, line, zStop);
}

ShortText IndexEntry(const ShortText& line) {
    static const ShortText kA = "A:", kB = "B:", kC = "C:", kSep = ", ", kEnd = ", -1";
    return ExtractField(kA, line, "B") + kSep + ExtractField(kB, line, "C") + kSep +
           ExtractField(kC, line, "A") + kEnd;
}

void MeshWriter(ProgramState& p, bool hasAnchor, ShortText anchorUrl, bool hasTexture,
                ShortText textureName) {
    static const ShortText kVertex = "VERTEX", kX = "X:", kMapped = "MAPPED", kFace = "FACE ",
                           kAb = "AB:", kMaterial = "MATERIAL";
    LineFile& out = p.sceneOut;

    MeshJob job;
    job.hasAnchor = hasAnchor;
    job.anchorUrl = anchorUrl;
    job.hasTexture = hasTexture;
    job.textureName = textureName;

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
    job.entryCount = 0;
    do {
        const ShortText& line = NextLine(p);
        if (FindText(kVertex, line) > 0 && FindText(kX, line) > 0) {
            job.entryCount++;
            WriteEntry(out, PointEntry(line, job.zStop), job.entryCount, p.vertexCount);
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
        if (FindText(kFace, line) > 0 && FindText(kAb, line) > 0) {
            job.entryCount++;
            WriteEntry(out, IndexEntry(line), job.entryCount, p.faceCount);
        } else if (FindText(kMaterial, line) > 0) {
            if (!job.materialLookedUp) MaterialLibrary(p, job);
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
