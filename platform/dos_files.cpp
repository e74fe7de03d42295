/*
 * Puts one layer between the program and the host's file services. A service first asks
 * InjectedFault about its operation and name; a non-zero answer is returned as the failure, and
 * otherwise the arguments go on unchanged to the namesake in dos::host. CloseFile alone calls the
 * host in either case. Failures travel as a DOS code in the return value with the finer reason in
 * errno, so errno must be read before another call can overwrite it. CodeOfErrno and ErrnoOfCode
 * search one table in opposite directions, and ReasonText words the errno for messages.
 */
#include "platform/dos_files.h"

#include "platform/dos_files_host.h"
#include "platform/fault_seam.h"

#include <cerrno>
#include <cstring>

// What every host shares: the fault seam in front of each file service, the DOS codes of the
// system's reasons, and the reasons' texts.
namespace dos {

namespace {

// Given to the seam by the services that know only a descriptor.
constexpr Name kNoName = {nullptr, 0};

// The system's reasons and their DOS codes. The first row of a code is the reason a failure of
// that code typically leaves, which the fault seam gives its injected failures.
struct ErrnoCode {
    int error;
    uint16_t code;
};
// A new row for a code already listed belongs after that code's first row, or ErrnoOfCode changes
// its answer.
const ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound},  {ENOTDIR, kPathNotFound},    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},   {EMFILE, kTooManyOpenFiles}, {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},  {EPERM, kAccessDenied},      {EISDIR, kAccessDenied},
    {EBUSY, kAccessDenied},   {EEXIST, kAccessDenied},     {EROFS, kAccessDenied},
    {ETXTBSY, kAccessDenied}, {ENOMEM, kOutOfMemory},      {EXDEV, kNotSameDevice},
    {EIO, kGeneralFailure},   {ENOSPC, kDiskFull},         {EFBIG, kDiskFull},
#ifdef EDQUOT
    {EDQUOT, kDiskFull},
#endif
    {EINTR, kInterrupted},
};

} // namespace

uint16_t OpenFile(Name name, int* fd) {
    if (uint16_t fault = InjectedFault(FileOp::Open, name)) return fault;
    return host::OpenFile(name, fd);
}

uint16_t CreateFile(Name name, int* fd) {
    if (uint16_t fault = InjectedFault(FileOp::Create, name)) return fault;
    return host::CreateFile(name, fd);
}

uint16_t CreateNewFile(Name name, int model, const char* start, size_t startLength, int* fd) {
    if (uint16_t fault = InjectedFault(FileOp::Create, name)) return fault;
    return host::CreateNewFile(name, model, start, startLength, fd);
}

uint16_t CreateReplacement(Name temporary, Name target, bool runsOwn, int* fd) {
    // The seam is asked about target, not temporary, and before the host has made or erased
    // anything under either name.
    if (uint16_t fault = InjectedFault(FileOp::Create, target)) return fault;
    return host::CreateReplacement(temporary, target, runsOwn, fd);
}

uint16_t ReadFile(int fd, void* buffer, size_t size, size_t* got) {
    *got = 0;
    // *got is already 0 here, so a failed read leaves a defined count: the host sets it only on
    // success.
    if (uint16_t fault = InjectedFault(FileOp::Read, kNoName)) return fault;
    return host::ReadFile(fd, buffer, size, got);
}

uint16_t WriteFile(int fd, const void* buffer, size_t size) {
    if (uint16_t fault = InjectedFault(FileOp::Write, kNoName)) return fault;
    return host::WriteFile(fd, buffer, size);
}

uint16_t CloseFile(int fd) {
    const uint16_t fault = InjectedFault(FileOp::Close, kNoName);
    // Kept because the host's close may overwrite errno, and an injected code must go out with its
    // own reason.
    const int reason = errno;
    const uint16_t code = host::CloseFile(fd); // the descriptor goes, a fault or not
    if (fault == 0) return code;
    errno = reason;
    return fault;
}

uint16_t RenameFile(Name oldName, Name newName) {
    if (uint16_t fault = InjectedFault(FileOp::Rename, oldName)) return fault;
    return host::RenameFile(oldName, newName);
}

uint16_t ReplaceFile(int fd, Name oldName, Name newName) {
    if (uint16_t fault = InjectedFault(FileOp::Replace, oldName)) return fault;
    return host::ReplaceFile(fd, oldName, newName);
}

uint16_t DiscardReplacement(int fd, Name name) {
    if (uint16_t fault = InjectedFault(FileOp::Erase, name)) return fault;
    return host::DiscardReplacement(fd, name);
}

uint16_t SyncFile(int fd) {
    if (uint16_t fault = InjectedFault(FileOp::Sync, kNoName)) return fault;
    return host::SyncFile(fd);
}

uint16_t SyncFolder(Name name) {
    if (uint16_t fault = InjectedFault(FileOp::SyncFolder, name)) return fault;
    return host::SyncFolder(name);
}

uint16_t LinkFile(Name existing, Name newName, const char* stand, size_t standLength) {
    // Asked about the name to be made, where RenameFile and ReplaceFile ask about the old one.
    if (uint16_t fault = InjectedFault(FileOp::Link, newName)) return fault;
    return host::LinkFile(existing, newName, stand, standLength);
}

uint16_t EraseFile(Name name) {
    if (uint16_t fault = InjectedFault(FileOp::Erase, name)) return fault;
    return host::EraseFile(name);
}

uint16_t CodeOfErrno(int error) {
    for (const ErrnoCode& row : kErrnoCodes)
        if (row.error == error) return row.code;
    return kGeneralFailure;
}

// Not a full inverse of CodeOfErrno: EBUSY becomes kAccessDenied, which comes back as EACCES, the
// first row of that code.
int ErrnoOfCode(uint16_t code) {
    for (const ErrnoCode& row : kErrnoCodes)
        if (row.code == code) return row.error;
    return EIO;
}

std::string ReasonText(int error) {
    // Tells apart reasons that share a code, such as EEXIST and EBUSY, both kAccessDenied.
    switch (error) {
    case EEXIST: return "a file of that name exists";
    case EBUSY: return "another run is writing it";
    case EINVAL: return "not a regular file";
    case ELOOP: return "it is a symbolic link";
    case EXDEV: return "it lies on another file system than the current folder";
    case ENOSPC: return "no space left on the disk";
    case EFBIG: return "the file would pass the size limit";
    case ENOMEM: return "out of memory";
    default: break;
    }
    std::string text = std::strerror(error);
    // Lowers only an ASCII capital at the start: 'P' (0x50) becomes 'p' (0x70).
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] + 0x20);
    return text;
}

} // namespace dos
