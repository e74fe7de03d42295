#include "textkit/line_file.h"

#include "platform/dos_files.h"
#include "textkit/text_ops.h"

#include <cassert>

namespace {

constexpr unsigned char kCr = 0x0D, kLf = 0x0A, kEndMark = 0x1A;
// What a read right after a jump takes, in whole pieces of the file.
constexpr size_t kNearby = 4096;

void Fail(IoStatus* io, uint16_t code) {
    if (code != 0) io->code = code;
}

// Looks for the first end mark from the read position on, once for the bytes in the buffer
// rather than once per line: the mark is rare.
void FindMark(LineFile& f) {
    const void* mark = std::memchr(f.buffer + f.pos, kEndMark, f.end - f.pos);
    f.mark = mark ? size_t(static_cast<const unsigned char*>(mark) - f.buffer) : f.end;
}

// The count of the next bytes, at most count, before the first CR or end mark: count when there
// is none. Reading never passes the mark, so it is at the read position or beyond it.
size_t LineEnd(const LineFile& f, size_t count) {
    if (count > f.mark - f.pos) count = f.mark - f.pos;
    const unsigned char* bytes = f.buffer + f.pos;
    const void* cr = std::memchr(bytes, kCr, count);
    return cr ? size_t(static_cast<const unsigned char*>(cr) - bytes) : count;
}

// Reads the next bytes into the buffer once all in it are read; false at the end of the file.
// A read failure records its code and makes the file read as ended there.
bool Refill(LineFile& f) {
    while (!f.drained) {
        size_t got = 0;
        // Right after a jump only the lines near it are wanted, most likely.
        const size_t want = f.nearby ? kNearby : LineFile::kBufferSize;
        f.nearby = false;
        uint16_t code = dos::ReadFile(f.fd, f.buffer, want, &got);
        f.base += f.end;
        f.end = got;
        f.pos = f.skip < got ? f.skip : got;
        f.skip -= f.pos;
        FindMark(f);
        if (code != 0 || got == 0) {
            Fail(f.io, code);
            f.drained = true;
            f.skip = 0;
            return false;
        }
        if (f.pos < f.end) return true;
    }
    return false;
}

// Makes sure an unread byte is in the buffer; false at the end of the file.
inline bool Fill(LineFile& f) { return f.pos < f.end || Refill(f); }

// Hands the bytes held back to the system. The bytes are dropped on failure: a disk that
// refused them will not take them later.
uint16_t Flush(LineFile& f) {
    uint16_t code = f.end ? dos::WriteFile(f.fd, f.buffer, f.end) : 0;
    f.base += f.end;
    f.end = 0;
    return code;
}

// Reserves the blocks of a file being written ahead of its bytes, in steps that grow with it (an
// eighth of it, from 1 MiB to 64 MiB), so that the system stores its pages without reserving a
// block for each; what is left past the end goes back at closing. A file's first mebibyte is
// written without: for a small file the calls would cost more than they save.
void ReserveAhead(LineFile& f) {
    constexpr uint64_t kLeast = 1 << 20, kMost = 64 << 20;
    const uint64_t held = f.base + f.end;
    if (held <= f.reserved || held < kLeast) return;
    const uint64_t from = f.reserved > f.base ? f.reserved : f.base; // what is not stored yet
    uint64_t step = held / 8;
    step = step < kLeast ? kLeast : step > kMost ? kMost : step;
    dos::ReserveBlocks(f.fd, from, held + step - from);
    f.reserved = held + step;
}

// Flush for a full buffer: what KeepBackFrom asked for stays, moved to the buffer's start.
uint16_t FlushFull(LineFile& f) {
    ReserveAhead(f);
    const uint64_t held = f.base + f.end;
    if (f.keepFrom <= f.base || f.keepFrom >= held || held - f.keepFrom > f.end / 2)
        return Flush(f);
    const size_t kept = size_t(held - f.keepFrom), sent = f.end - kept;
    const uint16_t code = dos::WriteFile(f.fd, f.buffer, sent);
    f.base += f.end;
    f.end = 0;
    if (code != 0) return code;
    std::memmove(f.buffer, f.buffer + sent, kept);
    f.base = f.keepFrom;
    f.end = kept;
    return 0;
}

void Put(LineFile& f, const char* bytes, size_t count) {
    while (count > 0) {
        if (f.end == LineFile::kBufferSize) {
            if (uint16_t code = FlushFull(f)) {
                Fail(f.io, code);
                return;
            }
        }
        size_t n = LineFile::kBufferSize - f.end;
        if (n > count) n = count;
        std::memcpy(f.buffer + f.end, bytes, n);
        f.end += n;
        bytes += n;
        count -= n;
    }
}

// Whether writing may go on: no failure pending and the file open for writing.
bool MayWrite(LineFile& f) {
    if (f.io->code != 0) return false;
    if (f.state != FileState::Writing) {
        f.io->code = kNotOpenForWriting;
        return false;
    }
    return true;
}

void Bind(LineFile& file, const ShortText& name) {
    if (file.state != FileState::Closed) CloseLineFile(file);
    file.name = name;
    file.pos = file.end = file.mark = 0;
    file.base = 0;
    file.keepFrom = UINT64_MAX;
    file.reserved = 0;
    file.drained = file.nearby = false;
    file.skip = 0;
}

} // namespace

