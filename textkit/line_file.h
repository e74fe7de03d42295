// Line-wise text files and the program-wide I/O status.
//
// Reading ends a line at CR LF, at a CR alone or at an LF alone (LF CR is two line ends), keeps the
// first 255 bytes of a longer line and drops the rest of it, and ends the file at its last byte or
// at its first 0x1A byte. Writing ends every line with CR LF. A failing operation stores its code
// in the IoStatus the file reports to; while that status is non-zero ReadLine yields "" and writes
// do nothing, but opening, creating, closing, renaming and erasing are still performed. Nothing
// here throws: where memory runs out, the status takes dos::kOutOfMemory.
#pragma once

#include "textkit/byte_kernels.h"
#include "textkit/short_text.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// What failed, for the run's explanation: the operation ("open", "create", "read", "write",
// "rename", "erase"), the file's name (and where a rename was to go), the system's reason as an
// errno value. No action while nothing failed.
struct IoFailure {
    const char* action = nullptr;
    ShortText name, newName;
    int error = 0;
    ShortText why; // the program's own reason, in place of the system's
};

// One failure code shared by every file and the console: 0 while no failure is pending. last is
// the cause of the last code stored while none was pending: the first failure, not the ones
// that followed from it; kept is the first cause the run reported (KeepFailure).
struct IoStatus {
    uint16_t code = 0;
    IoFailure last;
    IoFailure kept;
};

// The toolkit's own failure codes.
enum : uint16_t { kNotOpen = 103, kNotOpenForReading = 104, kNotOpenForWriting = 105 };

enum class FileState : uint8_t { Closed, Reading, Writing };

// A text file read or written line by line, through a buffer of its own: no system call per
// line. Reading keeps whole lines in view: when the buffer runs out, the unread bytes move to
// its front before the next bytes come in. Starts closed; bound to the status it reports to
// for its whole life.
struct LineFile {
    static constexpr size_t kBufferSize = 256 * 1024;

    explicit LineFile(IoStatus& status) : io(&status) {}
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    IoStatus* io;
    FileState state = FileState::Closed;
    int fd = -1;
    bool drained = false; // reading: the system has no further bytes for us
    size_t pos = 0;       // reading: the next unread byte
    size_t end = 0;       // reading: the end of the bytes in the buffer; writing: bytes held
    size_t mark = 0;      // reading: the first 0x1A in the buffer, else end
    uint64_t base = 0;    // the file offset of buffer[0]
    uint64_t holdFrom = UINT64_MAX; // writing: what a full buffer keeps, see HoldFrom
    uint64_t reserved = 0;          // writing: the file's blocks are reserved up to here
    bool replacement = false;       // made to take another file's name once complete (PutInPlace)
    ShortText name;
    // Reading goes through buffer. Writing goes through out, of room bytes: buffer, until a hold
    // outgrows it and grown takes over (kept for the file's life, so that it is made once).
    unsigned char buffer[kBufferSize + 16]; // sixteen more for the byte kernels' last piece
    unsigned char* out = buffer;
    size_t room = kBufferSize;
    std::unique_ptr<unsigned char[]> grown;
};

// Returns the status and sets it to 0.
uint16_t TakeIoStatus(IoStatus& io);

// Stores a failure's code with its cause, as the file operations do; nothing for code 0.
void FailWith(IoStatus& io, uint16_t code, const char* action, const ShortText& name, int error);

// As FailWith, for a reason of the program's own.
void FailBecause(IoStatus& io, uint16_t code, const char* action, const ShortText& name,
                 const ShortText& why);

// Keeps the cause of the failure just taken as the one to explain, unless one is kept already.
void KeepFailure(IoStatus& io);

// True when a file of that name exists and can be opened for reading; a directory is no file.
// Takes the status afterwards, so it is 0 after every call and a failure pending on entry makes
// the answer false.
bool FileExists(IoStatus& io, const ShortText& name);

// Closes the file first when it is open, then opens the named file at its first byte. On
// failure the file stays closed and the status takes the code.
void OpenForReading(LineFile& file, const ShortText& name);

