// The file services as each host realises them (dos_files_posix.cpp, dos_files_win32.cpp),
// without the fault seam: dos_files.cpp passes each of them through the seam once, for every
// host alike. Each is its namesake of dos_files.h; nothing else calls them.
#pragma once

#include "platform/dos_files.h"

namespace dos::host {

uint16_t OpenFile(Name name, int* fd);
uint16_t CreateFile(Name name, int* fd);
uint16_t CreateNewFile(Name name, int model, const char* start, size_t startLength, int* fd);
uint16_t CreateReplacement(Name temporary, Name target, bool runsOwn, int* fd);
uint16_t ReadFile(int fd, void* buffer, size_t size, size_t* got);
uint16_t WriteFile(int fd, const void* buffer, size_t size);
uint16_t CloseFile(int fd);
uint16_t RenameFile(Name oldName, Name newName);
uint16_t ReplaceFile(int fd, Name oldName, Name newName);
uint16_t DiscardReplacement(int fd, Name name);
uint16_t SyncFile(int fd);
uint16_t SyncFolder(Name name);
uint16_t LinkFile(Name existing, Name newName, const char* stand, size_t standLength);
uint16_t EraseFile(Name name);

} // namespace dos::host
