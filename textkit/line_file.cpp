#include "textkit/line_file.h"

#include "platform/dos_files.h"
#include "platform/host_io.h"
#include "textkit/byte_kernels.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr unsigned char kCr = 0x0D, kLf = 0x0A, kEndMark = 0x1A;
constexpr size_t kLook = ShortText::kCapacity + 1; // a line's most bytes and its line end

// Stores the code of a failure that just happened, with its cause while none is pending.
void Fail(IoStatus* io, uint16_t code, const char* action, const ShortText& name,
          const ShortText& newName = ShortText()) {
    if (code == 0) return;
    if (io->code == 0) io->last = {action, name, newName, errno, ShortText()};
    io->code = code;
}

// A file used in a state it is not in: the program's own mistake, no failure of the system.
void Misused(LineFile& f, uint16_t code, const char* action) {
    errno = EBADF;
    Fail(f.io, code, action, f.name);
}

dos::Name NameOf(const ShortText& text) { return {text.data, text.len}; }

// Brings the next bytes of the file in behind the unread ones, which move to the buffer's
// front; false at the end of the file. A read failure records its code and makes the file read
// as ended there.
bool Refill(LineFile& f) {
    if (f.drained) return false;
    const size_t kept = f.end - f.pos;
    size_t got = 0;
    std::memmove(f.buffer, f.buffer + f.pos, kept);
    const uint16_t code = dos::ReadFile(f.fd, f.buffer + kept, LineFile::kBufferSize - kept, &got);
    f.base += f.pos;
    f.pos = 0;
    f.end = f.mark = kept;
    if (code != 0 || got == 0) {
        Fail(f.io, code, "read", f.name);
        f.drained = true;
        return false;
    }
    f.end += got;
    const void* mark = std::memchr(f.buffer + kept, kEndMark, got);
    f.mark = mark ? size_t(static_cast<const unsigned char*>(mark) - f.buffer) : f.end;
    return true;
}

// Whether nothing can come after the bytes in view: an end mark is among them, or the file
// has no more.
bool Ended(const LineFile& f) { return f.mark < f.end || f.drained; }

// Consumes the line end at pos: CR LF, a lone CR or a lone LF.
inline void SkipLineEnd(LineFile& f) {
    if (f.buffer[f.pos++] == kLf) return;
    if (f.pos == f.mark && !Ended(f)) Refill(f);
    if (f.pos < f.mark && f.buffer[f.pos] == kLf) f.pos++;
}

// Skips the rest of an overlong line up to and including its line end.
void SkipRest(LineFile& f) {
    for (;;) {
        const size_t count = f.mark - f.pos;
        const size_t at = FindLineEnd(reinterpret_cast<const char*>(f.buffer + f.pos), count);
        if (at < count) {
            f.pos += at;
            return SkipLineEnd(f);
        }
        f.pos = f.mark;
        if (Ended(f) || !Refill(f)) return;
    }
}

void Copy(ShortText& line, const unsigned char* bytes, size_t count, bool upper) {
    const char* from = reinterpret_cast<const char*>(bytes);
    if (upper)
        UpperCopy(line.data, from, count); // the buffer's padding covers the last piece
    else
        std::memcpy(line.data, from, count);
    line.len = static_cast<unsigned char>(count);
}

void TakeLine(LineFile& f, ShortText& line, bool upper) {
    line.len = 0;
    if (f.io->code != 0) return;
    if (f.state != FileState::Reading) return Misused(f, kNotOpenForReading, "read");
    for (;;) {
        const size_t count = f.mark - f.pos;
        const size_t look = count < kLook ? count : kLook;
        const unsigned char* const at = f.buffer + f.pos;
        const size_t eol = FindLineEnd(reinterpret_cast<const char*>(at), look);
        if (eol < look) {
            Copy(line, at, eol < kLook - 1 ? eol : kLook - 1, upper);
            f.pos += eol;
            return SkipLineEnd(f);
        }
        if (look == kLook) { // no line end in the first 256 bytes: an overlong line
            Copy(line, at, kLook - 1, upper);
            f.pos += kLook - 1;
            return SkipRest(f);
        }
        if (Ended(f)) { // a last line without its end
            Copy(line, at, count, upper);
            f.pos = f.mark;
            return;
        }
        Refill(f);
    }
}