uint16_t TakeIoStatus(IoStatus& io) {
    uint16_t code = io.code;
    io.code = 0;
    return code;
}

bool FileExists(IoStatus& io, const ShortText& name) {
    int fd;
    uint16_t code = dos::OpenFile(name, &fd);
    if (code == 0) code = dos::CloseFile(fd);
    Fail(&io, code);
    return TakeIoStatus(io) == 0;
}

namespace {

// Binds the file to the name and opens it through the file service given, in the state given.
void OpenAs(LineFile& file, const ShortText& name, uint16_t (*service)(const ShortText&, int*),
            FileState state) {
    Bind(file, name);
    int fd;
    if (uint16_t code = service(name, &fd)) return Fail(file.io, code);
    file.fd = fd;
    file.state = state;
}

} // namespace

void OpenForReading(LineFile& file, const ShortText& name) {
    OpenAs(file, name, dos::OpenFile, FileState::Reading);
}

void CreateForWriting(LineFile& file, const ShortText& name) {
    OpenAs(file, name, dos::CreateFile, FileState::Writing);
}

void CreateNewForWriting(LineFile& file, const ShortText& name) {
    OpenAs(file, name, dos::CreateNewFile, FileState::Writing);
}

void OpenForReadingAt(LineFile& file, const ShortText& name, uint64_t offset) {
    OpenForReading(file, name);
    if (file.state == FileState::Reading && offset != 0) SeekLineFile(file, offset);
}

void OpenHeldBack(LineFile& file, const LineFile& out, uint64_t offset) {
    Bind(file, out.name);
    file.end = size_t(out.base + out.end - offset);
    std::memcpy(file.buffer, out.buffer + (offset - out.base), file.end);
    file.base = offset;
    FindMark(file);
    file.drained = true;
    file.state = FileState::Reading;
}

void CutBack(LineFile& file, uint64_t offset) {
    assert(file.state == FileState::Writing);
    assert(offset >= file.base && offset <= file.base + file.end);
    file.end = size_t(offset - file.base);
}

void EmptyLineFile(LineFile& file) {
    if (!MayWrite(file)) return;
    file.base = file.end = 0;
    file.reserved = 0;
    Fail(file.io, dos::EmptyFile(file.fd));
}

void SeekLineFile(LineFile& f, uint64_t offset) {
    if (f.io->code != 0) return;
    if (f.state != FileState::Reading) {
        f.io->code = kNotOpenForReading;
        return;
    }
    if (offset >= f.base && offset <= f.base + f.end) {
        f.pos = size_t(offset - f.base);
        f.skip = 0;
        FindMark(f);
        return;
    }
    // A jump reads the piece around the place: lookups that go on near it, onwards or back,
    // mostly find their line in it.
    const uint64_t start = offset - offset % kNearby;
    if (uint16_t code = dos::SeekFile(f.fd, start)) return Fail(f.io, code);
    f.base = start;
    f.pos = f.end = f.mark = 0;
    f.skip = size_t(offset - start);
    f.drained = false;
    f.nearby = true;
}

