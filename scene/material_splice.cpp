#include "scene/material_splice.h"

#include "scene/work_file.h"
#include "textkit/text_ops.h"

namespace {

// What a header line is found by: the upper-cased text after the first "{ #" of a world line,
// "" when there is none. The key has no letters, so it is found in the line as it stands.
ShortText HeaderKeyOf(const ShortText& line) {
    static const ShortText kHeaderKey = "{ #";
    const int at = std::memchr(line.data, '{', line.len) ? FindText(kHeaderKey, line) : 0;
    if (at == 0) return ShortText();
    ShortText key(line.data + at + 2, size_t(line.len - at - 2)); // ExtractField's value
    UpperTextInPlace(key);
    return key;
}

// Writes a line of the world's new part to the work file and notes it at its place in the
// world, *offset, which it moves past the line.
void PutLine(ProgramState& p, LineFile& work, const ShortText& line, uint64_t* offset) {
    NoteLine(p.worldLines, HeaderKeyOf(line), *offset);
    WriteLine(work, line);
    *offset += uint64_t(line.len) + 2;
}

// Copies the rest of the world, from in's read position, to the work file as PutLine would,
// line by line. World lines are all as WriteLine wrote them (at most 255 bytes without CR, then
// CR LF), so the whole lines in the read buffer go across in bulk, and only those holding '{'
// are looked at: no other can have a key of its own, and of those others only the first needs
// noting, since noting a key again changes nothing. Lines are noted in the order of their
// offsets, as PutLine notes them. A line that runs on past the buffer is read as a line.
void PutRest(ProgramState& p, LineFile& in, LineFile& work, uint64_t* offset) {
    bool plainNoted = false;
    while (!AtEndOfFile(in)) {
        const unsigned char* bytes;
        const size_t count = BufferedBytes(in, &bytes);
        // The buffer starts at a line; its whole lines end at its last CR with the LF after it.
        const unsigned char* cr = static_cast<const unsigned char*>(memrchr(bytes, '\r', count));
        if (cr && cr + 1 == bytes + count)
            cr = static_cast<const unsigned char*>(memrchr(bytes, '\r', size_t(cr - bytes)));
        if (!cr || cr[1] != '\n') {
            PutLine(p, work, ReadLine(in), offset);
            continue;
        }
        const unsigned char* const stop = cr + 2;
        const size_t whole = size_t(stop - bytes);
        const unsigned char* next = bytes; // the first line not looked at
        auto notePlain = [&](const unsigned char* upTo) {
            if (plainNoted || next == upTo) return;
            NoteLine(p.worldLines, ShortText(), *offset + uint64_t(next - bytes));
            plainNoted = true;
        };
        const unsigned char* brace;
        while ((brace = static_cast<const unsigned char*>(
                    std::memchr(next, '{', size_t(stop - next)))) != nullptr) {
            auto before =
                static_cast<const unsigned char*>(memrchr(next, '\r', size_t(brace - next)));
            const unsigned char* const start = before ? before + 2 : next;
            auto end =
                static_cast<const unsigned char*>(std::memchr(brace, '\r', size_t(stop - brace)));
            notePlain(start);
            const ShortText line(reinterpret_cast<const char*>(start), size_t(end - start));
            NoteLine(p.worldLines, HeaderKeyOf(line), *offset + uint64_t(start - bytes));
            next = end + 2;
        }
        notePlain(stop);
        WriteBlock(work, bytes, whole);
        SkipBuffered(in, whole);
        *offset += whole;
    }
}

// Whether a world of that name lies in the current directory, beside the work file: only then
// can a rename never have to move it to another drive.
bool BesideWorkFile(const ShortText& world) {
    for (int i = 0; i < world.len; i++)
        if (world.data[i] == '/' || world.data[i] == '\\' || world.data[i] == ':') return false;
    return true;
}

// For a splice that copies the world whole: renames the world to the work file (which must not
// be there: the splices' own, empty, is erased first), makes the world anew and copies into it
// the work file's first head bytes, leaving in to read on from there. On failure the world is
// under its name again, as it was.
bool StartWholeCopy(ProgramState& p, LineFile& in, const ShortText& world, uint64_t head) {
    if (p.workFile.state != FileState::Closed) {
        CloseLineFile(p.workFile);
        EraseFile(p.io, kWorkFile);
        if (p.io.code != 0) return false;
    }
    FlushLineFile(p.sceneOut);
    if (p.io.code == 0) RenameFile(p.io, world, kWorkFile);
    // On failure the world is untouched, and so is a work file that was there.
    if (p.io.code != 0) return false;
    CloseLineFile(p.sceneOut);
    if (p.io.code == 0) OpenForReading(in, kWorkFile);
    if (p.io.code == 0) CreateForWriting(p.sceneOut, world);
    if (p.io.code != 0) {
        if (in.state != FileState::Closed) CloseLineFile(in);
        PutWorldBack(p.io, world, false);
        return false;
    }
    for (uint64_t left = head; left > 0 && !AtEndOfFile(in);) {
        const unsigned char* bytes;
        size_t count = BufferedBytes(in, &bytes);
        if (count > left) count = size_t(left);
        WriteBlock(p.sceneOut, bytes, count);
        SkipBuffered(in, count);
        left -= count;
    }
    return true;
}

// Ends a whole copy: once the new world is stored, the old one in the work file is erased; after
// a failure the new world is erased and the old one gets its name back.
void EndWholeCopy(ProgramState& p, LineFile& in, const ShortText& world) {
    if (in.state != FileState::Closed) CloseLineFile(in);
    FlushLineFile(p.sceneOut);
    if (p.io.code == 0) {
        EraseFile(p.io, kWorkFile);
        return;
    }
    CloseLineFile(p.sceneOut);
    PutWorldBack(p.io, world, true);
}

} // namespace

