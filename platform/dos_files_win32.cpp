#include "platform/dos_files_host.h"

#include "platform/interrupts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>
#undef CreateFile  // the service of that name below, not the system's macro
#undef ReplaceFile // likewise

// Windows matches names without regard to case and takes '\' and '/' itself: a name goes to the
// system as it is, in UTF-16. Files are opened as handles and used through C runtime
// descriptors in binary mode, so that no CR LF is ever translated.
namespace dos {
namespace {

// A failure of the system: its reason goes into errno as the POSIX hosts leave it, so that the
// codes, and the run's console, are the same on every host.
int ErrnoOfSystem(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY: return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_DIRECTORY: return EISDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

uint16_t Refused(uint16_t code, int error) {
    errno = error;
    return code;
}

// The code of the failure the last call of the system left.
uint16_t SystemFailure() {
    const DWORD error = GetLastError();
    const int reason = ErrnoOfSystem(error);
    // A directory part that is missing is a path not found, as on the POSIX hosts.
    return Refused(error == ERROR_PATH_NOT_FOUND ? uint16_t(kPathNotFound) : CodeOfErrno(reason),
                   reason);
}

// The name in UTF-16; false for a name no file can have.
bool Wide(Name name, std::wstring* wide) {
    if (name.length == 0 || name.length >= kPathSize) return false;
    if (std::memchr(name.bytes, '\0', name.length)) return false;
    const int n = MultiByteToWideChar(CP_UTF8, 0, name.bytes, int(name.length), nullptr, 0);
    if (n <= 0) return false;
    wide->assign(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.bytes, int(name.length), &(*wide)[0], n);
    return true;
}

uint16_t NoSuchName(Name name) {
    return name.length >= kPathSize ? Refused(kPathNotFound, ENAMETOOLONG)
                                    : Refused(kFileNotFound, ENOENT);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Why an entry under a name is no regular file to write or read, or 0 when it is one.
int NotRegular(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return ELOOP;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EINVAL;
    return 0;
}

// Hands an open handle over as a C runtime descriptor in binary mode; a device (CON, NUL, a
// pipe) is refused.
uint16_t Descriptor(HANDLE h, int flags, int* fd) {
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return Refused(kAccessDenied, EINVAL);
    }
    const int f = _open_osfhandle(intptr_t(h), flags | _O_BINARY);
    if (f < 0) {
        CloseHandle(h);
        return Refused(kTooManyOpenFiles, EMFILE);
    }
    *fd = f;
    return 0;
}

// The file open at h, as its volume and its index within it: what tells one file from another.
bool IdentityOfHandle(HANDLE h, uint64_t* volume, uint64_t* index) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    *volume = info.dwVolumeSerialNumber;
    *index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// Opens the entry itself (a link is not followed), for looking at it only.
HANDLE OpenToLook(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

} // namespace

uint16_t host::OpenFile(Name name, int* fd) {
    std::wstring path;
    if (!Wide(name, &path)) return NoSuchName(name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return SystemFailure();
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return Refused(kAccessDenied, NotRegular(attributes & ~FILE_ATTRIBUTE_REPARSE_POINT));
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return SystemFailure();
    return Descriptor(h, _O_RDONLY, fd);
}

uint16_t host::CreateFile(Name name, int* fd) {
    std::wstring path;
    if (!Wide(name, &path)) return NoSuchName(name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (const int why = NotRegular(attributes)) return Refused(kAccessDenied, why);
        if (attributes & FILE_ATTRIBUTE_READONLY) return Refused(kAccessDenied, EACCES);
    }
    // Shared for deleting: a splice renames the world while it is still open.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return SystemFailure();
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) == FILE_TYPE_DISK &&
        (!GetFileInformationByHandle(h, &info) || NotRegular(info.dwFileAttributes) ||
         !SetEndOfFile(h))) {
        CloseHandle(h);
        return Refused(kAccessDenied, EINVAL);
    }
    return Descriptor(h, _O_WRONLY, fd);
}

uint16_t host::CreateNewFile(Name name, int model, const char* start, size_t startLength, int* fd) {
    std::wstring path;
    if (!Wide(name, &path)) return NoSuchName(name);
    // CREATE_NEW: the file is made here or the opening fails; nothing under the name is used.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return SystemFailure();
    DWORD n = 0;
    if (!::WriteFile(h, start, DWORD(startLength), &n, nullptr) || n != startLength) {
        const uint16_t code = SystemFailure();
        CloseHandle(h);
        DeleteFileW(path.c_str());
        return code;
    }
    // Read-only is the only permission a file keeps here; a world being written has none.
    (void)model;
    return Descriptor(h, _O_WRONLY, fd);
}

uint16_t host::CreateReplacement(Name temporary, Name target, bool runsOwn, int* fd) {
    std::wstring path, scratch;
    if (!Wide(target, &path)) return NoSuchName(target);
    if (!Wide(temporary, &scratch)) return NoSuchName(temporary);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (const int why = NotRegular(attributes)) return Refused(kAccessDenied, why);
        if ((attributes & FILE_ATTRIBUTE_READONLY) && !runsOwn)
            return Refused(kAccessDenied, EACCES);
    }
    // A file there that no run has open is one a stopped run left. A run's own is open without
    // leave to delete it, so that the erase fails while the run lives.
    const DWORD left = GetFileAttributesW(scratch.c_str());
    if (left != INVALID_FILE_ATTRIBUTES && !(left & FILE_ATTRIBUTE_DIRECTORY)) {
        if (left & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(scratch.c_str(), left & ~DWORD(FILE_ATTRIBUTE_READONLY));
        if (!DeleteFileW(scratch.c_str()) && GetLastError() == ERROR_SHARING_VIOLATION)
            return Refused(kAccessDenied, EBUSY);
    }
    // CREATE_NEW: the file is made here or the opening fails; nothing under the name is used.
    // DELETE: it is renamed and erased through this handle, which no one else may do meanwhile.
    const HANDLE h =
        CreateFileW(scratch.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return SystemFailure();
    return Descriptor(h, _O_WRONLY, fd);
}

uint16_t host::ReadFile(int fd, void* buffer, size_t size, size_t* got) {
    if (InterruptSignal()) return Refused(kInterrupted, EINTR);
    const DWORD asked = size > 0x40000000 ? 0x40000000 : DWORD(size);
    DWORD n = 0;
    if (!::ReadFile(HANDLE(_get_osfhandle(fd)), buffer, asked, &n, nullptr)) return SystemFailure();
    *got = n;
    return 0;
}

uint16_t host::WriteFile(int fd, const void* buffer, size_t size) {
    const char* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        const DWORD asked = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD n = 0;
        if (!::WriteFile(HANDLE(_get_osfhandle(fd)), bytes, asked, &n, nullptr))
            return SystemFailure();
        if (n == 0) return Refused(kDiskFull, ENOSPC);
        bytes += n;
        size -= n;
    }
    return 0;
}

uint16_t host::CloseFile(int fd) { return _close(fd) != 0 ? Refused(kDiskFull, ENOSPC) : 0; }

uint16_t host::RenameFile(Name oldName, Name newName) {
    std::wstring from, to;
    if (!Wide(oldName, &from)) return NoSuchName(oldName);
    if (!Wide(newName, &to)) return NoSuchName(newName);
    // Without MOVEFILE_REPLACE_EXISTING the system itself refuses to replace, and without
    // MOVEFILE_COPY_ALLOWED it refuses another volume.
    if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return SystemFailure();
    return 0;
}

uint16_t host::ReplaceFile(int fd, Name oldName, Name newName) {
    std::wstring to;
    if (!Wide(newName, &to)) return NoSuchName(newName);
    (void)oldName;
    // Renamed through its handle: no other handle may delete the file, so no name is asked for.
    const DWORD full = GetFullPathNameW(to.c_str(), 0, nullptr, nullptr);
    if (full == 0) return SystemFailure();
    std::wstring path(full, L'\0');
    const DWORD length = GetFullPathNameW(to.c_str(), full, &path[0], nullptr);
    if (length == 0 || length >= full) return SystemFailure();
    const size_t size = sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t);
    std::wstring room(size / sizeof(wchar_t) + 1, L'\0'); // aligned for the structure
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(&room[0]);
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(length * sizeof(wchar_t));
    std::memcpy(info->FileName, path.data(), length * sizeof(wchar_t));
    if (!SetFileInformationByHandle(HANDLE(_get_osfhandle(fd)), FileRenameInfo, info, DWORD(size)))
        return SystemFailure();
    return 0;
}

uint16_t host::DiscardReplacement(int fd, Name) {
    FILE_DISPOSITION_INFO info = {TRUE}; // gone once the handle is closed
    if (!SetFileInformationByHandle(HANDLE(_get_osfhandle(fd)), FileDispositionInfo, &info,
                                    sizeof info))
        return SystemFailure();
    return 0;
}

uint16_t host::SyncFile(int fd) {
    return FlushFileBuffers(HANDLE(_get_osfhandle(fd))) ? 0 : SystemFailure();
}

// NTFS journals a rename with its folder; a folder is not opened to be stored.
uint16_t host::SyncFolder(Name) { return 0; }

uint16_t host::LinkFile(Name existing, Name newName, const char* stand, size_t standLength) {
    std::wstring from, to;
    if (!Wide(existing, &from)) return NoSuchName(existing);
    if (!Wide(newName, &to)) return NoSuchName(newName);
    // Fails when the name is taken: it never replaces.
    if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return 0;
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED) return SystemFailure();
    // FAT has no hard links: a new file that holds the stand bytes.
    const HANDLE h = CreateFileW(to.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return SystemFailure();
    DWORD n = 0;
    const bool written = ::WriteFile(h, stand, DWORD(standLength), &n, nullptr) && n == standLength;
    const uint16_t code = written ? 0 : SystemFailure();
    CloseHandle(h);
    if (code != 0) DeleteFileW(to.c_str());
    return code;
}

uint16_t host::EraseFile(Name name) {
    std::wstring path;
    if (!Wide(name, &path)) return NoSuchName(name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return SystemFailure();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Refused(kAccessDenied, EISDIR);
    // The program's own file: a read-only attribute it got from its model does not keep it.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    if (!DeleteFileW(path.c_str())) {
        const uint16_t code = SystemFailure();
        if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes);
        return code;
    }
    return 0;
}

