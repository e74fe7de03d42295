#include "compact/output_compactor.h"

#include "scene/work_file.h"
#include "textkit/text_ops.h"

namespace {

constexpr int kJoinLimit = 240;

// Copies one block from its start line in p.currentLine to its end line, joining the lines
// between them.
void CompactBlock(ProgramState& p, const ShortText& endKey, const ShortText& status) {
    StatusLine(p.console, status);
    WriteLine(p.sceneOut, p.currentLine);
    ShortText joined;
    bool inBlock = true;
    do {
        ReadLineInto(p.sceneIn, p.currentLine);
        if (FindInUpper(endKey, p.currentLine) > 0) {
            WriteLine(p.sceneOut, joined);
            WriteLine(p.sceneOut, p.currentLine);
            inBlock = false;
        } else if (p.currentLine.Length() + joined.Length() <= kJoinLimit) {
            joined.Append(p.currentLine);
        } else {
            WriteLine(p.sceneOut, joined);
            joined = p.currentLine;
        }
    } while (inBlock && !AtEndOfFile(p.sceneIn));
    // A world cut short inside a block keeps what was joined of it.
    if (inBlock && joined.Length() > 0) WriteLine(p.sceneOut, joined);
}

} // namespace

bool OutputCompactor(ProgramState& p) {
    static const ShortText kPointStart = "SEPARATOR { COORDINATE3 {",
                           kPointEnd = "} # END OF COORDINATE3",
                           kIndexStart = "INDEXEDFACESET { COORDINDEX [",
                           kIndexEnd = "} # END OF INDEXEDFACESET";
    const ShortText world = p.baseName + ".WRL";

    // Each set-up step runs only when the one before it worked, and a failure after the rename
    // gives the work file its name back: so the world is never emptied or lost.
    RenameFile(p.io, world, kWorkFile);
    const bool renamed = p.io.code == 0;
    if (renamed) OpenForReading(p.sceneIn, kWorkFile);
    if (p.io.code == 0) CreateForWriting(p.sceneOut, world);
    if (TakeIoStatus(p.io) != 0) {
        WriteLine(p.console, "Disk access error on phase 2.");
        if (p.sceneIn.state != FileState::Closed) CloseLineFile(p.sceneIn);
        if (renamed) PutWorldBack(p.io, world, false);
        return false;
    }

    while (!AtEndOfFile(p.sceneIn)) {
        ReadLineInto(p.sceneIn, p.currentLine);
        if (FindInUpper(kPointStart, p.currentLine) > 0)
            CompactBlock(p, kPointEnd, "  Compacting Mesh Data");
        else if (FindInUpper(kIndexStart, p.currentLine) > 0)
            CompactBlock(p, kIndexEnd, "  Compacting Facet Data");
        else
            WriteLine(p.sceneOut, p.currentLine);
    }

    CloseLineFile(p.sceneIn);
    CloseLineFile(p.sceneOut);
    // The work file is erased only once the new world is known to be whole.
    if (p.io.code != 0)
        PutWorldBack(p.io, world, true);
    else
        EraseFile(p.io, kWorkFile);
    return true;
}
