#include "compact/output_compactor.h"

#include "textkit/work_file.h"

#include <cstring>
#include <memory>

namespace {

constexpr int kJoinLimit = 240;

struct Phase2 {
    explicit Phase2(IoStatus& io) : in(io), out(io) {}
    LineFile in;     // the work file
    LineFile out;    // the world
    ShortText spare; // a line that cannot be shown where it lies in the buffer
};

// Whether the line is that one of phase 1's block lines, whole: the same words inside an
// object's name (in its comment lines), a material or a link begin or end no block.
bool IsLine(const LineView& line, const ShortText& blockLine) {
    return line.length == size_t(blockLine.len) &&
           std::memcmp(line.bytes, blockLine.data, line.length) == 0;
}

// The line's bytes put straight into the world's buffer, with the line end when asked for.
void Put(LineFile& out, const LineView& line, bool lineEnd) {
    unsigned char* at = PutPlace(out, line.length + 2);
    if (!at) return;
    std::memcpy(at, line.bytes, line.length);
    at += line.length;
    if (lineEnd) {
        at[0] = '\r';
        at[1] = '\n';
        at += 2;
    }
    PutDone(out, at);
}
void EndLine(LineFile& out) { Put(out, {"", 0}, true); }

// Copies one block from its start line to its end line, joining the lines between. The joined
// line is made where the world's buffer holds it: each line is copied once, from the work
// file's buffer, and a line end goes where the 240 bytes would be passed, where copying each
// line three times cost an eighth more of phase 2's instructions (bench/README.md).
void CompactBlock(Phase2& f, Console& console, const LineView& start, const ShortText& endLine,
                  const char* status) {
    StatusLine(console, status);
    Put(f.out, start, true);
    size_t joined = 0; // the length of the line being joined
    bool inBlock = true;
    do {
        const LineView line = ViewLine(f.in, f.spare);
        if (IsLine(line, endLine)) {
            EndLine(f.out);
            Put(f.out, line, true);
            inBlock = false;
        } else if (line.length + joined <= kJoinLimit) {
            Put(f.out, line, false);
            joined += line.length;
        } else {
            EndLine(f.out);
            Put(f.out, line, false);
            joined = line.length;
        }
    } while (inBlock && !AtEndOfFile(f.in));
    // A world cut short inside a block keeps what was joined of it.
    if (inBlock && joined > 0) EndLine(f.out);
}

} // namespace

bool OutputCompactor(IoStatus& io, Console& console, const ShortText& baseName) {
    // The block lines exactly as the mesh writer writes them.
    static const ShortText kPointStart = "  Separator { Coordinate3 {",
                           kPointEnd = "  } # end of Coordinate3",
                           kIndexStart = "  IndexedFaceSet { coordIndex [",
                           kIndexEnd = "   } # end of IndexedFaceSet";
    const ShortText world = baseName + ".WRL";
    auto f = std::make_unique<Phase2>(io);

    // Each set-up step runs only when the one before it worked, and a failure after the rename
    // gives the work file its name back: so the world is never emptied or lost.
    RenameFile(io, world, kWorkFile);
    const bool renamed = io.code == 0;
    if (renamed) OpenForReading(f->in, kWorkFile);
    if (io.code == 0) CreateNewForWriting(f->out, world, f->in);
    if (TakeIoStatus(io) != 0) {
        KeepFailure(io);
        WriteLine(console, "Disk access error on phase 2.");
        if (f->in.state != FileState::Closed) CloseLineFile(f->in);
        if (renamed) PutWorldBack(io, world, false);
        return false;
    }

    while (!AtEndOfFile(f->in)) {
        const LineView line = ViewLine(f->in, f->spare);
        if (IsLine(line, kPointStart))
            CompactBlock(*f, console, line, kPointEnd, "  Compacting Mesh Data");
        else if (IsLine(line, kIndexStart))
            CompactBlock(*f, console, line, kIndexEnd, "  Compacting Facet Data");
        else
            Put(f->out, line, true);
    }

    CloseLineFile(f->in);
    CloseLineFile(f->out);
    // The work file is erased only once the new world is known to be whole.
    if (io.code != 0)
        PutWorldBack(io, world, true);
    else
        EraseFile(io, kWorkFile);
    return true;
}
