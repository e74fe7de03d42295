#include "platform/dos_files.h"

#include <cerrno>
#include <cstring>

// What every host shares: the DOS codes of the system's reasons, and the reasons' texts.
namespace dos {

namespace {

// The system's reasons and their DOS codes. The first row of a code is the reason a failure of
// that code typically leaves, which the fault seam gives its injected failures.
struct ErrnoCode {
    int error;
    uint16_t code;
};
const ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound}, {ENOTDIR, kPathNotFound},    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},  {EMFILE, kTooManyOpenFiles}, {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied}, {EPERM, kAccessDenied},      {EISDIR, kAccessDenied},
    {EEXIST, kAccessDenied}, {EROFS, kAccessDenied},      {ETXTBSY, kAccessDenied},
    {EXDEV, kNotSameDevice}, {ENOSPC, kDiskFull},         {EFBIG, kDiskFull},
#ifdef EDQUOT
    {EDQUOT, kDiskFull},
#endif
    {EINTR, kInterrupted},
};

} // namespace

uint16_t CodeOfErrno(int error) {
    for (const ErrnoCode& row : kErrnoCodes)
        if (row.error == error) return row.code;
    return error > 0 && error < 0xFFFF ? uint16_t(error) : 0xFFFF;
}

int ErrnoOfCode(uint16_t code) {
    for (const ErrnoCode& row : kErrnoCodes)
        if (row.code == code) return row.error;
    return EIO;
}

std::string ReasonText(int error) {
    switch (error) {
    case EEXIST: return "a file of that name exists";
    case EINVAL: return "not a regular file";
    case ELOOP: return "it is a symbolic link";
    case EXDEV: return "it lies on another file system than the current folder";
    case ENOSPC: return "no space left on the disk";
    case EFBIG: return "the file would pass the size limit";
    default: break;
    }
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] + 0x20);
    return text;
}

} // namespace dos
