#include "platform/dos_files.h"

#include "platform/fault_seam.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace dos {
namespace {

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
    case EDQUOT: return kDiskFull;
    default: return error > 0 && error < 0xFFFF ? uint16_t(error) : 0xFFFF;
    }
}

bool SameIgnoringCase(const char* a, const char* b, size_t len) {
    for (size_t i = 0; i < len; i++) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 0x20);
        if (y >= 'a' && y <= 'z') y = char(y - 0x20);
        if (x != y) return false;
    }
    return true;
}

// Looks for the entry of directory dir (a C path, "" for the current one) that matches the
// component [name, name + len) without regard to case; on success overwrites the component
// with the entry's spelling. An exact match wins; otherwise the first match in byte order.
// With anyMatch the first match found settles it and the component is left as it is: enough to
// know that the name is taken.
bool MatchEntry(const char* dir, char* name, size_t len, bool anyMatch) {
    DIR* d = opendir(*dir ? dir : ".");
    if (!d) return false;
    char best[kPathSize];
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (std::strlen(e->d_name) != len || !SameIgnoringCase(e->d_name, name, len)) continue;
        if (anyMatch || std::memcmp(e->d_name, name, len) == 0) { // the spelling is in place
            closedir(d);
            return true;
        }
        if (!found || std::memcmp(e->d_name, best, len) < 0) std::memcpy(best, e->d_name, len);
        found = true;
    }
    closedir(d);
    if (found) std::memcpy(name, best, len);
    return found;
}

// Whether the first length bytes of path name an existing entry, spelled exactly so.
bool ExactEntry(char* path, size_t length) {
    char saved = path[length];
    path[length] = '\0';
    struct stat st;
    bool found = lstat(path, &st) == 0;
    path[length] = saved;
    return found;
}

bool IsDirectory(char* path, size_t length) {
    char saved = path[length];
    path[length] = '\0';
    struct stat st;
    bool directory = stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    path[length] = saved;
    return directory;
}

enum class Last { MustExist, MayBeNew, MustBeNew };

// Turns a name into a path of the file system in path. Directory components must exist. The
// last one is resolved as well unless it is new: *exists tells whether it matched an entry.
// With Last::MustBeNew any matching entry is access denied.
// The name spelled as given, as a path of the file system in path: 0, or the failure that
// Resolve reports for a name that no file can have.
uint16_t PathAsGiven(const ShortText& name, char* path) {
    if (name.len == 0) return kFileNotFound;
    for (int i = 0; i < name.len; i++) {
        char c = name.data[i];
        if (c == '\0') return kPathNotFound;
        path[i] = c == '\\' ? '/' : c;
    }
    path[name.len] = '\0';
    return 0;
}

uint16_t Resolve(const ShortText& name, Last last, char* path, bool* exists) {
    *exists = false;
    if (uint16_t code = PathAsGiven(name, path)) return code;

    // A name that exists spelled exactly as given matches exactly in every component, and an
    // exact match wins: one look settles it.
    struct stat st;
    if (lstat(path, &st) == 0) {
        *exists = true;
        return last == Last::MustBeNew ? kAccessDenied : 0;
    }

    size_t start = 0;
    bool asGiven = true; // no component respelled so far
    while (start <= name.len) {
        size_t end = start;
        while (end < name.len && path[end] != '/') end++;
        const bool isLast = end == name.len;
        const size_t len = end - start;
        char* component = path + start;
        const bool special = len == 0 || (len == 1 && component[0] == '.') ||
                             (len == 2 && component[0] == '.' && component[1] == '.');
        if (!special) {
            // A new name spelled as given was looked for above, as the whole path: not there.
            const bool seen = isLast && asGiven && last == Last::MustBeNew;
            bool matched = !seen && ExactEntry(path, end);
            if (!matched) {
                // The directory part is the path before this component.
                char dir[kPathSize];
                std::memcpy(dir, path, start);
                dir[start] = '\0';
                matched = MatchEntry(dir, component, len, isLast && last == Last::MustBeNew);
                asGiven = false;
            }
            if (!isLast && !(matched && IsDirectory(path, end))) return kPathNotFound;
            if (isLast) {
                *exists = matched;
                if (last == Last::MustExist && !matched) return kFileNotFound;
                if (last == Last::MustBeNew && matched) return kAccessDenied;
            }
        } else if (isLast) {
            *exists = true; // a name ending in a directory part names a directory
        }
        start = end + 1;
    }
    return 0;
}

bool ReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

// ext4 writes a file out to the disk when the opening that emptied it is closed, so that a
// file rewritten in place survives a crash, and the closing waits for that: for the world of
// phase 1, which phase 2 erases once it is rewritten, a third of the whole run. The flag goes
// with the first opening's closing while the file is still empty: the file is written through
// a second opening of the same file instead. Anything else under the name keeps the first.
int WithoutFlushOnClose(const char* path, int f) {
    int again = open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat first, second;
    if (again >= 0 && fstat(f, &first) == 0 && fstat(again, &second) == 0 &&
        first.st_dev == second.st_dev && first.st_ino == second.st_ino) {
        close(f);
        return again;
    }
    if (again >= 0) close(again);
    return f;
}

} // namespace