bool ReplaceTail(LineFile& file, uint64_t at, LineFile& source) {
    if (!MayWrite(file) || !MayWrite(source)) return true;
    // While all of source is still held back, its bytes are taken from its buffer once they are
    // in its file, instead of being read back from there.
    const bool held = source.base == 0;
    const size_t length = source.end;
    uint16_t code = Flush(file);
    if (code == 0) code = Flush(source);
    if (code != 0) {
        Fail(file.io, code);
        return true;
    }
    uint64_t end = 0;
    bool changed = false;
    code = held ? dos::ReplaceFileTailWith(file.fd, at, source.buffer, length, &end, &changed)
                : dos::ReplaceFileTail(file.fd, at, source.fd, &end, &changed);
    if (code != 0) {
        Fail(file.io, code);
        return !changed;
    }
    file.base = end;
    return true;
}

ShortText ReadLine(LineFile& file) {
    ShortText line;
    ReadLineInto(file, line);
    return line;
}

void ReadLineInto(LineFile& f, ShortText& line) {
    line.len = 0;
    if (f.io->code != 0) return;
    if (f.state != FileState::Reading) {
        f.io->code = kNotOpenForReading;
        return;
    }
    // Collect up to the line end, the end mark or 255 bytes.
    while (Fill(f)) {
        size_t limit = f.end - f.pos;
        size_t room = size_t(ShortText::kCapacity - line.len);
        if (limit > room) limit = room;
        const size_t i = LineEnd(f, limit);
        line.Append(reinterpret_cast<const char*>(f.buffer + f.pos), i);
        f.pos += i;
        if (i < limit || line.len == ShortText::kCapacity) break;
    }
    // Mostly the line ends right here; else skip the rest of an overlong line first. Then its
    // CR, and one LF right after that CR.
    if (Fill(f) && f.buffer[f.pos] == kCr) {
        f.pos++;
        if (Fill(f) && f.buffer[f.pos] == kLf) f.pos++;
        return;
    }
    while (Fill(f)) {
        const size_t n = f.end - f.pos;
        const size_t i = LineEnd(f, n);
        f.pos += i;
        if (i == n) continue;
        if (f.buffer[f.pos] == kEndMark) break;
        f.pos++;
        if (Fill(f) && f.buffer[f.pos] == kLf) f.pos++;
        break;
    }
}

void ReadUpperLineInto(LineFile& f, ShortText& line) {
    // Mostly a CR ends the line within its first 240 bytes, all in the buffer: then they are
    // searched, upper-cased and stored sixteen at a time. The pieces may run past the bytes read,
    // never past the buffer; what they store past the line's end is no part of it.
    constexpr size_t kMost = 240;
    const size_t count = f.mark - f.pos;
    if (f.io->code == 0 && f.state == FileState::Reading && count > 0 &&
        f.pos + kMost <= LineFile::kBufferSize) {
        const unsigned char* const bytes = f.buffer + f.pos;
        for (size_t k = 0; k < kMost && k < count; k += 16) {
            unsigned lfs;
            unsigned crs = UpperCopy16(line.data + k, bytes + k, kCr, kLf, &lfs);
            if (count - k < 16) crs &= (1u << (count - k)) - 1;
            if (crs == 0) continue;
            const unsigned end = unsigned(__builtin_ctz(crs));
            const size_t len = k + end;
            line.len = static_cast<unsigned char>(len);
            // The LF is told by the piece's own bytes where it can be: no load that waits for
            // the line's end to be known.
            if (end < 15 && len + 1 < count) {
                f.pos += len + 1 + ((lfs >> (end + 1)) & 1);
                return;
            }
            f.pos += len + 1;
            if (Fill(f) && f.buffer[f.pos] == kLf) f.pos++;
            return;
        }
    }
    ReadLineInto(f, line);
    UpperTextInPlace(line);
}

UpperLines StartUpperLines(LineFile& f) {
    UpperLines r;
    r.file = &f;
    r.buffer = f.buffer;
    r.pos = f.pos;
    r.mark = f.state == FileState::Reading ? f.mark : 0;
    r.block = f.pos & ~size_t(63);
    const unsigned before = unsigned(r.pos - r.block); // the bytes of the block already read
    r.crs = r.pos < r.mark ? CrsOfBlock(f.buffer, r.block, r.mark) >> before << before : 0;
    return r;
}

UpperLines ReadUpperLineSlowly(UpperLines r, ShortText& line) {
    EndUpperLines(r);
    ReadUpperLineInto(*r.file, line);
    return StartUpperLines(*r.file);
}

