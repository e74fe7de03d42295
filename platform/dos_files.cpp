#include "platform/dos_files.h"

#include <cerrno>
#include <cstring>

// What every host shares: the DOS codes of the system's reasons, and the reasons' texts.
namespace dos {

uint16_t CodeOfErrno(int error) {
    switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case EROFS:
    case ETXTBSY: return kAccessDenied;
    case EXDEV: return kNotSameDevice;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return kDiskFull;
    default: return error > 0 && error < 0xFFFF ? uint16_t(error) : 0xFFFF;
    }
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
