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
// device) is access denied.
uint16_t OpenFile(Name name, int* fd);

// Empties the file the name matches, or creates it under the name as given. Anything but a
// regular file (a symbolic link, a directory, a FIFO, a device), or a file without its owner's
// write bit (read-only), is access denied, also for root; a link is never followed.
uint16_t CreateFile(Name name, int* fd);

// Creates a file under a name that no entry matches, failing when one does or appears
// meanwhile; it gets the permission bits of the open file model, and its group where the
// system lets it.
uint16_t CreateNewFile(Name name, int model, int* fd);

// Creates the file that is to replace target once it is complete (ReplaceFile), under the name
// temporary, which no user would choose: made new (O_EXCL), so that no link put under either
// name at any moment can make the writing land on another file. A target that exists must be
// one CreateFile would empty (else access denied, as there); the new file then gets its
// permission bits and its group, else those a new file gets. A file under the temporary name
// is one that a run ended without its clean-up left (runs of one world take turns): it is
// erased first. Counted as a creation of target.
uint16_t CreateReplacement(Name temporary, Name target, int* fd);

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

// Renames, replacing in one step whatever file the new name matches (without regard to case):
// at every moment the new name holds the old file or the new one. For a file CreateReplacement
// made.
uint16_t ReplaceFile(Name oldName, Name newName);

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