void ReserveBlocks(int, uint64_t, uint64_t) {}

void ReleaseBlocks(int) {}

bool SameFile(Name world, Name other) {
    std::wstring a, b;
    if (!Wide(world, &a) || !Wide(other, &b)) return false;
    const HANDLE h = OpenToLook(a);
    if (h == INVALID_HANDLE_VALUE) return false;
    const HANDLE g = CreateFileW(b.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    uint64_t volume[2], index[2];
    const bool same = g != INVALID_HANDLE_VALUE && IdentityOfHandle(h, &volume[0], &index[0]) &&
                      IdentityOfHandle(g, &volume[1], &index[1]) && volume[0] == volume[1] &&
                      index[0] == index[1];
    CloseHandle(h);
    if (g != INVALID_HANDLE_VALUE) CloseHandle(g);
    return same;
}

bool LeftBehind(Name work, Name world, const char* mark, size_t markLength) {
    std::wstring path;
    if (!Wide(work, &path)) return false;
    const bool linked = SameFile(world, work);
    // Opened without sharing: that fails while any run has the file open.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char start[256];
    DWORD n = 0;
    const bool left = NotRegular(GetFileAttributesW(path.c_str())) == 0 &&
                      (linked || (markLength <= sizeof start &&
                                  ::ReadFile(h, start, DWORD(markLength), &n, nullptr) &&
                                  n == markLength && std::memcmp(start, mark, markLength) == 0));
    CloseHandle(h);
    return left;
}

bool IsFolder(Name name) {
    std::wstring path;
    if (!Wide(name, &path)) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The system matches the names itself, one entry for a name: a folder where letter case
// matters holds the spelling given or no match.
bool FindClash(const Name*, int, Clash* clash) {
    *clash = Clash();
    return false;
}

std::string SpellingOf(Name name) {
    std::wstring path;
    if (!Wide(name, &path)) return std::string(name.bytes, name.length);
    // Each component that matches an entry, spelled as the entry: the name as it is on disk.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring component = path.substr(start, end - start);
        if (!component.empty() && component != L"." && component != L".." &&
            component.back() != L':') {
            WIN32_FIND_DATAW found;
            const HANDLE h = FindFirstFileW(path.substr(0, end).c_str(), &found);
            if (h != INVALID_HANDLE_VALUE) {
                FindClose(h);
                if (std::wcslen(found.cFileName) == component.size())
                    path.replace(start, component.size(), found.cFileName);
            }
        }
        if (end < path.size()) path[end] = L'\\';
        start = end + 1;
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string spelling(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, path.data(), int(path.size()), &spelling[0], n, nullptr,
                            nullptr);
    return spelling;
}

} // namespace dos
