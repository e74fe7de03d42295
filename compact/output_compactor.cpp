#include "compact/output_compactor.h"

#include "scene/work_file.h"
#include "textkit/text_ops.h"

#include <cassert>

namespace {

constexpr int kJoinLimit = 240;

// The element lines of a block joined into lines of at most 240 bytes, or a longer one alone,
// put together where the world's buffer will hold them: each byte is copied once. A block's
// joined line is open from its start, empty at first.
struct Joined {
    LineFile* out;
    char* room = nullptr; // from LineRoom, once something is taken into the open line
    size_t len = 0;

    // Takes the next element line, first writing the open line (even empty) when the line does
    // not fit beside it. The line's bytes lie before roomEnd; where there is room they go
    // across in pieces of sixteen, which the room always has.
    void Take(const char* line, size_t count, const char* roomEnd) {
        if (count + len > size_t(kJoinLimit)) End();
        if (!room && !(room = LineRoom(*out))) return; // nothing is written after a failure
        if (size_t(roomEnd - line) >= count + 16)
            CopyInPieces(room + len, line, count);
        else
            CopyBytes(room + len, line, count);
        len += count;
    }
    // Writes the open line and opens the next one. Nothing once a failure is pending.
    void End() {
        if (!room) room = LineRoom(*out);
        if (room && out->io->code == 0) EndLineInRoom(*out, len);
        room = nullptr;
        len = 0;
    }
};

// Copies one block from its start line in p.currentLine to its end line, joining the lines
// between them. The lines whole in the read buffer are joined where they lie, without reading
// each into p.currentLine; only one holding the end key's first byte (no letter, so the same in
// either case) is tested for the key.
void CompactBlock(ProgramState& p, const ShortText& endKey, const ShortText& status) {
    const unsigned char keyStart = static_cast<unsigned char>(endKey.data[0]);
    assert((keyStart | 0x20) < 'a' || (keyStart | 0x20) > 'z');
    StatusLine(p.console, status);
    WriteLine(p.sceneOut, p.currentLine);
    Joined joined{&p.sceneOut};
    bool inBlock = true;
    const char* const bufferEnd =
        reinterpret_cast<const char*>(p.sceneIn.buffer) + LineFile::kBufferSize;
    // Whether p.currentLine ends the block; if so, it goes out after what was joined.
    auto endsBlock = [&] {
        if (FindInUpper(endKey, p.currentLine) == 0) return false;
        joined.End();
        WriteLine(p.sceneOut, p.currentLine);
        inBlock = false;
        return true;
    };
    do {
        const unsigned char* bytes;
        const size_t count = BufferedBytes(p.sceneIn, &bytes);
        const unsigned char* const stop = bytes + count;
        const unsigned char* start = bytes;
        auto key = static_cast<const unsigned char*>(std::memchr(bytes, keyStart, count));
        // The lines' ends from the CRs of each sixty-four bytes of the buffer, found apart from
        // where the lines start.
        const unsigned char* const buffer = p.sceneIn.buffer;
        const size_t end = size_t(stop - buffer);
        size_t block = size_t(bytes - buffer) & ~size_t(63);
        uint64_t crs =
            CrsOfBlock(buffer, block, end) & (~uint64_t(0) << (size_t(bytes - buffer) - block));
        // The length of the line at start as WrittenLine tells it: -1 for none.
        auto writtenLine = [&]() -> int {
            while (crs == 0) {
                block += 64;
                if (block >= end) return -1;
                crs = CrsOfBlock(buffer, block, end);
            }
            const size_t cr = block + size_t(__builtin_ctzll(crs));
            const size_t len = cr - size_t(start - buffer);
            if (len > size_t(ShortText::kCapacity) || cr + 1 >= end || buffer[cr + 1] != 0x0A)
                return -1;
            crs &= crs - 1;
            return int(len);
        };
        const char* last = nullptr;
        int len = 0, lastLen = 0;
        while (inBlock && p.io.code == 0 && (len = writtenLine()) >= 0) {
            const char* const line = reinterpret_cast<const char*>(start);
            const unsigned char* const lineEnd = start + len;
            start = lineEnd + 2;
            if (key && key < lineEnd) {
                key = static_cast<const unsigned char*>(
                    std::memchr(lineEnd, keyStart, size_t(stop - lineEnd)));
                p.currentLine.Assign(line, size_t(len));
                if (endsBlock()) continue;
            }
            joined.Take(line, size_t(len), bufferEnd);
            last = line;
            lastLen = len;
        }
        if (start != bytes) {
            if (inBlock && last) p.currentLine.Assign(last, size_t(lastLen)); // the line last read
            SkipBuffered(p.sceneIn, size_t(start - bytes));
            continue;
        }
        // A line that runs on past the buffer, or one not as WriteLine writes it.
        ReadLineInto(p.sceneIn, p.currentLine);
        if (!endsBlock())
            joined.Take(p.currentLine.data, p.currentLine.len,
                        p.currentLine.data + ShortText::kCapacity);
    } while (inBlock && !AtEndOfFile(p.sceneIn));
    // A world cut short inside a block keeps what was joined of it.
    if (inBlock && joined.len > 0) joined.End();
}

// Copies the lines from the read position on that start no block, as long as they lie whole in
// the buffer as WriteLine wrote them: they go across as they are, in one piece. A line holding
// no '{' can start no block.
void CopyPlainLines(ProgramState& p) {
    const unsigned char* bytes;
    const size_t count = BufferedBytes(p.sceneIn, &bytes);
    const unsigned char* const stop = bytes + count;
    const auto* const brace = static_cast<const unsigned char*>(std::memchr(bytes, '{', count));
    const unsigned char* const bufferEnd = p.sceneIn.buffer + LineFile::kBufferSize;
    const unsigned char* start = bytes;
    int len;
    while ((len = WrittenLine(start, size_t(stop - start), size_t(bufferEnd - start))) >= 0 &&
           (!brace || start + len < brace))
        start += len + 2;
    if (start == bytes) return;
    WriteBlock(p.sceneOut, bytes, size_t(start - bytes));
    SkipBuffered(p.sceneIn, size_t(start - bytes));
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
        CopyPlainLines(p);
        if (AtEndOfFile(p.sceneIn)) break;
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
