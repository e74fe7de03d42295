#include "compact/output_compactor.h"

#include "platform/dos_files.h"
#include "textkit/work_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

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
    const ShortText world = baseName + ".WRL", newWorld = world + kNewWorldSuffix;
    // Two line files' buffers: held on the heap, and the lack of it is a failure like any other.
    std::unique_ptr<Phase2> f(new (std::nothrow) Phase2(io));
    if (!f) FailWith(io, dos::kOutOfMemory, "write", world, ENOMEM);

    // The world is read where it is, held open, and keeps its name: the work file is one more
    // name of it. Each step runs only when the one before it worked.
    if (f) OpenForReading(f->in, world);
    if (io.code == 0) LinkWorkFile(io, world);
    const bool linked = io.code == 0;
    if (io.code == 0) CreateReplacementForWriting(f->out, newWorld, world, true);
    if (TakeIoStatus(io) != 0) {
        KeepFailure(io);
        WriteLine(console, "Disk access error on phase 2.");
        if (linked) EraseFile(io, kWorkFile);
        if (f && f->in.state != FileState::Closed) CloseLineFile(f->in);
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

    // The work file goes before the new world takes the name: a run stopped at any moment leaves
    // no work file that is not one more name of the world.
    EraseFile(io, kWorkFile);
    CloseLineFile(f->in);
    PutInPlace(f->out, newWorld, world);
    return true;
}
