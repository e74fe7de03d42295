#include "compact/output_compactor.h"

#include "textkit/byte_kernels.h"
#include "textkit/text_ops.h"
#include "textkit/work_file.h"

#include <memory>

namespace {

constexpr int kJoinLimit = 240;

struct Phase2 {
    explicit Phase2(IoStatus& io) : in(io), out(io) {}
    LineFile in;  // the work file
    LineFile out; // the world
    ShortText line, joined;
};

// Whether the line holds the key in either case. Every key holds a brace, which most lines
// have none of: those are told at once.
bool HoldsKey(const ShortText& line, const ShortText& key, char brace) {
    return FindByte(line.data, line.len, brace) < line.len && FindText(key, UpperText(line)) > 0;
}

// Copies one block from its start line in f.line to its end line, joining the lines between.
void CompactBlock(Phase2& f, Console& console, const ShortText& endKey, const char* status) {
    StatusLine(console, status);
    WriteLine(f.out, f.line);
    f.joined.len = 0;
    bool inBlock = true;
    do {
        ReadLineInto(f.in, f.line);
        if (HoldsKey(f.line, endKey, '}')) {
            WriteLine(f.out, f.joined);
            WriteLine(f.out, f.line);
            inBlock = false;
        } else if (f.line.len + f.joined.len <= kJoinLimit) {
            f.joined.Append(f.line);
        } else {
            WriteLine(f.out, f.joined);
            f.joined = f.line;
        }
    } while (inBlock && !AtEndOfFile(f.in));
    // A world cut short inside a block keeps what was joined of it.
    if (inBlock && f.joined.len > 0) WriteLine(f.out, f.joined);
}

} // namespace

bool OutputCompactor(IoStatus& io, Console& console, const ShortText& baseName) {
    static const ShortText kPointStart = "SEPARATOR { COORDINATE3 {",
                           kPointEnd = "} # END OF COORDINATE3",
                           kIndexStart = "INDEXEDFACESET { COORDINDEX [",
                           kIndexEnd = "} # END OF INDEXEDFACESET";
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
        ReadLineInto(f->in, f->line);
        if (HoldsKey(f->line, kPointStart, '{'))
            CompactBlock(*f, console, kPointEnd, "  Compacting Mesh Data");
        else if (HoldsKey(f->line, kIndexStart, '{'))
            CompactBlock(*f, console, kIndexEnd, "  Compacting Facet Data");
        else
            WriteLine(f->out, f->line);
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
