// The DOS file services the converter was designed on, realised on a POSIX file system.
//
// A name is a span of bytes as the program forms it (upper case). Both '\' and '/' separate
// directories, and each component is matched against the directory's entries without regard to
// ASCII letter case: an exact match wins, otherwise the first case-insensitive match in byte
// order (FindClash tells where that takes a choice). Names are used whole, never cut.
//
// Every procedure answers 0 on success or a DOS-style failure code, and leaves the system's
// reason for a failure in errno (also where the service itself refused: EEXIST for a name taken,
// ELOOP for a symbolic link, EISDIR for a directory, EINVAL for anything else that is no regular
// file, EACCES for a read-only file); none of them keeps state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

// A name as the program forms it: bytes, not a C string (a NUL in a name is refused).
struct Name {
    const char* bytes;
    size_t length;
};

// A resolved name has the length of the name it came from (components only change case).
constexpr size_t kPathSize = 256;

enum : uint16_t {
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kOutOfMemory = 8,
    kNotSameDevice = 17,
    kGeneralFailure = 31, // any other failure of the system
    kDiskFull = 101,
    kInterrupted = 130, // an interrupt came (interrupts.h); no code of DOS's
};

// Opens an existing file for reading. Anything but a regular file (a directory, a FIFO, a
// device) is access denied. The run holds the file while it is open (LeftBehind).
uint16_t OpenFile(Name name, int* fd);

// Empties the file the name matches, or creates it under the name as given. Anything but a
// regular file (a symbolic link, a directory, a FIFO, a device), or a file without its owner's
// write bit (read-only), is access denied, also for root; a link is never followed.
uint16_t CreateFile(Name name, int* fd);

// Creates a file under a name that no entry matches, failing when one does or appears
// meanwhile; it gets the permission bits of the open file model, and its group where the
// system lets it. It holds the start bytes, and the name shows it only with them where the
// system can make a file without a name first (Linux's O_TMPFILE); elsewhere they are written
// at once. The run holds the file while it is open (LeftBehind).
uint16_t CreateNewFile(Name name, int model, const char* start, size_t startLength, int* fd);

// Creates the file that is to replace target once it is complete (ReplaceFile), under the name
// temporary, which no user would choose: made new (O_EXCL), so that no link put under either
// name at any moment can make the writing land on another file. A target that exists must be
// one CreateFile would empty (else access denied, as there); the new file then gets its
// permission bits and its group, else those a new file gets. The file is the run's own while it
// is open: no other run erases it or takes its name (on POSIX a lock held on it, on Windows an
// opening that others may not delete). A file under the temporary name that no run holds is one
// a stopped run left: it is erased first; one that a run holds is access denied with EBUSY.
// With runsOwn, target is a file the run made itself: a mode without write permission (from the
// umask) does not refuse it. Counted as a creation of target.
uint16_t CreateReplacement(Name temporary, Name target, bool runsOwn, int* fd);

// Reads up to size bytes; *got is 0 at the end of the file. Once an interrupt came, it fails
// with kInterrupted.
uint16_t ReadFile(int fd, void* buffer, size_t size, size_t* got);

// Writes all size bytes; a disk that takes fewer (full disk, file-size limit) is kDiskFull.
uint16_t WriteFile(int fd, const void* buffer, size_t size);

// Releases the file; the descriptor is gone even when a failure is reported.
uint16_t CloseFile(int fd);

// Renames without ever replacing: fails with access denied when any entry matches the new
// name without regard to case, and with kNotSameDevice across file systems.
uint16_t RenameFile(Name oldName, Name newName);

// Renames the open file fd, which CreateReplacement made under oldName, to newName, replacing
// in one step whatever file the new name matches (without regard to case): at every moment the
// new name holds the old file or the new one. The file stays open.
uint16_t ReplaceFile(int fd, Name oldName, Name newName);

// Erases the open file fd, which CreateReplacement made under name, while it is still the
// run's own. The file stays open.
uint16_t DiscardReplacement(int fd, Name name);

// Has the system store the open file's bytes and size on the disk, not only in its memory
// (fsync, FlushFileBuffers), so that a crash of the system cannot take them back.
uint16_t SyncFile(int fd);

// Has the system store the folder that holds the named entry, so that a rename in it lasts
// through a crash (fsync of the folder on POSIX). A folder the user may not read, and hosts
// without the means (Windows, WebAssembly's memory), are left to the system: 0.
uint16_t SyncFolder(Name name);

// Gives the file under existing one more name, newName, never replacing: fails as RenameFile
// does when any entry matches newName, and with kNotSameDevice across file systems. Where the
// file system has no hard links (WebAssembly's memory, FAT), newName is made a new file that
// holds the stand bytes instead.
uint16_t LinkFile(Name existing, Name newName, const char* stand, size_t standLength);

// Deletes a file. The program erases only files it made (the work file, a world it was
// writing), whatever their mode: the folder's permission governs, as the system's own unlink
// has it (on Windows a read-only attribute is cleared first). A directory is access denied.
uint16_t EraseFile(Name name);

// Asks the file system to give an open file its blocks from offset on, count bytes' worth, ahead
// of writing there, without changing the file's size or bytes. Only a hint: ext4 then stores
// each page without reserving its block alone, which a world of a few MB on disk feels
// (bench/README.md).
void ReserveBlocks(int fd, uint64_t offset, uint64_t count);

// Gives back the blocks ReserveBlocks gave past the file's end. Only a hint too.
void ReleaseBlocks(int fd);

// Whether the world's name matches the very file (a hard link, or a name it links to aside) that
// the other name matches; a link under the world's name is not followed.
bool SameFile(Name world, Name other);

// Whether the file under work is one a stopped run of this program left: no run has it open
// (every file the program opens for reading, and every file it makes, is held so), and it is
// one more name of world's file or begins with the mark's bytes. Only looks.
bool LeftBehind(Name work, Name world, const char* mark, size_t markLength);

// Whether the name matches a folder (links followed).
bool IsFolder(Name name);

// A choice the name does not make: a component that no entry spells as the name does, and that
// two or more entries match without regard to case. one and other are the name's path up to
// that component, spelled as the first two of those entries in byte order.
struct Clash {
    std::string one, other;
    bool folder = false; // the component is a directory part of the name
    int name = 0;        // which of the names FindClash was given
};

// Whether resolving any of the names, which lie in one folder, meets such a choice (the first
// met, in the order given), where the other services take the first in byte order. The folder's
// entries are read once for all of them, and only for names not spelled so on disk.
constexpr int kMostClashNames = 4;
bool FindClash(const Name* names, int count, Clash* clash);

// The name as the system sees it now, for messages: with the host's folder separator ('/' on
// POSIX, '\' on Windows), and each component that matches an entry spelled as that entry.
std::string SpellingOf(Name name);

// The DOS code of a system's reason (an errno value), and the reason a failure of a code
// typically leaves: one table for every host and the fault seam. A reason the table does not
// name is kGeneralFailure, so that no failure of the system reads as one of the program's own
// codes (line_file.h).
uint16_t CodeOfErrno(int error);
int ErrnoOfCode(uint16_t code);

// The system's reason for a failure, from the errno a service left: short, in lower case.
std::string ReasonText(int error);

} // namespace dos