// As OpenForReading, but creates the file or empties an existing one, ready for writing.
void CreateForWriting(LineFile& file, const ShortText& name);

// As CreateForWriting, for a name that no file has: the file is made new, never one put under
// the name meanwhile, with the permission bits and the group of the open file model, and holds
// the line first from the moment it has the name, where the system allows.
void CreateNewForWriting(LineFile& file, const ShortText& name, const LineFile& model,
                         const ShortText& firstLine);

// Creates the file that is to replace target once complete (PutInPlace), under the name
// temporary: made new, so that no link under either name can lead the writing onto another
// file, and the run's own while it is open (no other run erases it or takes its name). Its
// blocks are reserved ahead as it grows: it is stored whole before any name points at it.
// Failures name target: the file the user knows. runsOwn: target is a file the run made, whose
// mode does not refuse it.
void CreateReplacementForWriting(LineFile& file, const ShortText& temporary,
                                 const ShortText& target, bool runsOwn = false);

// The next line without its line end; "" while the status is set or at the end of the file.
ShortText ReadLine(LineFile& file);

// ReadLine into a text in its place, such as the current line: no copy of the line is made.
void ReadLineInto(LineFile& file, ShortText& line);

// ReadLineInto with the line upper-cased on its way out of the buffer.
void ReadUpperLineInto(LineFile& file, ShortText& line);

// ReadUpperLineInto that also notes, for each piece of sixteen bytes of the line, a bit for each
// colon in it (colons has room for sixteen pieces; those past the line's end hold anything).
void ReadScannedLine(LineFile& file, ShortText& line, uint16_t* colons);

// A line shown where it lies in the file's buffer (valid until the file is next used), with
// the marks of MarkShortLine. The bytes are as the file holds them, in either case.
struct MarkedLine {
    const char* bytes;
    size_t length;
    LineMarks marks;
};

// Takes the next line as ReadLine would when it is at most 62 bytes and the whole of it and its
// line end are in view (nearly every point and index line), and answers true; otherwise takes
// nothing and answers false, and the line is for ReadLine and its kin.
inline bool TakeMarkedLine(LineFile& file, const char* letters, MarkedLine& line) {
    if (file.io->code != 0 || file.state != FileState::Reading || file.mark - file.pos < 64)
        return false;
    const char* const at = reinterpret_cast<const char*>(file.buffer + file.pos);
    const size_t eol = MarkShortLine(at, letters, line.marks);
    if (eol > 62) return false;
    line.bytes = at;
    line.length = eol;
    file.pos += eol + (at[eol] == '\r' && at[eol + 1] == '\n' ? 2 : 1);
    return true;
}

// The next line as ReadLine gives it, shown where it lies in the file's buffer (valid until the
// file is next used) or, where that cannot be, copied into spare.
struct LineView {
    const char* bytes;
    size_t length;
};
LineView ViewLine(LineFile& file, ShortText& spare);

// True when the next byte is 0x1A or there is none. Also true while the status is set or the
// file is not open for reading (then setting 104 when the status was 0), so that every reading
// loop ends once a failure is pending.
inline bool AtEndOfFile(LineFile& file);

// Writes a text exactly, a single byte, or a number in plain decimal. Nothing while the
// status is set; 105 when the file is not open for writing.
void WriteText(LineFile& file, const ShortText& text);
void WriteText(LineFile& file, char c);
void WriteText(LineFile& file, int32_t number);

// WriteText of the text, then CR LF.
void WriteLine(LineFile& file, const ShortText& text);

// The byte offset in the file of the next byte to be read, or to be written.
inline uint64_t FilePosition(const LineFile& file) {
    return file.base + (file.state == FileState::Writing ? file.end : file.pos);
}

// Writes the rest of in, up to its end or its first 0x1A, to out exactly as it stands. For a
// file whose lines are all as WriteLine writes them (at most 255 bytes, none holding a CR or an
// LF), it gives what reading and writing line by line would give.
void CopyRest(LineFile& in, LineFile& out);