// TakeLine for the scan of UpperLineScan: the line upper-cased, with its colons noted.
void TakeScannedLine(LineFile& f, ShortText& line, uint16_t* colons) {
    line.len = 0;
    if (f.io->code != 0) return;
    if (f.state != FileState::Reading) return Misused(f, kNotOpenForReading, "read");
    for (;;) {
        const size_t count = f.mark - f.pos;
        const size_t look = count < kLook ? count : kLook;
        const char* const at = reinterpret_cast<const char*>(f.buffer + f.pos);
        const size_t eol = UpperLineScan(line.data, at, look, colons);
        if (eol < look) {
            line.len = static_cast<unsigned char>(eol < kLook - 1 ? eol : kLook - 1);
            f.pos += eol;
            return SkipLineEnd(f);
        }
        if (look == kLook) {
            line.len = kLook - 1;
            f.pos += kLook - 1;
            return SkipRest(f);
        }
        if (Ended(f)) {
            line.len = static_cast<unsigned char>(count);
            f.pos = f.mark;
            return;
        }
        Refill(f);
    }
}

// Hands the first count bytes of the buffer to the system.
uint16_t Send(LineFile& f, size_t count) {
    return count == 0 ? 0 : dos::WriteFile(f.fd, f.out, count);
}

// Hands the bytes held to the system. The bytes are dropped on failure: a disk that refused
// them will not take them later.
uint16_t Flush(LineFile& f) {
    const uint16_t code = Send(f, f.end);
    f.base += f.end;
    f.end = 0;
    return code;
}

// Reserves the blocks of a file being written ahead of its bytes, in steps that grow with it (an
// eighth of it, from 1 MiB to 64 MiB); what is left past the end goes back at closing. A file's
// first mebibyte is written without: for a small file the calls would cost more than they save.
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

// Hands over the bytes before offset, keeping those from offset on at the buffer's front.
uint16_t FlushBefore(LineFile& f, uint64_t offset) {
    const size_t sent = size_t(offset - f.base), kept = f.end - sent;
    const uint16_t code = Send(f, sent);
    if (code != 0) {
        f.base += f.end;
        f.end = 0;
        return code;
    }
    std::memmove(f.out, f.out + sent, kept);
    f.base = offset;
    f.end = kept;
    return 0;
}

// Doubles the room for writing, keeping what is in it; kOutOfMemory where the memory is not
// there, and the room stays as it was.
uint16_t Grow(LineFile& f) {
    const size_t room = 2 * f.room;
    std::unique_ptr<unsigned char[]> bigger(new (std::nothrow) unsigned char[room + 16]);
    if (!bigger) {
        errno = ENOMEM;
        return dos::kOutOfMemory;
    }
    std::memcpy(bigger.get(), f.out, f.end);
    f.grown = std::move(bigger);
    f.out = f.grown.get();
    f.room = room;
    return 0;
}

// Flush for a full buffer: what HoldFrom asked for stays, and the room doubles when it takes
// more than half of it.
uint16_t FlushFull(LineFile& f) {
    if (f.replacement) ReserveAhead(f);
    if (f.holdFrom < f.base || f.holdFrom >= f.base + f.end) return Flush(f);
    const uint16_t code = FlushBefore(f, f.holdFrom);
    return code == 0 && f.end > f.room / 2 ? Grow(f) : code;
}

void Put(LineFile& f, const char* bytes, size_t count) {
    while (count > 0) {
        if (f.end == f.room) {
            if (uint16_t code = FlushFull(f)) return Fail(f.io, code, "write", f.name);
        }
        size_t n = f.room - f.end;
        if (n > count) n = count;
        std::memcpy(f.out + f.end, bytes, n);
        f.end += n;
        bytes += n;
        count -= n;
    }
}

// Whether writing may go on: no failure pending and the file open for writing.
bool MayWrite(LineFile& f) {
    if (f.io->code != 0) return false;
    if (f.state != FileState::Writing) {
        Misused(f, kNotOpenForWriting, "write");
        return false;
    }
    return true;
}

// Binds the file to the name, closed and empty, ready for opening.
void Bind(LineFile& f, const ShortText& name) {
    if (f.state != FileState::Closed) CloseLineFile(f);
    f.name = name;
    f.pos = f.end = f.mark = 0;
    f.base = f.reserved = 0;
    f.holdFrom = UINT64_MAX;
    f.drained = false;
    f.replacement = false;
}

// Binds the file to the name and opens it through the file service given, in the state given.
void OpenAs(LineFile& f, const ShortText& name, uint16_t (*service)(dos::Name, int*),
            FileState state, const char* action) {
    Bind(f, name);
    int fd;
    if (uint16_t code = service(NameOf(name), &fd)) return Fail(f.io, code, action, name);
    f.fd = fd;
    f.state = state;
}

} // namespace

uint16_t TakeIoStatus(IoStatus& io) {
    const uint16_t code = io.code;
    io.code = 0;
    return code;
}

void FailWith(IoStatus& io, uint16_t code, const char* action, const ShortText& name, int error) {
    errno = error;
    Fail(&io, code, action, name);
}

void FailBecause(IoStatus& io, uint16_t code, const char* action, const ShortText& name,
                 const ShortText& why) {
    const bool first = io.code == 0;
    Fail(&io, code, action, name);
    if (first) io.last.why = why;
}

