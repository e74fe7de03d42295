#include "scene/material_library.h"

#include "textkit/text_ops.h"

namespace {

// The memo of an earlier lookup of the name while the library kept its stamp, or none.
const MaterialMemo* FindMemo(const ProgramState& p, const ShortText& name) {
    for (int i = 0; i < p.materialMemoCount; i++)
        if (p.materialMemos[i].name == name) return &p.materialMemos[i];
    return nullptr;
}

// Keeps what the lookup of name gave, if the library read was of a library with that stamp
// throughout: settled when the lookup began, and the same once it was read.
void Remember(ProgramState& p, const ShortText& libraryName, const ShortText& name,
              const MeshJob& job, const dos::FileStamp& stamp, int64_t now) {
    if (p.io.code != 0 || p.materialMemoCount == ProgramState::kMostMemos ||
        !dos::StampSettled(stamp, now))
        return;
    dos::FileStamp after;
    StampFile(p.io, libraryName, &after);
    if (TakeIoStatus(p.io) != 0 || !(after == stamp)) return;
    MaterialMemo& memo = p.materialMemos[p.materialMemoCount++];
    memo.name = name;
    memo.found = job.materialFound;
    for (int i = 0; i < 6; i++) memo.lines[i] = job.materialLines[i];
}

} // namespace

void MaterialLibrary(ProgramState& p, MeshJob& job) {
    static const ShortText kHead = "MATERIALNAME", kQuote = "\"";
    const ShortText libraryName = p.homeDir + "MATERIAL.DEF";
    // A read of the scene can fail after the material line was taken: taking the status here
    // would let the run go on as if the scene ended there and report success.
    if (p.io.code != 0) return;
    // A library whose stamp cannot be taken, or that cannot be opened for reading, is no
    // library: that failure is taken. While the stamp stays, a name looked up before is
    // answered as the library answered it then, without reading it again. While no change is
    // reported, what the last look found stands: the stamp, or that there is no such file.
    const int64_t now = dos::ClockNow();
    dos::FileStamp stamp = p.libraryStamp;
    if (!p.libraryLooked || dos::Changed(p.changes, ProgramState::kWatchedLibrary)) {
        dos::WatchFile(p.changes, ProgramState::kWatchedLibrary, libraryName);
        StampFile(p.io, libraryName, &stamp);
        const uint16_t code = TakeIoStatus(p.io);
        p.libraryStamped = code == 0;
        p.libraryLooked = code == 0 || code == dos::kFileNotFound || code == dos::kPathNotFound;
    }
    if (!p.libraryStamped) return;
    if (!(stamp == p.libraryStamp)) {
        p.materialMemoCount = 0;
        p.libraryStamp = stamp;
    }
    const ShortText name = ExtractField(kQuote, p.currentLine, kQuote);
    const MaterialMemo* memo = FindMemo(p, name);
    LineFile library(p.io);
    if (!memo) {
        OpenForReading(library, libraryName);
        if (TakeIoStatus(p.io) != 0) return;
    }

    Console& c = p.console;
    ClearToEndOfLine(c);
    WriteText(c, ShortText("  Trying to access material: ") + name);

    if (memo) {
        job.materialFound = memo->found;
        if (memo->found)
            for (int i = 0; i < 6; i++) job.materialLines[i] = memo->lines[i];
    } else {
        do {
            const ShortText line = ReadLine(library);
            if (FindInUpper(kHead, line) > 0 && FindInUpper(name, line) > 0) {
                job.materialFound = true;
                for (ShortText& body : job.materialLines) body = ReadLine(library);
            }
        } while (!AtEndOfFile(library));
        CloseLineFile(library);
        Remember(p, libraryName, name, job, stamp, now);
    }

    if (job.materialFound) {
        WriteText(c, " found.");
        WriteText(c, '\r');
    } else {
        WriteText(c, " not found.");
        WriteText(c, '\r');
        WriteLine(c, "");
    }
}
