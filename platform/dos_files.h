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

} // namespace dos