void KeepFailure(IoStatus& io) {
    if (!io.kept.action) io.kept = io.last;
}

bool FileExists(IoStatus& io, const ShortText& name) {
    int fd;
    uint16_t code = dos::OpenFile(NameOf(name), &fd);
    if (code == 0) code = dos::CloseFile(fd);
    Fail(&io, code, "open", name);
    return TakeIoStatus(io) == 0;
}

void OpenForReading(LineFile& file, const ShortText& name) {
    OpenAs(file, name, dos::OpenFile, FileState::Reading, "open");
}

void CreateForWriting(LineFile& file, const ShortText& name) {
    OpenAs(file, name, dos::CreateFile, FileState::Writing, "create");
}

void CreateNewForWriting(LineFile& file, const ShortText& name, const LineFile& model,
                         const ShortText& firstLine) {
    assert(model.state != FileState::Closed);
    Bind(file, name);
    const ShortText line = firstLine + "\r\n";
    int fd;
    if (uint16_t code = dos::CreateNewFile(NameOf(name), model.fd, line.data, line.len, &fd))
        return Fail(file.io, code, "create", name);
    file.fd = fd;
    file.state = FileState::Writing;
    file.base = line.len;
}

void CreateReplacementForWriting(LineFile& file, const ShortText& temporary,
                                 const ShortText& target, bool runsOwn) {
    Bind(file, target);
    int fd;
    if (uint16_t code = dos::CreateReplacement(NameOf(temporary), NameOf(target), runsOwn, &fd))
        return Fail(file.io, code, "create", target);
    file.fd = fd;
    file.state = FileState::Writing;
    file.replacement = true;
}

ShortText ReadLine(LineFile& file) {
    ShortText line;
    TakeLine(file, line, false);
    return line;
}

void ReadLineInto(LineFile& file, ShortText& line) { TakeLine(file, line, false); }

void ReadUpperLineInto(LineFile& file, ShortText& line) { TakeLine(file, line, true); }

void ReadScannedLine(LineFile& file, ShortText& line, uint16_t* colons) {
    TakeScannedLine(file, line, colons);
}

LineView ViewLine(LineFile& f, ShortText& spare) {
    if (f.io->code == 0 && f.state == FileState::Reading) {
        const size_t count = f.mark - f.pos;
        const size_t look = count < kLook ? count : kLook;
        const unsigned char* const at = f.buffer + f.pos;
        const size_t eol = FindLineEnd(reinterpret_cast<const char*>(at), look);
        // Mostly the line and its whole line end are in the buffer: it is shown where it lies.
        if (eol < look && f.pos + eol + 1 < f.mark) {
            f.pos += eol;
            SkipLineEnd(f);
            return {reinterpret_cast<const char*>(at), eol};
        }
    }
    TakeLine(f, spare, false); // a refill may move the line: it is copied first
    return {spare.data, spare.len};
}

