#include "scene/material_splice.h"

#include "scene/work_file.h"
#include "textkit/text_ops.h"

void SpliceCopy(LineFile& work, LineFile& out, const ShortText& objectName, const MeshJob& job) {
    static const ShortText kHeaderKey = "{ #", kMaterialKey = "MATERIAL {", kBody = "   ";
    ShortText line;
    do {
        line = ReadLine(work);
        WriteLine(out, line);
    } while (ExtractField(kHeaderKey, UpperText(line), "") != objectName && !AtEndOfFile(work));

    line = ReadLine(work);
    if (FindText(kMaterialKey, UpperText(line)) == 0) WriteLine(out, line);
    WriteLine(out, "  Material {");
    for (const ShortText& body : job.materialLines) WriteLine(out, kBody + body);
    WriteLine(out, "  }");

    while (!AtEndOfFile(work)) WriteLine(out, ReadLine(work));
}

void MaterialSplice(ProgramState& p, const MeshJob& job) {
    const ShortText world = p.baseName + ".WRL";
    // Each step runs only when every step before it worked, and each failure after the rename
    // gives the work file, which is whole, the world's name back: so the world written so far is
    // never emptied or erased.
    CloseLineFile(p.sceneOut);
    if (p.io.code != 0) return;
    RenameFile(p.io, world, kWorkFile);
    if (p.io.code != 0) return;
    CreateForWriting(p.sceneOut, world);
    if (p.io.code != 0) return PutWorldBack(p.io, world, false);

    LineFile work(p.io);
    OpenForReading(work, kWorkFile);
    if (p.io.code == 0) SpliceCopy(work, p.sceneOut, p.objectName, job);
    if (work.state != FileState::Closed) CloseLineFile(work);
    // The copy must be with the system before its source goes.
    if (p.io.code == 0) FlushLineFile(p.sceneOut);
    if (p.io.code != 0) {
        CloseLineFile(p.sceneOut);
        return PutWorldBack(p.io, world, true);
    }
    EraseFile(p.io, kWorkFile);
}
