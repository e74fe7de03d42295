// The DOS file services the converter was designed on, realised on a POSIX file system.
//
// Names are byte texts as the program forms them (upper case). Both '\' and '/' separate
// directories, and each component is matched against the directory's entries without regard to
// ASCII letter case: an exact match wins, otherwise the first case-insensitive match in byte
// order. Names are used whole, never cut.
//
// Every procedure answers 0 on success or a DOS-style failure code; they never touch the
// program's I/O status themselves (the line-file toolkit records the codes).
#pragma once

#include "textkit/short_text.h"

#include <cstddef>
#include <cstdint>

namespace dos {

// A resolved name has the length of the name it came from (components only change case).
constexpr size_t kPathSize = ShortText::kCapacity + 1;

enum : uint16_t {
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kNotSameDevice = 17,
    kDiskFull = 101,
};

// Opens an existing file for reading. Anything but a regular file (a directory, a FIFO, a
// device) is access denied.
uint16_t OpenFile(const ShortText& name, int* fd);

// Empties the file the name matches, or creates it under the name as given. Anything but a
// regular file (a directory, a FIFO, a device), or a file without its owner's write bit
// (read-only), is access denied, also for root.
uint16_t CreateFile(const ShortText& name, int* fd);

// Reads up to size bytes; *got is 0 at the end of the file.
uint16_t ReadFile(int fd, void* buffer, size_t size, size_t* got);

// Writes all size bytes; a disk that takes fewer (full disk, file-size limit) is kDiskFull.
uint16_t WriteFile(int fd, const void* buffer, size_t size);

// Releases the file; the descriptor is gone even when a failure is reported.
uint16_t CloseFile(int fd);

// Renames without ever replacing: fails with access denied when any entry matches the new
// name without regard to case, and with kNotSameDevice across file systems.
uint16_t RenameFile(const ShortText& oldName, const ShortText& newName);

// Deletes a file. A directory or a read-only file is access denied.
uint16_t EraseFile(const ShortText& name);

// Creates a file that must be new, open for writing and reading: access denied when any entry
// matches the name without regard to case, so that a file left by someone else is never emptied.
uint16_t CreateNewFile(const ShortText& name, int* fd);

// Moves the read position of an open file to a byte offset from its start. An operation of the
// read kind for the fault seam.
uint16_t SeekFile(int fd, uint64_t offset);

// Asks the file system to give an open file its blocks from offset on, count bytes' worth, ahead
// of writing there, without changing the file's size or bytes. Only a hint: a file system that
// cannot, or a disk too full for it, leaves the blocks to be found as the bytes are written.
// ext4 then stores each page without reserving its block alone, a third faster.
void ReserveBlocks(int fd, uint64_t offset, uint64_t count);

// Gives back the blocks ReserveBlocks gave past the file's end. Only a hint too.
void ReleaseBlocks(int fd);

// Cuts an open file to no bytes and positions it at its start. An operation of the write kind
// for the fault seam.
uint16_t EmptyFile(int fd);

// Makes the bytes of the file fd (open for writing) from offset at (at most its size) on a copy
// of the whole file from (open for reading), cutting or growing fd to end there, and positions
// fd at that new end, *end. The part that grows the file is written first, so that a full disk
// or a size limit fails before any byte of fd is overwritten and leaves fd as it was; *changed
// tells whether a failure came later and left fd partly replaced. One operation of the write
// kind for the fault seam.
uint16_t ReplaceFileTail(int fd, uint64_t at, int from, uint64_t* end, bool* changed);

// As ReplaceFileTail, with the length bytes at bytes in place of the whole file from.
uint16_t ReplaceFileTailWith(int fd, uint64_t at, const void* bytes, size_t length, uint64_t* end,
                             bool* changed);

// What tells one state of a file from another short of its bytes: the file itself (device and
// inode), its size, and its last modification and change times in nanoseconds.
struct FileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0, changed = 0;
};
bool operator==(const FileStamp& a, const FileStamp& b);

// The stamp of the file the name matches. A directory is access denied. An operation of the
// open kind for the fault seam.
uint16_t StampOfFile(const ShortText& name, FileStamp* stamp);

// The path of the file system, kPathSize bytes at most with its NUL, that the name matches:
// its directories must exist, and *exists tells whether the file does. Not an operation for
// the fault seam: for watching the file, not for using it.
uint16_t PathOfName(const ShortText& name, char* path, bool* exists);

// The system's clock, in nanoseconds since 1970: the clock that file times are taken from.
int64_t ClockNow();

// Whether a file whose stamp was taken at the clock's time now had its last change long enough
// before that any later change must show in its stamp, even on a file system that keeps file
// times to two seconds: only then may what was read of it stand for it while its stamp stays.
bool StampSettled(const FileStamp& stamp, int64_t now);

} // namespace dos
