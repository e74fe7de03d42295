#include "platform/dos_files_host.h"

#include "platform/interrupts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#ifdef KORVEXA_HAVE_FALLOCATE
#include <sys/vfs.h>
#endif
#include <unistd.h>

namespace dos {
namespace {

// A failure the services decide themselves: its reason goes into errno as the system's would.
uint16_t Refused(uint16_t code, int error) {
    errno = error;
    return code;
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
// Answers 0 for no match, 1 for one (or an exact one), 2 for several and none exact; then rival,
// when given, takes the second in byte order.
int MatchEntry(const char* dir, char* name, size_t len, bool anyMatch, char* rival = nullptr) {
    DIR* d = opendir(*dir ? dir : ".");
    if (!d) return 0;
    char best[kPathSize], next[kPathSize];
    int found = 0;
    while (dirent* e = readdir(d)) {
        if (std::strlen(e->d_name) != len || !SameIgnoringCase(e->d_name, name, len)) continue;
        if (anyMatch || std::memcmp(e->d_name, name, len) == 0) { // the spelling is in place
            closedir(d);
            return 1;
        }
        if (found == 0 || std::memcmp(e->d_name, best, len) < 0) {
            if (found) std::memcpy(next, best, len);
            std::memcpy(best, e->d_name, len);
        } else if (found == 1 || std::memcmp(e->d_name, next, len) < 0) {
            std::memcpy(next, e->d_name, len);
        }
        found++;
    }
    closedir(d);
    if (found) std::memcpy(name, best, len);
    if (found > 1 && rival) std::memcpy(rival, next, len);
    return found > 1 ? 2 : found;
}

// Whether the first length bytes of path name an existing entry, spelled exactly so; with
// directory, whether it is a directory (links followed).
bool EntryThere(char* path, size_t length, bool directory) {
    const char saved = path[length];
    path[length] = '\0';
    struct stat st;
    const bool found =
        directory ? stat(path, &st) == 0 && S_ISDIR(st.st_mode) : lstat(path, &st) == 0;
    path[length] = saved;
    return found;
}

// The name spelled as given, as a path of the file system in path: 0, or the failure that
// Resolve reports for a name that no file can have.
uint16_t PathAsGiven(Name name, char* path) {
    if (name.length == 0) return Refused(kFileNotFound, ENOENT);
    if (name.length >= kPathSize) return Refused(kPathNotFound, ENAMETOOLONG);
    for (size_t i = 0; i < name.length; i++) {
        const char c = name.bytes[i];
        if (c == '\0') return Refused(kPathNotFound, EINVAL);
        path[i] = c == '\\' ? '/' : c;
    }
    path[name.length] = '\0';
    return 0;
}

enum class Last { MustExist, MayBeNew, MustBeNew };

// Turns a name into a path of the file system in path. Directory components must exist. The
// last one is resolved as well: *exists tells whether it matched an entry. With Last::MustBeNew
// any matching entry is access denied. clash, when given, takes the first component that
// several entries match and none exactly.
uint16_t Resolve(Name name, Last last, char* path, bool* exists, Clash* clash = nullptr) {
    *exists = false;
    if (uint16_t code = PathAsGiven(name, path)) return code;

    // A name that exists spelled exactly as given matches exactly in every component, and an
    // exact match wins: one look settles it.
    struct stat st;
    if (lstat(path, &st) == 0) {
        *exists = true;
        return last == Last::MustBeNew ? Refused(kAccessDenied, EEXIST) : 0;
    }

    size_t start = 0;
    bool asGiven = true; // no component respelled so far
    while (start <= name.length) {
        size_t end = start;
        while (end < name.length && path[end] != '/') end++;
        const bool isLast = end == name.length;
        const size_t len = end - start;
        char* component = path + start;
        const bool special = len == 0 || (len == 1 && component[0] == '.') ||
                             (len == 2 && component[0] == '.' && component[1] == '.');
        if (!special) {
            // A name spelled as given was looked for above, as the whole path: not there.
            bool matched = !(isLast && asGiven) && EntryThere(path, end, false);
            if (!matched) {
                char dir[kPathSize];
                std::memcpy(dir, path, start);
                dir[start] = '\0';
                char rival[kPathSize];
                const int matches =
                    MatchEntry(dir, component, len, isLast && last == Last::MustBeNew, rival);
                matched = matches > 0;
                if (matches > 1 && clash && clash->one.empty()) {
                    clash->one.assign(path, end);
                    clash->other = clash->one;
                    clash->other.replace(start, len, rival, len);
                    clash->folder = !isLast;
                }
                asGiven = false;
            }
            if (!isLast && !(matched && EntryThere(path, end, true)))
                return Refused(kPathNotFound, ENOENT);
            if (isLast) {
                *exists = matched;
                if (last == Last::MustExist && !matched) return Refused(kFileNotFound, ENOENT);
                if (last == Last::MustBeNew && matched) return Refused(kAccessDenied, EEXIST);
            }
        } else if (isLast) {
            *exists = true; // a name ending in a directory part names a directory
        }
        start = end + 1;
    }
    return 0;
}

bool ReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

bool Same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Holds the file open at fd for the run: a lock no other run of the program gets while the
// descriptor lives, which the system drops however the run ends. Where the file system has no
// locks, nothing holds it.
bool Hold(int fd, int how) { return flock(fd, how | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

// Makes the file under path, which a run is to write as its own, and holds it; false, with
// nothing left, where another run took the name between the making and the holding.
int MakeHeld(const char* path, mode_t mode) {
    const int f = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (f < 0) return -1;
    struct stat held, named;
    if (Hold(f, LOCK_EX) && fstat(f, &held) == 0 && lstat(path, &named) == 0 && Same(held, named))
        return f;
    close(f);
    errno = EBUSY;
    return -1;
}

// Erases the file under path when no run holds it: one a stopped run left. A link or anything
// else that is no regular file is no run's own either. Access denied with EBUSY while a run
// holds it, or where the file system cannot tell.
uint16_t EraseUnheld(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return errno == ENOENT ? 0 : CodeOfErrno(errno);
    if (S_ISDIR(st.st_mode)) return Refused(kAccessDenied, EISDIR);
    if (!S_ISREG(st.st_mode)) return unlink(path) == 0 || errno == ENOENT ? 0 : CodeOfErrno(errno);
    const int f = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) return errno == ENOENT ? 0 : CodeOfErrno(errno);
    uint16_t code = 0;
    struct stat held;
    // Whoever erases the name holds its file meanwhile: it cannot be another run's new one.
    if (flock(f, LOCK_EX | LOCK_NB) != 0)
        code = Refused(kAccessDenied, EBUSY);
    else if (fstat(f, &held) == 0 && lstat(path, &st) == 0 && Same(held, st) && unlink(path) != 0 &&
             errno != ENOENT)
        code = CodeOfErrno(errno);
    close(f);
    return code;
}

} // namespace

uint16_t host::OpenFile(Name name, int* fd) {
    char path[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(name, Last::MustExist, path, &exists)) return code;
    // Opened without waiting, so that a FIFO cannot hold the run until someone writes to it.
    int f = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f < 0) return CodeOfErrno(errno);
    struct stat st = {};
    if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(f, F_SETFL, fcntl(f, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(f);
        return Refused(kAccessDenied, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    (void)Hold(f, LOCK_SH);
    *fd = f;
    return 0;
}

uint16_t host::CreateFile(Name name, int* fd) {
    char path[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(name, Last::MayBeNew, path, &exists)) return code;
    struct stat st;
    // A link is never followed: it could lead the world onto any file. Opening a FIFO for
    // writing would wait for a reader.
    if (exists && lstat(path, &st) == 0 && (!S_ISREG(st.st_mode) || ReadOnly(st)))
        return Refused(kAccessDenied, S_ISLNK(st.st_mode)   ? ELOOP
                                      : S_ISDIR(st.st_mode) ? EISDIR
                                      : S_ISREG(st.st_mode) ? EACCES
                                                            : EINVAL);
    // Whatever is put under the name meanwhile: a link fails the opening, anything but a
    // regular file is refused before a byte is written.
    int f = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (f < 0) return CodeOfErrno(errno);
    if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(f);
        return Refused(kAccessDenied, EINVAL);
    }
    *fd = f;
    return 0;
}

uint16_t host::CreateNewFile(Name name, int model, const char* start, size_t startLength, int* fd) {
    char path[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(name, Last::MustBeNew, path, &exists)) return code;
    int f = -1;
#ifdef O_TMPFILE
    // Made without a name in the folder, written and held, then named: the name never shows it
    // without its start, whatever stops the run. Never replacing, as O_EXCL.
    char folder[kPathSize];
    std::strcpy(folder, path);
    char* const slash = std::strrchr(folder, '/');
    if (slash) slash[slash == folder ? 1 : 0] = '\0';
    f = open(slash ? folder : ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (f >= 0) {
        char self[40];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", f);
        (void)Hold(f, LOCK_EX);
        uint16_t code = host::WriteFile(f, start, startLength);
        int error = errno;
        bool named = false;
        if (code == 0) {
            named = linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
            error = errno;
            // Without /proc the file cannot be named so: it is made under its name below.
            if (!named && error != ENOENT) code = CodeOfErrno(error);
        }
        if (!named) {
            close(f);
            f = -1;
        }
        if (code != 0) return Refused(code, error);
    }
#endif
    if (f < 0) {
        // O_EXCL: made here or the opening fails; nothing put under the name is followed.
        f = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (f < 0) return CodeOfErrno(errno);
        (void)Hold(f, LOCK_EX);
        if (uint16_t code = host::WriteFile(f, start, startLength)) {
            const int error = errno;
            close(f);
            unlink(path);
            return Refused(code, error);
        }
    }
    struct stat st;
    if (fstat(model, &st) == 0) {
        (void)!fchown(f, uid_t(-1), st.st_gid); // where the system lets the group be given
        (void)fchmod(f, st.st_mode & 0777);
    }
    *fd = f;
    return 0;
}

uint16_t host::CreateReplacement(Name temporary, Name target, bool runsOwn, int* fd) {
    char path[kPathSize], scratch[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(target, Last::MayBeNew, path, &exists)) return code;
    struct stat st;
    const bool model = exists && lstat(path, &st) == 0;
    // What CreateFile would refuse to empty is not replaced either: a link, a read-only file.
    if (model && (!S_ISREG(st.st_mode) || (ReadOnly(st) && !runsOwn)))
        return Refused(kAccessDenied, S_ISLNK(st.st_mode)   ? ELOOP
                                      : S_ISDIR(st.st_mode) ? EISDIR
                                      : S_ISREG(st.st_mode) ? EACCES
                                                            : EINVAL);
    if (uint16_t code = Resolve(temporary, Last::MayBeNew, scratch, &exists)) return code;
    // O_EXCL: the file is made here or the opening fails; nothing put under the name is followed.
    // A file there is erased only when no run holds it; a few rounds, for runs that meet there.
    int f = -1;
    for (int round = 0; round < 4 && f < 0; round++) {
        f = MakeHeld(scratch, model ? 0600 : 0666);
        if (f < 0 && errno == EEXIST)
            if (uint16_t code = EraseUnheld(scratch)) return code;
        if (f < 0 && errno != EEXIST && errno != EBUSY) return CodeOfErrno(errno);
    }
    if (f < 0) return Refused(kAccessDenied, EBUSY);
    if (model) {
        (void)!fchown(f, uid_t(-1), st.st_gid); // where the system lets the group be given
        (void)fchmod(f, st.st_mode & 0777);
    }
    *fd = f;
    return 0;
}

uint16_t host::ReadFile(int fd, void* buffer, size_t size, size_t* got) {
    ssize_t n;
    do {
        if (InterruptSignal()) return Refused(kInterrupted, EINTR);
        n = read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return CodeOfErrno(errno);
    *got = size_t(n);
    return 0;
}

uint16_t host::WriteFile(int fd, const void* buffer, size_t size) {
    const char* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return CodeOfErrno(errno);
        if (n == 0) return Refused(kDiskFull, ENOSPC);
        bytes += n;
        size -= size_t(n);
    }
    return 0;
}

uint16_t host::CloseFile(int fd) { return close(fd) != 0 ? CodeOfErrno(errno) : 0; }

uint16_t host::RenameFile(Name oldName, Name newName) {
    char from[kPathSize], to[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(oldName, Last::MustExist, from, &exists)) return code;
    if (uint16_t code = Resolve(newName, Last::MustBeNew, to, &exists)) return code;
        // Never a test followed by a plain rename: the system itself refuses to replace.
#ifdef KORVEXA_HAVE_RENAMEAT2
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return CodeOfErrno(errno);
#endif
#ifdef __EMSCRIPTEN__
    // WebAssembly's in-memory file system has no hard links, and no other process: nothing can
    // take the new name between the test above and the rename.
    if (rename(from, to) != 0) return CodeOfErrno(errno);
#else
    // Systems or file systems without the no-replace flag: a hard link fails as well when the
    // name is taken. linkat without AT_SYMLINK_FOLLOW moves a link itself, where link() follows
    // it on some systems.
    if (linkat(AT_FDCWD, from, AT_FDCWD, to, 0) != 0) return CodeOfErrno(errno);
    if (unlink(from) != 0) {
        const int error = errno;
        unlink(to);
        return Refused(CodeOfErrno(error), error);
    }
#endif
    return 0;
}

uint16_t host::ReplaceFile(int, Name oldName, Name newName) {
    char from[kPathSize], to[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(oldName, Last::MustExist, from, &exists)) return code;
    if (uint16_t code = Resolve(newName, Last::MayBeNew, to, &exists)) return code;
    // The file is held: no other run has erased it or put another under its name.
    if (rename(from, to) != 0) return CodeOfErrno(errno); // one step: the name is never empty
    return 0;
}

uint16_t host::DiscardReplacement(int, Name name) { return host::EraseFile(name); }

uint16_t host::SyncFile(int fd) {
    while (fsync(fd) != 0)
        if (errno != EINTR) return CodeOfErrno(errno);
    return 0;
}

uint16_t host::SyncFolder(Name name) {
#ifdef __EMSCRIPTEN__
    (void)name;
    return 0; // the files are memory: nothing to store
#else
    char path[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(name, Last::MayBeNew, path, &exists)) return code;
    char* const slash = std::strrchr(path, '/');
    const char* folder = ".";
    if (slash == path)
        folder = "/";
    else if (slash) {
        *slash = '\0';
        folder = path;
    }
    const int d = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return errno == EACCES ? 0 : CodeOfErrno(errno);
    int failed = 0;
    while (fsync(d) != 0) {
        if (errno == EINTR) continue;
        // A file system that cannot store a folder on its own (EINVAL) stores it with its files.
        if (errno != EINVAL) failed = errno;
        break;
    }
    close(d);
    return failed ? Refused(CodeOfErrno(failed), failed) : 0;
#endif
}

uint16_t host::LinkFile(Name existing, Name newName, const char* stand, size_t standLength) {
    char from[kPathSize], to[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(existing, Last::MustExist, from, &exists)) return code;
    if (uint16_t code = Resolve(newName, Last::MustBeNew, to, &exists)) return code;
#ifndef __EMSCRIPTEN__
    // linkat without AT_SYMLINK_FOLLOW links the entry itself; it never replaces.
    if (linkat(AT_FDCWD, from, AT_FDCWD, to, 0) == 0) return 0;
    if (errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP && errno != ENOSYS)
        return CodeOfErrno(errno);
#endif
    const int f = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (f < 0) return CodeOfErrno(errno);
    uint16_t code = host::WriteFile(f, stand, standLength);
    const int error = errno;
    if (close(f) != 0 && code == 0) code = CodeOfErrno(errno);
    if (code != 0) {
        unlink(to);
        errno = error;
    }
    return code;
}

uint16_t host::EraseFile(Name name) {
    char path[kPathSize];
    bool exists;
    if (uint16_t code = Resolve(name, Last::MustExist, path, &exists)) return code;
    struct stat st;
    if (lstat(path, &st) != 0) return CodeOfErrno(errno);
    if (S_ISDIR(st.st_mode)) return Refused(kAccessDenied, EISDIR);
    if (unlink(path) != 0) return CodeOfErrno(errno);
    return 0;
}

void ReserveBlocks(int fd, uint64_t offset, uint64_t count) {
#ifdef KORVEXA_HAVE_FALLOCATE
    // On tmpfs a file's blocks are pages of memory, which fallocate fills with zeros before the
    // writes fill them again: there the hint only costs.
    constexpr long kTmpfs = 0x01021994;
    struct statfs where;
    if (fstatfs(fd, &where) == 0 && long(where.f_type) == kTmpfs) return;
    (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(count));
#else
    // posix_fallocate would change the file's size: without fallocate the hint is not given.
    (void)fd;
    (void)offset;
    (void)count;
#endif
}

void ReleaseBlocks(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0) (void)!ftruncate(fd, st.st_size); // the same size: blocks past it go
}

bool SameFile(Name world, Name other) {
    char worldPath[kPathSize], otherPath[kPathSize];
    bool exists;
    struct stat a, b;
    return Resolve(world, Last::MustExist, worldPath, &exists) == 0 &&
           Resolve(other, Last::MustExist, otherPath, &exists) == 0 && lstat(worldPath, &a) == 0 &&
           stat(otherPath, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LeftBehind(Name work, Name world, const char* mark, size_t markLength) {
    char path[kPathSize];
    bool exists;
    if (Resolve(work, Last::MustExist, path, &exists) != 0) return false;
    const int f = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) return false;
    char start[256];
    struct stat st;
    const bool left =
        fstat(f, &st) == 0 && S_ISREG(st.st_mode) && flock(f, LOCK_EX | LOCK_NB) == 0 &&
        (SameFile(world, work) ||
         (markLength <= sizeof start && read(f, start, markLength) == ssize_t(markLength) &&
          std::memcmp(start, mark, markLength) == 0));
    close(f);
    return left;
}

bool IsFolder(Name name) {
    char path[kPathSize];
    bool exists;
    struct stat st;
    return Resolve(name, Last::MustExist, path, &exists) == 0 && stat(path, &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool FindClash(const Name* names, int count, Clash* clash) {
    *clash = Clash();
    if (count <= 0 || count > kMostClashNames) return false;
    // The folder part, up to the last separator: resolved once, meeting any choice on its way.
    size_t folder = names[0].length;
    while (folder > 0 && names[0].bytes[folder - 1] != '/' && names[0].bytes[folder - 1] != '\\')
        folder--;
    char dir[kPathSize];
    bool exists;
    dir[0] = '\0';
    if (folder > 0 && Resolve({names[0].bytes, folder}, Last::MayBeNew, dir, &exists, clash) != 0)
        return !clash->one.empty();
    if (!clash->one.empty()) return true;

    // The last components not spelled so on disk, looked for among the folder's entries at once.
    struct Pending {
        int name;
        const char* bytes;
        size_t length;
        int matches;
        char best[kPathSize], next[kPathSize];
    } pending[kMostClashNames];
    int open = 0;
    for (int i = 0; i < count; i++) {
        const Name last = {names[i].bytes + folder, names[i].length - folder};
        char path[kPathSize];
        struct stat st;
        if (last.length == 0 || folder + last.length >= kPathSize ||
            std::memchr(last.bytes, '\0', last.length))
            continue;
        std::memcpy(path, dir, folder);
        std::memcpy(path + folder, last.bytes, last.length);
        path[folder + last.length] = '\0';
        if (lstat(path, &st) != 0) pending[open++] = {i, last.bytes, last.length, 0, {}, {}};
    }
    if (open == 0) return false;
    DIR* d = opendir(folder ? dir : ".");
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        const size_t len = std::strlen(e->d_name);
        for (int i = 0; i < open; i++) {
            Pending& n = pending[i];
            if (len != n.length || !SameIgnoringCase(e->d_name, n.bytes, len)) continue;
            if (std::memcmp(e->d_name, n.bytes, len) == 0) {
                n.matches = -1; // spelled so after all: it settles the name
            } else if (n.matches >= 0) {
                if (n.matches == 0 || std::memcmp(e->d_name, n.best, len) < 0) {
                    std::memcpy(n.next, n.best, len);
                    std::memcpy(n.best, e->d_name, len);
                } else if (n.matches == 1 || std::memcmp(e->d_name, n.next, len) < 0) {
                    std::memcpy(n.next, e->d_name, len);
                }
                n.matches++;
            }
        }
    }
    closedir(d);
    for (int i = 0; i < open; i++)
        if (pending[i].matches > 1) {
            clash->one = std::string(dir, folder) + std::string(pending[i].best, pending[i].length);
            clash->other =
                std::string(dir, folder) + std::string(pending[i].next, pending[i].length);
            clash->name = pending[i].name;
            return true;
        }
    return false;
}

std::string SpellingOf(Name name) {
    char path[kPathSize];
    bool exists;
    if (Resolve(name, Last::MayBeNew, path, &exists) == 0) return path;
    std::string spelling(name.bytes, name.length);
    for (char& c : spelling)
        if (c == '\\') c = '/';
    return spelling;
}

} // namespace dos