void MaterialSplice(ProgramState& p, const MeshJob& job) {
    static const ShortText kMaterialKey = "MATERIAL {", kBody = "   ";
    if (p.io.code != 0) return;
    const ShortText world = p.baseName + ".WRL";
    const uint64_t end = FilePosition(p.sceneOut);
    // The header: no line before the first candidate holds the name, and every line read from
    // the first one not yet noted on is noted. Mostly the object's own block is all there is to
    // read, and it is still held back in the world's buffer: then the new part is written
    // there in place of the old one, without the system. Where the world before the candidate
    // is no longer than the part from there on, and the world lies beside the work file, the
    // world is copied whole under its name again, so that the part is written once, not put
    // together in the work file and copied back.
    const uint64_t from = FirstCandidate(p.worldLines, p.objectName, p.worldNoted);
    const bool heldBack = p.sceneOut.state == FileState::Writing && from >= p.sceneOut.base;
    const bool whole = !heldBack && from <= end - from && BesideWorkFile(world);
    // Otherwise the work file is made at the first splice and kept until phase 1 ends: a
    // leftover one makes that splice fail, and no later splice pays for making it again.
    if (!whole && p.workFile.state == FileState::Closed) {
        CreateNewForWriting(p.workFile, kWorkFile);
        if (p.io.code != 0) return; // the world is untouched, and so is a work file that was there
    }
    LineFile in(p.io);
    if (heldBack) {
        OpenHeldBack(in, p.sceneOut, from);
    } else if (whole) {
        if (!StartWholeCopy(p, in, world, from)) return;
    } else {
        FlushLineFile(p.sceneOut);
        if (p.io.code == 0) OpenForReadingAt(in, world, from);
    }
    ShortText line;
    bool found = false;
    uint64_t at = end;
    while (!found && !AtEndOfFile(in)) {
        const uint64_t offset = FilePosition(in);
        line = ReadLine(in);
        const ShortText key = HeaderKeyOf(line);
        if (offset >= p.worldNoted) {
            NoteLine(p.worldLines, key, offset);
            p.worldNoted = FilePosition(in);
        }
        if (key == p.objectName) {
            found = true;
            at = offset;
        } else if (whole) {
            WriteLine(p.sceneOut, line); // as it was: world lines are as WriteLine wrote them
        }
    }
    if (p.io.code != 0) {
        if (whole) return EndWholeCopy(p, in, world);
        if (in.state != FileState::Closed) CloseLineFile(in);
        return; // the world is untouched
    }

    // The world's new part from the header on: what copying the whole world line by line with
    // the block put in would write from there.
    LineFile& work = heldBack || whole ? p.sceneOut : p.workFile;
    if (heldBack) CutBack(p.sceneOut, at);
    ForgetLinesAfter(p.worldLines, at);
    uint64_t offset = at;
    if (found) {
        PutLine(p, work, line, &offset);
    } else if (end == 0) {
        PutLine(p, work, "", &offset); // the copy takes one line even from an empty world
    }
    line = ReadLine(in);
    if (FindText(kMaterialKey, UpperText(line)) == 0) PutLine(p, work, line, &offset);
    PutLine(p, work, "  Material {", &offset);
    for (const ShortText& body : job.materialLines) PutLine(p, work, kBody + body, &offset);
    PutLine(p, work, "  }", &offset);
    PutRest(p, in, work, &offset);
    p.worldNoted = offset;
    if (whole) return EndWholeCopy(p, in, world);
    CloseLineFile(in);
    if (heldBack) return;

    // The new part replaces the old; then the work file is emptied for the next splice.
    if (!ReplaceTail(p.sceneOut, at, work)) {
        p.workFileKept = true;
        return;
    }
    EmptyLineFile(work);
}

void EndMaterialSplices(ProgramState& p) {
    if (p.workFile.state == FileState::Closed) return;
    CloseLineFile(p.workFile);
    if (!p.workFileKept) EraseFile(p.io, kWorkFile);
}
