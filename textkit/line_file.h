// Line-wise text files and the program-wide I/O status.
//
// Reading ends a line at CR LF or at a CR alone, keeps the first 255 bytes of a longer line and
// drops the rest of it, and ends the file at its last byte or at its first 0x1A byte. Writing
// ends every line with CR LF. A failing operation stores its code in the IoStatus the file
// reports to; while that status is non-zero ReadLine yields "" and writes do nothing, but
// opening, creating, closing, renaming and erasing are still performed.
#pragma once

#include "platform/dos_files.h"
#include "textkit/short_text.h"
#include "textkit/text_ops.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One failure code shared by every file and the console: 0 while no failure is pending.
struct IoStatus {
    uint16_t code = 0;
};

// The toolkit's own failure codes.
enum : uint16_t { kNotOpen = 103, kNotOpenForReading = 104, kNotOpenForWriting = 105 };

enum class FileState : uint8_t { Closed, Reading, Writing };

// A text file read or written line by line, through a buffer of its own: no system call per
// line. Starts closed; bound to the status it reports to for its whole life.
struct LineFile {
    static constexpr size_t kBufferSize = 64 * 1024;

    explicit LineFile(IoStatus& status) : io(&status) {}
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    IoStatus* io;
    FileState state = FileState::Closed;
    int fd = -1;
    bool drained = false; // reading: the system has no further bytes for us
    bool nearby = false;  // reading: just positioned, so the next read takes a small piece
    size_t skip = 0;      // reading: bytes of the next read before the place positioned at
    size_t pos = 0;       // reading: next unread byte in buffer
    size_t end = 0;       // reading: end of the bytes in buffer; writing: bytes held back
    size_t mark = 0;      // reading: first end mark in buffer from pos on, else end
    uint64_t base = 0;    // the file offset of buffer[0]
    uint64_t keepFrom = UINT64_MAX; // writing: what a full buffer keeps back, see KeepBackFrom
    uint64_t reserved = 0;          // writing: the file's blocks are reserved up to here
    ShortText name;
    unsigned char buffer[kBufferSize];
};

// Returns the status and sets it to 0.
uint16_t TakeIoStatus(IoStatus& io);

// True when a file of that name exists and can be opened for reading; a directory is no file.
// Takes the status afterwards, so it is 0 after every call and a failure pending on entry makes
// the answer false.
bool FileExists(IoStatus& io, const ShortText& name);

// Closes the file first when it is open, then opens the named file at its first byte. On
// failure the file stays closed and the status takes the code.
void OpenForReading(LineFile& file, const ShortText& name);

// As OpenForReading, but creates the file or empties an existing one, ready for writing.
void CreateForWriting(LineFile& file, const ShortText& name);

// As CreateForWriting, but fails (access denied) when a file of that name exists; what is
// written can be read back by ReplaceTail.
void CreateNewForWriting(LineFile& file, const ShortText& name);

// As OpenForReading, then reading goes on from byte offset of the file, which should be the
// start of a line.
void OpenForReadingAt(LineFile& file, const ShortText& name, uint64_t offset);

// Opens file for reading the bytes that out, open for writing, still holds back, from byte offset
// on (at least where they start, FilePosition(out) at most), without the system: they are what
// out's file will hold there.
void OpenHeldBack(LineFile& file, const LineFile& out, uint64_t offset);

// Asks a file open for writing to keep what is written from byte offset on in its buffer when
// the buffer fills, as long as that takes at most half of it: a block that may still be
// rewritten then stays where OpenHeldBack finds it. Only what is handed to the system and when
// changes; the file's bytes do not.
inline void KeepBackFrom(LineFile& file, uint64_t offset) { file.keepFrom = offset; }

// Drops what a file open for writing holds back from byte offset on (at least where the bytes
// held back start): writing goes on there.
void CutBack(LineFile& file, uint64_t offset);

// Drops all that a file open for writing holds, stored or held back: writing starts again at
// its first byte. Only while the status is 0; a failure sets it.
void EmptyLineFile(LineFile& file);

// Reading goes on from byte offset of a file open for reading. Nothing while the status is set.
void SeekLineFile(LineFile& file, uint64_t offset);

// The byte offset in the file of the next byte to be read, or to be written.
inline uint64_t FilePosition(const LineFile& file) {
    return file.base + (file.state == FileState::Writing ? file.end : file.pos + file.skip);
}

// The next line without its line end; "" while the status is set or at the end of the file.
ShortText ReadLine(LineFile& file);

// ReadLine into a text in its place, such as the current line: no copy of the line is made.
void ReadLineInto(LineFile& file, ShortText& line);