uint16_t OpenFile(const ShortText& name, int* fd) {
    if (uint16_t fault = InjectedFault(FileOp::Open, &name)) return fault;
    char path[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(name, Last::MustExist, path, &exists)) return code;
    // Opened without waiting, so that a FIFO cannot hold the run until someone writes to it.
    int f = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f < 0) return CodeOfErrno(errno);
    struct stat st;
    if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(f, F_SETFL, fcntl(f, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(f);
        return kAccessDenied;
    }
    *fd = f;
    return 0;
}

uint16_t CreateFile(const ShortText& name, int* fd) {
    if (uint16_t fault = InjectedFault(FileOp::Create, &name)) return fault;
    char path[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(name, Last::MayBeNew, path, &exists)) return code;
    struct stat st;
    // Opening a FIFO for writing would wait for a reader.
    if (exists && stat(path, &st) == 0 && (!S_ISREG(st.st_mode) || ReadOnly(st)))
        return kAccessDenied;
    int f = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (f < 0) return CodeOfErrno(errno);
    if (exists) f = WithoutFlushOnClose(path, f);
    *fd = f;
    return 0;
}

uint16_t ReadFile(int fd, void* buffer, size_t size, size_t* got) {
    *got = 0;
    if (uint16_t fault = InjectedFault(FileOp::Read)) return fault;
    ssize_t n;
    do n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return CodeOfErrno(errno);
    *got = size_t(n);
    return 0;
}

uint16_t WriteFile(int fd, const void* buffer, size_t size) {
    if (uint16_t fault = InjectedFault(FileOp::Write)) return fault;
    const char* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return CodeOfErrno(errno);
        if (n == 0) return kDiskFull;
        bytes += n;
        size -= size_t(n);
    }
    return 0;
}

uint16_t CloseFile(int fd) {
    uint16_t fault = InjectedFault(FileOp::Close);
    if (close(fd) != 0 && !fault) return CodeOfErrno(errno);
    return fault;
}

uint16_t RenameFile(const ShortText& oldName, const ShortText& newName) {
    if (uint16_t fault = InjectedFault(FileOp::Rename, &oldName)) return fault;
    char from[kPathSize], to[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(oldName, Last::MustExist, from, &exists)) return code;
    if (uint16_t code = Resolve(newName, Last::MustBeNew, to, &exists)) return code;
    // Never a test followed by a plain rename: the system itself refuses to replace.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return CodeOfErrno(errno);
    // File systems without the no-replace flag: a hard link fails as well when the name is taken.
    if (link(from, to) != 0) return CodeOfErrno(errno);
    if (unlink(from) != 0) {
        int error = errno;
        unlink(to);
        return CodeOfErrno(error);
    }
    return 0;
}

uint16_t EraseFile(const ShortText& name) {
    if (uint16_t fault = InjectedFault(FileOp::Erase, &name)) return fault;
    char path[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(name, Last::MustExist, path, &exists)) return code;
    struct stat st;
    if (lstat(path, &st) != 0) return CodeOfErrno(errno);
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && ReadOnly(st))) return kAccessDenied;
    if (unlink(path) != 0) return CodeOfErrno(errno);
    return 0;
}

uint16_t CreateNewFile(const ShortText& name, int* fd) {
    if (uint16_t fault = InjectedFault(FileOp::Create, &name)) return fault;
    char path[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(name, Last::MustBeNew, path, &exists)) return code;
    int f = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (f < 0) return CodeOfErrno(errno);
    *fd = f;
    return 0;
}

uint16_t SeekFile(int fd, uint64_t offset) {
    if (uint16_t fault = InjectedFault(FileOp::Read)) return fault;
    return lseek(fd, off_t(offset), SEEK_SET) < 0 ? CodeOfErrno(errno) : 0;
}

void ReserveBlocks(int fd, uint64_t offset, uint64_t count) {
    (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(count));
}

void ReleaseBlocks(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0) (void)!ftruncate(fd, st.st_size); // the same size: blocks past it go
}

uint16_t EmptyFile(int fd) {
    if (uint16_t fault = InjectedFault(FileOp::Write)) return fault;
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) < 0) return CodeOfErrno(errno);
    return 0;
}