UpperLines AtEndOfLinesSlowly(UpperLines r, bool* end) {
    EndUpperLines(r);
    *end = AtEndOfFile(*r.file);
    return StartUpperLines(*r.file);
}

size_t BufferedBytes(LineFile& f, const unsigned char** bytes) {
    *bytes = f.buffer + f.pos;
    if (f.io->code != 0 || f.state != FileState::Reading || !Fill(f)) return 0;
    *bytes = f.buffer + f.pos;
    return f.mark - f.pos;
}

bool AtEndOfBuffer(LineFile& f) {
    if (f.io->code != 0) return true;
    if (f.state != FileState::Reading) {
        f.io->code = kNotOpenForReading;
        return true;
    }
    return !Fill(f) || f.buffer[f.pos] == kEndMark;
}

void WriteText(LineFile& file, const ShortText& text) {
    if (MayWrite(file)) Put(file, text.data, text.len);
}

void WriteText(LineFile& file, char c) {
    if (MayWrite(file)) Put(file, &c, 1);
}

void WriteText(LineFile& file, int32_t number) {
    if (!MayWrite(file)) return;
    char digits[11];
    Put(file, digits, size_t(FormatNumber(number, digits)));
}

void WriteBlock(LineFile& file, const unsigned char* bytes, size_t count) {
    if (MayWrite(file)) Put(file, reinterpret_cast<const char*>(bytes), count);
}

void WriteLine(LineFile& file, const ShortText& text) {
    if (!MayWrite(file)) return;
    // Mostly the line and its end fit in the buffer as it is: one copy, no flush. Where the
    // buffer has room past the line, a text of up to 240 bytes goes in pieces of sixteen, which
    // stay within its room; those past the text are no part of the file.
    const size_t room = LineFile::kBufferSize - file.end;
    if (room >= size_t(text.len) + 2) {
        char* at = reinterpret_cast<char*>(file.buffer + file.end);
        if (room >= size_t(ShortText::kCapacity) + 2 && text.len <= kLastPiece + 1)
            CopyInPieces(at, text.data, text.len);
        else
            CopyBytes(at, text.data, text.len); // no string instruction
        at[text.len] = kCr;
        at[text.len + 1] = kLf;
        file.end += size_t(text.len) + 2;
        return;
    }
    Put(file, text.data, text.len);
    // A flush that failed dropped the bytes: the line's end must not follow them alone.
    if (file.io->code == 0) Put(file, "\r\n", 2);
}

// LineRoom where the buffer may have to be handed over first, or the file cannot be written.
char* LineRoomAfterFlush(LineFile& file) {
    if (!MayWrite(file)) return nullptr;
    if (uint16_t code = FlushFull(file)) {
        Fail(file.io, code);
        return nullptr;
    }
    return reinterpret_cast<char*>(file.buffer + file.end);
}

void FlushLineFile(LineFile& file) {
    if (MayWrite(file)) Fail(file.io, Flush(file));
}

void CloseLineFile(LineFile& file) {
    if (file.state == FileState::Closed) {
        file.io->code = kNotOpen;
        return;
    }
    uint16_t code = file.state == FileState::Writing ? Flush(file) : 0;
    if (file.reserved > 0) dos::ReleaseBlocks(file.fd);
    uint16_t closed = file.fd >= 0 ? dos::CloseFile(file.fd) : 0; // none for held-back bytes
    Fail(file.io, code ? code : closed);
    file.state = FileState::Closed;
    file.fd = -1;
    file.pos = file.end = 0;
}

void StampFile(IoStatus& io, const ShortText& name, dos::FileStamp* stamp) {
    Fail(&io, dos::StampOfFile(name, stamp));
}

void RenameFile(IoStatus& io, const ShortText& oldName, const ShortText& newName) {
    Fail(&io, dos::RenameFile(oldName, newName));
}

void EraseFile(IoStatus& io, const ShortText& name) { Fail(&io, dos::EraseFile(name)); }

int FormatNumber(int32_t number, char* out) {
    char reversed[10];
    int count = 0;
    int64_t value = number;
    int n = 0;
    if (value < 0) {
        out[n++] = '-';
        value = -value;
    }
    do {
        reversed[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) out[n++] = reversed[--count];
    return n;
}