// ReadLineInto, then UpperTextInPlace, in one pass over the bytes of a line that is whole in the
// buffer: for the scene's lines, which are all looked at upper-cased.
void ReadUpperLineInto(LineFile& file, ShortText& line);

// Lines read as ReadUpperLineInto reads them, for a loop that reads many: the CRs ahead are found
// sixty-four bytes at a time, whatever lines they end, so that where a line ends is never waiting
// for where the one before it ended. While the loop reads, the read position is held here, not
// in the file: nothing else may use the file until EndUpperLines hands it back. A value, passed
// along by the loop, so that it stays in registers.
struct UpperLines {
    LineFile* file;
    const unsigned char* buffer; // the file's buffer
    size_t pos;                  // the read position
    size_t mark;                 // the file's first end mark from pos on, else the end of its bytes
    size_t block;                // the start of the 64 bytes whose CRs are in crs, a multiple of 64
    uint64_t crs;                // those CRs, from pos on and before mark
};

UpperLines StartUpperLines(LineFile& file);

// ReadUpperLineInto for a line that does not lie whole in the buffer.
UpperLines ReadUpperLineSlowly(UpperLines lines, ShortText& line);

// AtEndOfFile where the buffer holds no unread byte before an end mark, or a failure is pending.
UpperLines AtEndOfLinesSlowly(UpperLines lines, bool* end);

// The CRs of the 64 bytes of a buffer from block on, before mark.
inline uint64_t CrsOfBlock(const unsigned char* buffer, size_t block, size_t mark) {
    uint64_t bits = 0;
#if defined(__SSE2__)
    for (int i = 0; i < 4; i++) {
        const __m128i v =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + block + 16 * i));
        bits |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D)))))
                << (16 * i);
    }
#else
    for (int i = 0; i < 64; i++) bits |= uint64_t(buffer[block + i] == 0x0D) << i;
#endif
    if (mark < block + 64) bits &= mark > block ? (uint64_t(1) << (mark - block)) - 1 : 0;
    return bits;
}

// ReadUpperLineInto of the next line, which mostly lies whole in the buffer with its CR LF
// within 240 bytes: then its end is taken from the CRs found ahead, and its bytes are
// upper-cased and stored sixteen at a time (those stored past its end are no part of it).
inline UpperLines ReadUpperLine(UpperLines r, ShortText& line) {
    constexpr size_t kMost = 240;
    if (r.file->io->code != 0 || r.pos + kMost > LineFile::kBufferSize)
        return ReadUpperLineSlowly(r, line);
    while (r.crs == 0) {
        if (r.block + 64 >= r.pos + kMost || r.block + 64 >= r.mark)
            return ReadUpperLineSlowly(r, line);
        r.block += 64;
        r.crs = CrsOfBlock(r.buffer, r.block, r.mark);
    }
    const size_t cr = r.block + size_t(__builtin_ctzll(r.crs));
    const size_t len = cr - r.pos;
    // The byte after the CR must be here to tell whether it is an LF.
    if (len >= kMost || cr + 1 >= r.mark) return ReadUpperLineSlowly(r, line);
    for (size_t k = 0; k <= len; k += 16) {
        Bytes16 v;
        std::memcpy(&v, r.buffer + r.pos + k, 16);
        v = FoldBytes16(v, 'a', 'z');
        std::memcpy(line.data + k, &v, 16);
    }
    line.len = static_cast<unsigned char>(len);
    r.crs &= r.crs - 1;
    r.pos = cr + 1 + (r.buffer[cr + 1] == 0x0A);
    return r;
}

// AtEndOfFile for the lines' file.
inline bool AtEndOfLines(UpperLines& r) {
    if (r.file->io->code == 0 && r.pos < r.mark) return false;
    bool end;
    r = AtEndOfLinesSlowly(r, &end);
    return end;
}

// Hands the read position back to the file.
inline void EndUpperLines(const UpperLines& r) { r.file->pos = r.pos; }

// The bytes of a file open for reading that are in its buffer from the read position on, up to
// the first end mark, refilling the buffer first when all in it are read: for taking whole lines
// without a copy of each. 0 at the end of the file and while the status is set.
size_t BufferedBytes(LineFile& file, const unsigned char** bytes);