namespace {

// Copies count bytes of from, starting at offset source, into fd at offset target: through a
// buffer, or for more than it holds in the kernel where it can.
uint16_t CopyRange(int from, uint64_t source, int fd, uint64_t target, uint64_t count) {
    static char buffer[64 * 1024];
    bool inKernel = count > sizeof buffer;
    while (count > 0) {
        if (inKernel) {
            off_t in = off_t(source), out = off_t(target);
            ssize_t n = copy_file_range(from, &in, fd, &out, size_t(count), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
            if (n < 0) return CodeOfErrno(errno);
            if (n == 0) return kDiskFull; // the source ended early: it changed under us
            source += uint64_t(n);
            target += uint64_t(n);
            count -= uint64_t(n);
            continue;
        }
        const size_t want = count < sizeof buffer ? size_t(count) : sizeof buffer;
        ssize_t got = pread(from, buffer, want, off_t(source));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return CodeOfErrno(errno);
        if (got == 0) return kDiskFull;
        for (ssize_t done = 0; done < got;) {
            ssize_t n =
                pwrite(fd, buffer + done, size_t(got - done), off_t(target + uint64_t(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return CodeOfErrno(errno);
            if (n == 0) return kDiskFull;
            done += n;
        }
        source += uint64_t(got);
        target += uint64_t(got);
        count -= uint64_t(got);
    }
    return 0;
}

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Writes count bytes into fd at offset target.
uint16_t WriteAt(int fd, const char* bytes, uint64_t count, uint64_t target) {
    while (count > 0) {
        ssize_t n = pwrite(fd, bytes, size_t(count), off_t(target));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return CodeOfErrno(errno);
        if (n == 0) return kDiskFull;
        bytes += n;
        target += uint64_t(n);
        count -= uint64_t(n);
    }
    return 0;
}

// ReplaceFileTail with the new bytes, length of them, given by copy(source, target, count): it
// puts count bytes from offset source of them at offset target of fd.
template <typename Copy>
uint16_t ReplaceTail(int fd, uint64_t at, uint64_t length, Copy copy, uint64_t* end,
                     bool* changed) {
    struct stat target;
    if (fstat(fd, &target) != 0) return CodeOfErrno(errno);
    const uint64_t size = uint64_t(target.st_size);
    if (at > size) return kAccessDenied;
    const uint64_t newEnd = at + length;
    // First the bytes beyond the old end; on failure cut them off again.
    const uint64_t kept = newEnd > size ? size - at : length;
    if (newEnd > size) {
        if (uint16_t code = copy(kept, size, newEnd - size)) {
            if (ftruncate(fd, off_t(size)) != 0) *changed = true;
            return code;
        }
    }
    // Then the bytes that overwrite the file's own: no new room is needed for them.
    uint16_t code = copy(0, at, kept);
    if (code == 0 && newEnd < size && ftruncate(fd, off_t(newEnd)) != 0) code = CodeOfErrno(errno);
    if (code == 0 && lseek(fd, off_t(newEnd), SEEK_SET) < 0) code = CodeOfErrno(errno);
    if (code != 0) {
        *changed = true;
        return code;
    }
    *end = newEnd;
    return 0;
}

} // namespace

uint16_t ReplaceFileTail(int fd, uint64_t at, int from, uint64_t* end, bool* changed) {
    *changed = false;
    if (uint16_t fault = InjectedFault(FileOp::Write)) return fault;
    struct stat source;
    if (fstat(from, &source) != 0) return CodeOfErrno(errno);
    auto copy = [&](uint64_t offset, uint64_t target, uint64_t count) {
        return CopyRange(from, offset, fd, target, count);
    };
    return ReplaceTail(fd, at, uint64_t(source.st_size), copy, end, changed);
}

uint16_t ReplaceFileTailWith(int fd, uint64_t at, const void* bytes, size_t length, uint64_t* end,
                             bool* changed) {
    *changed = false;
    if (uint16_t fault = InjectedFault(FileOp::Write)) return fault;
    const char* const source = static_cast<const char*>(bytes);
    auto copy = [&](uint64_t offset, uint64_t target, uint64_t count) {
        return WriteAt(fd, source + offset, count, target);
    };
    return ReplaceTail(fd, at, length, copy, end, changed);
}

bool StampSettled(const FileStamp& stamp, int64_t now) {
    constexpr int64_t kSettled = 2000000000;
    return stamp.modified <= now - kSettled && stamp.changed <= now - kSettled;
}

bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified == b.modified && a.changed == b.changed;
}

uint16_t PathOfName(const ShortText& name, char* path, bool* exists) {
    return Resolve(name, Last::MayBeNew, path, exists);
}

uint16_t StampOfFile(const ShortText& name, FileStamp* stamp) {
    if (uint16_t fault = InjectedFault(FileOp::Open, &name)) return fault;
    char path[kPathSize];
    struct stat st;
    // A file there as spelled is the one Resolve would find: the name matches itself first.
    // Mostly it is, and taking its stamp is then one look.
    if (uint16_t code = PathAsGiven(name, path)) return code;
    if (stat(path, &st) != 0) {
        bool exists;
        if (uint16_t code = Resolve(name, Last::MustExist, path, &exists)) return code;
        if (stat(path, &st) != 0) return CodeOfErrno(errno);
    }
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    stamp->device = uint64_t(st.st_dev);
    stamp->inode = uint64_t(st.st_ino);
    stamp->size = uint64_t(st.st_size);
    stamp->modified = Nanoseconds(st.st_mtim);
    stamp->changed = Nanoseconds(st.st_ctim);
    return 0;
}

int64_t ClockNow() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

} // namespace dos