// Asks a file open for writing to keep what is written from byte offset on (not yet handed to
// the system) in memory until EndHold, its buffer growing as needed, so that ReplaceHeld finds
// it there. Only when bytes reach the system changes; the file's bytes do not.
inline void HoldFrom(LineFile& file, uint64_t offset) { file.holdFrom = offset; }
inline void EndHold(LineFile& file) { file.holdFrom = UINT64_MAX; }

// Replaces the bytes written from offset from up to to with count bytes, when all of them are
// still in memory, and answers true; false, changing nothing, when they are not.
bool ReplaceHeld(LineFile& file, uint64_t from, uint64_t to, const char* bytes, size_t count);

// Writes the bytes held from offset on to the file to, and takes them back from file: file then
// ends at offset. Nothing while the status is set; where writing them fails, file keeps them.
void MoveHeldTo(LineFile& file, uint64_t offset, LineFile& to);

// Room for count bytes at the end of a file open for writing, handing what it holds to the
// system if need be: the place to put them, which PutDone then counts as written. nullptr
// while the status is set or after a failure. For writing a line in its place, without a copy.
unsigned char* PutPlaceBeyondRoom(LineFile& file, size_t count);
// Mostly the room is there: answered here, without a call, which phase 1 feels (bench/README.md).
inline unsigned char* PutPlace(LineFile& file, size_t count) {
    if (file.io->code == 0 && file.state == FileState::Writing && file.room - file.end >= count)
        return file.out + file.end;
    return PutPlaceBeyondRoom(file, count);
}
inline void PutDone(LineFile& file, unsigned char* end) { file.end = size_t(end - file.out); }

// The bytes, written exactly (no line end added).
void WriteBytes(LineFile& file, const void* bytes, size_t count);

// Hands what was written so far to the system now. Nothing while the status is set; a failure
// sets it.
void FlushLineFile(LineFile& file);

// Stores what was written and releases the file, whatever the status; a failure of its own
// replaces the code. 103 when the file is not open.
void CloseLineFile(LineFile& file);

// Renames a closed file; never replaces an existing one. Performed whatever the status.
void RenameFile(IoStatus& io, const ShortText& oldName, const ShortText& newName);

// Ends a file that CreateReplacementForWriting made under temporary. While no failure is
// pending, it is stored on the disk (unless KORVEXA_NOSYNC is set and not empty), then renamed
// to target, replacing in one step the file there, and target's folder is stored; so a crash at
// any moment leaves target the old file or the whole new one. Otherwise, or where a step fails,
// the file is erased and target is untouched. The file is closed in either case.
void PutInPlace(LineFile& file, const ShortText& temporary, const ShortText& target);

// PutInPlace in its steps, for a set of files that take their names together (a document and
// the files it names): each is stored whole before any takes its name, so that a failure while
// one is made leaves every name as it was.
struct StoredReplacement {
    int fd = -1; // open, under the temporary name
    ShortText temporary, target;
};
// Ends the file as PutInPlace does, up to the rename: it is stored on the disk and closed as a
// line file, its descriptor now stored's. Where a failure is pending or a step fails, it is
// erased and closed instead, and the answer is false.
bool StoreReplacement(LineFile& file, const ShortText& temporary, const ShortText& target,
                      StoredReplacement& stored);
// Renames the stored files to their targets in their order, each replacing the file there in
// one step, until a failure is pending or a rename fails: those left are erased. Then closes
// them all and, where one took its name, stores the folder (the set is in one folder).
void PutStoredInPlace(IoStatus& io, StoredReplacement* set, size_t count);

// Deletes a closed file of the program's own, whatever its mode. Performed whatever the status.
void EraseFile(IoStatus& io, const ShortText& name);

// Decimal digits of a number, with a leading '-' when negative; returns their count. out must
// hold 11 bytes.
int FormatNumber(int32_t number, char* out);

// AtEndOfFile past the bytes in view: refills, or says why reading cannot go on.
bool AtEndOfFileAfterView(LineFile& file);

// Mostly the next byte is in view: answered here, without a call, which a conversion feels
// (bench/README.md).
inline bool AtEndOfFile(LineFile& file) {
    if (file.io->code == 0 && file.state == FileState::Reading && file.pos < file.mark)
        return false;
    return AtEndOfFileAfterView(file);
}