// The length of the line that starts bytes[0..count) when it is there whole as WriteLine
// writes it, at most 255 bytes then CR LF; -1 otherwise. Read by ReadLine, it would give
// exactly those bytes and end after the LF. The memory from bytes on holds room bytes, count
// of them or more: with room for the pieces, its CR is looked for sixteen bytes at a time
// without a call.
inline int WrittenLine(const unsigned char* bytes, size_t count, size_t room) {
    const size_t most = size_t(ShortText::kCapacity) + 1; // the CR of the longest line included
    const size_t n = count < most ? count : most;
    size_t len = n;
#if defined(__SSE2__)
    if (room >= most + 16) {
        for (size_t i = 0; i < n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            unsigned crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D))));
            if (n - i < 16) crs &= (1u << (n - i)) - 1;
            if (crs) {
                len = i + size_t(__builtin_ctz(crs));
                break;
            }
        }
    } else
#endif
    {
        const void* cr = std::memchr(bytes, 0x0D, n);
        if (cr) len = size_t(static_cast<const unsigned char*>(cr) - bytes);
    }
    if (len == n || len + 1 == count || bytes[len + 1] != 0x0A) return -1;
    return int(len);
}

// Moves the read position past the first count of the bytes BufferedBytes answered.
inline void SkipBuffered(LineFile& file, size_t count) { file.pos += count; }

// AtEndOfFile where the buffer holds no unread byte before an end mark.
bool AtEndOfBuffer(LineFile& file);

// True when the next byte is 0x1A or there is none. Also true while the status is set or the
// file is not open for reading (then setting 104 when the status was 0), so that every reading
// loop ends once a failure is pending. Mostly an unread byte before the first end mark is in
// the buffer: that is answered without a call.
inline bool AtEndOfFile(LineFile& file) {
    if (file.io->code == 0 && file.state == FileState::Reading && file.pos < file.mark)
        return false;
    return AtEndOfBuffer(file);
}

// Writes a text exactly, a single byte, or a number in plain decimal. Nothing while the
// status is set; 105 when the file is not open for writing.
void WriteText(LineFile& file, const ShortText& text);
void WriteText(LineFile& file, char c);
void WriteText(LineFile& file, int32_t number);

// Writes count bytes exactly, as WriteText does a text.
void WriteBlock(LineFile& file, const unsigned char* bytes, size_t count);

// WriteText of the text, then CR LF.
void WriteLine(LineFile& file, const ShortText& text);

// Room at the end of the buffer of a file open for writing for one more line to be put together
// in place: 255 bytes, its end, and sixteen bytes past them for copying in pieces. The bytes
// held are handed to the system first when fewer are left. Null, with nothing written, while the
// status is set or when that fails (then it is set); 105 when the file is not open for writing.
char* LineRoomAfterFlush(LineFile& file); // when the room is short, or the file cannot be written
inline char* LineRoom(LineFile& file) {
    constexpr size_t kRoom = size_t(ShortText::kCapacity) + 2 + 16;
    if (file.io->code != 0 || file.state != FileState::Writing ||
        LineFile::kBufferSize - file.end < kRoom)
        return LineRoomAfterFlush(file);
    return reinterpret_cast<char*>(file.buffer + file.end);
}

// Ends the line of count bytes, at most 255, put together at LineRoom: WriteLine of it.
inline void EndLineInRoom(LineFile& file, size_t count) {
    unsigned char* const at = file.buffer + file.end;
    at[count] = 0x0D;
    at[count + 1] = 0x0A;
    file.end += count + 2;
}

// Hands what was written so far to the system now, so that it is stored even if the program
// stops. Nothing while the status is set; a failure sets it.
void FlushLineFile(LineFile& file);

// Stores what was written and releases the file, whatever the status; a failure of its own
// replaces the code. 103 when the file is not open.
void CloseLineFile(LineFile& file);

// Makes the bytes of a file open for writing, from offset at on, a copy of all that was written
// to source (made by CreateNewForWriting, still open), and goes on writing at the new end. Only
// while the status is 0; a failure sets it. Answers false only when a failure left the file
// partly replaced, so that source is still needed to repair it; the file is as it was after any
// other failure.
bool ReplaceTail(LineFile& file, uint64_t at, LineFile& source);

// The stamp of the named file; a failure sets the status. Performed whatever the status.
void StampFile(IoStatus& io, const ShortText& name, dos::FileStamp* stamp);

// Renames a closed file; never replaces an existing one. Performed whatever the status.
void RenameFile(IoStatus& io, const ShortText& oldName, const ShortText& newName);

// Deletes a closed file. Performed whatever the status.
void EraseFile(IoStatus& io, const ShortText& name);

// Decimal digits of a number, with a leading '-' when negative; returns their count. out must
// hold 11 bytes.
int FormatNumber(int32_t number, char* out);