bool AtEndOfFileAfterView(LineFile& f) {
    if (f.io->code != 0) return true;
    if (f.state != FileState::Reading) {
        Misused(f, kNotOpenForReading, "read");
        return true;
    }
    if (f.pos == f.mark && !Ended(f)) Refill(f);
    return f.pos == f.mark;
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

void WriteLine(LineFile& file, const ShortText& text) {
    if (!MayWrite(file)) return;
    if (file.room - file.end >= size_t(text.len) + 2) { // mostly: one copy
        unsigned char* at = file.out + file.end;
        std::memcpy(at, text.data, text.len);
        at[text.len] = kCr;
        at[text.len + 1] = kLf;
        file.end += size_t(text.len) + 2;
        return;
    }
    Put(file, text.data, text.len);
    // A flush that failed dropped the bytes: the line's end must not follow them alone.
    if (file.io->code == 0) Put(file, "\r\n", 2);
}

void CopyRest(LineFile& in, LineFile& out) {
    if (in.io->code != 0 || in.state != FileState::Reading || !MayWrite(out)) return;
    do {
        Put(out, reinterpret_cast<const char*>(in.buffer + in.pos), in.mark - in.pos);
        in.pos = in.mark;
    } while (out.io->code == 0 && !Ended(in) && Refill(in));
}

bool ReplaceHeld(LineFile& f, uint64_t from, uint64_t to, const char* bytes, size_t count) {
    assert(f.state == FileState::Writing && from <= to && to <= f.base + f.end);
    if (f.io->code != 0 || from < f.base) return false;
    const size_t grows = count > to - from ? count - size_t(to - from) : 0;
    while (f.end + grows > f.room)
        if (uint16_t code = Grow(f)) {
            Fail(f.io, code, "write", f.name);
            return false;
        }
    unsigned char* const at = f.out + (from - f.base);
    const size_t tail = size_t(f.base + f.end - to);
    std::memmove(at + count, f.out + (to - f.base), tail);
    std::memcpy(at, bytes, count);
    f.end = size_t(at + count + tail - f.out);
    return true;
}

void MoveHeldTo(LineFile& f, uint64_t offset, LineFile& to) {
    assert(f.state == FileState::Writing && offset >= f.base && offset <= f.base + f.end);
    if (f.io->code != 0) return;
    const size_t at = size_t(offset - f.base);
    WriteBytes(to, f.out + at, f.end - at);
    if (f.io->code == 0) f.end = at; // on failure the bytes stay where they were written first
}

unsigned char* PutPlaceBeyondRoom(LineFile& f, size_t count) {
    if (!MayWrite(f)) return nullptr;
    if (f.room - f.end < count) {
        uint16_t code = FlushFull(f);
        while (code == 0 && f.room - f.end < count) code = Grow(f);
        if (code != 0) {
            Fail(f.io, code, "write", f.name);
            return nullptr;
        }
    }
    return f.out + f.end;
}

void WriteBytes(LineFile& file, const void* bytes, size_t count) {
    if (MayWrite(file)) Put(file, static_cast<const char*>(bytes), count);
}

void FlushLineFile(LineFile& file) {
    if (!MayWrite(file)) return;
    Fail(file.io, Flush(file), "write", file.name);
}

void CloseLineFile(LineFile& file) {
    if (file.state == FileState::Closed) {
        Misused(file, kNotOpen, "close");
        return;
    }
    const uint16_t code = file.state == FileState::Writing ? Flush(file) : 0;
    const int error = errno; // the reason of a failed flush, before the calls below
    if (file.reserved > 0) dos::ReleaseBlocks(file.fd);
    const uint16_t closed = dos::CloseFile(file.fd);
    if (code != 0) errno = error;
    Fail(file.io, code ? code : closed, "write", file.name);
    file.state = FileState::Closed;
    file.fd = -1;
    file.pos = file.end = file.mark = 0;
}

void RenameFile(IoStatus& io, const ShortText& oldName, const ShortText& newName) {
    Fail(&io, dos::RenameFile(NameOf(oldName), NameOf(newName)), "rename", oldName, newName);
}

namespace {
// Worlds one throws away may skip the wait for the disk.
bool Syncing() {
    const char* noSync = Environment("KORVEXA_NOSYNC");
    return !(noSync && *noSync);
}
} // namespace

bool StoreReplacement(LineFile& file, const ShortText& temporary, const ShortText& target,
                      StoredReplacement& stored) {
    assert(file.state == FileState::Writing && file.replacement);
    IoStatus& io = *file.io;
    if (io.code == 0) Fail(&io, Flush(file), "write", target);
    if (file.reserved > 0) dos::ReleaseBlocks(file.fd); // before the size is stored
    if (io.code == 0 && Syncing()) Fail(&io, dos::SyncFile(file.fd), "write", target);
    file.end = 0; // what is still held is not wanted where the file is erased
    file.reserved = 0;
    stored = StoredReplacement{file.fd, temporary, target};
    // The file is the stored one's from here: the line file is closed without closing it.
    file.state = FileState::Closed;
    file.fd = -1;
    file.pos = file.mark = 0;
    if (io.code == 0) return true;
    PutStoredInPlace(io, &stored, 1); // erases it
    return false;
}

void PutStoredInPlace(IoStatus& io, StoredReplacement* set, size_t count) {
    bool renamed = false;
    for (size_t i = 0; i < count; i++) {
        StoredReplacement& f = set[i];
        if (io.code == 0) {
            Fail(&io, dos::ReplaceFile(f.fd, NameOf(f.temporary), NameOf(f.target)), "rename",
                 f.temporary, f.target);
            if (io.code == 0) {
                renamed = true;
                continue;
            }
        }
        Fail(&io, dos::DiscardReplacement(f.fd, NameOf(f.temporary)), "erase", f.temporary);
    }
    // Closed once every name is taken: a failure to close cannot keep one from its name.
    for (size_t i = 0; i < count; i++) {
        Fail(&io, dos::CloseFile(set[i].fd), "write", set[i].target);
        set[i].fd = -1;
    }
    if (renamed && Syncing())
        Fail(&io, dos::SyncFolder(NameOf(set[0].target)), "write", set[0].target);
}

void PutInPlace(LineFile& file, const ShortText& temporary, const ShortText& target) {
    StoredReplacement stored;
    if (StoreReplacement(file, temporary, target, stored)) PutStoredInPlace(*file.io, &stored, 1);
}

void EraseFile(IoStatus& io, const ShortText& name) {
    Fail(&io, dos::EraseFile(NameOf(name)), "erase", name);
}

int FormatNumber(int32_t number, char* out) {
    char reversed[10];
    int count = 0, n = 0;
    int64_t value = number;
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
