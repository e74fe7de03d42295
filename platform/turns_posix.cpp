#include "platform/turns.h"

#include "platform/interrupts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// A folder's turn is a lock on the folder itself where it can be opened; a world's, and a
// folder's that cannot be opened (written but not read), a lock on a file of the user's runtime
// directory named after the folder's device and inode (and the world's name): a file that
// exists whatever the folder lets its user do.
namespace {

enum class Locked { Taken, Refused, Interrupted };

// Locks the file open at fd, polling while another holds it: a blocking lock could miss an
// interrupt that came just before it.
Locked Lock(int fd, Turn turn, bool* announced, void (*waiting)(void*, Turn), void* context) {
    for (;;) {
        if (InterruptSignal()) return Locked::Interrupted;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Locked::Taken;
        if (errno != EWOULDBLOCK && errno != EINTR) return Locked::Refused;
        if (errno == EWOULDBLOCK && !*announced) {
            *announced = true;
            waiting(context, turn);
        }
        const timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// A folder for the user's lock files, opened: only one of the user's own that no one else may
// write, so that no other user can hold or remove the user's locks; -1 when it is not.
int OwnFolder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid() && !(st.st_mode & 022)) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// The user's runtime directory, opened: $XDG_RUNTIME_DIR, else (unset, or another user's, as
// under sudo) korvexa-UID in $TMPDIR or /tmp, made for the user alone. -1 when there is none.
int RuntimeFolder(std::string* path) {
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (given && *given) {
        *path = given;
        const int fd = OwnFolder(*path);
        if (fd >= 0) return fd;
    }
    const char* temporary = std::getenv("TMPDIR");
    *path = std::string(temporary && *temporary ? temporary : "/tmp") + "/korvexa-" +
            std::to_string(geteuid());
    (void)mkdir(path->c_str(), 0700);
    return OwnFolder(*path);
}

// The lock file of that name in the runtime directory, opened (made when missing), its path in
// *path; -1 for none.
int RuntimeLockFile(const std::string& name, std::string* path) {
    const int folder = RuntimeFolder(path);
    if (folder < 0) return -1;
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(folder);
    *path += "/" + name;
    return fd;
}

std::string KeyOf(const char* kind, const struct stat& folder) {
    char key[80];
    std::snprintf(key, sizeof key, "%s-%llx-%llx", kind, (unsigned long long)folder.st_dev,
                  (unsigned long long)folder.st_ino);
    return key;
}

// Takes the turn on the lock file of that key, *fd then holding it and *path naming it. Taken
// also when no lock could be had at all; *untaken then says so. A run removes its lock file as
// it gives the turn back, so that the runtime directory does not fill up: a lock then taken on a
// file that no longer has the name keeps no one off, and the file under the name is taken anew.
Locked TakeOnLockFile(const std::string& key, int* fd, std::string* path, bool* untaken, Turn turn,
                      bool* announced, void (*waiting)(void*, Turn), void* context) {
    for (;;) {
        *fd = RuntimeLockFile(key, path);
        const Locked got =
            *fd >= 0 ? Lock(*fd, turn, announced, waiting, context) : Locked::Refused;
        struct stat held, named;
        if (got == Locked::Taken && fstat(*fd, &held) == 0 && stat(path->c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return got;
        if (*fd >= 0) close(*fd);
        *fd = -1;
        path->clear();
        if (got == Locked::Interrupted) return got;
        if (got == Locked::Refused) {
            *untaken = true;
            return Locked::Taken;
        }
    }
}

} // namespace

bool TakeTurns(Turns& turns, dos::Name world, void (*waiting)(void*, Turn), void* context) {
    bool announced = false;
    turns.folderFd = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    Locked got = turns.folderFd >= 0
                     ? Lock(turns.folderFd, Turn::Folder, &announced, waiting, context)
                     : Locked::Refused;
    if (got == Locked::Interrupted) return false;
    if (got == Locked::Refused) {
        if (turns.folderFd >= 0) close(turns.folderFd);
        struct stat here;
        got = stat(".", &here) == 0
                  ? TakeOnLockFile(KeyOf("folder", here), &turns.folderFd, &turns.folderLock,
                                   &turns.untaken, Turn::Folder, &announced, waiting, context)
                  : Locked::Taken;
        if (got == Locked::Interrupted) return false;
    }

    // The world as the file services find it: its folder (a missing one has no world to
    // guard) and its last component in one case, as names are matched.
    std::string path = dos::SpellingOf(world);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return true;
    uint64_t hash = 1469598103934665603ULL; // FNV-1a: a name of any length in a short key
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < path.size(); i++) {
        char c = path[i];
        if (c >= 'a' && c <= 'z') c = char(c - 0x20);
        hash = (hash ^ (unsigned char)c) * 1099511628211ULL;
    }
    char name[20];
    std::snprintf(name, sizeof name, "-%016llx", (unsigned long long)hash);
    return TakeOnLockFile(KeyOf("world", st) + name, &turns.worldFd, &turns.worldLock,
                          &turns.untaken, Turn::World, &announced, waiting,
                          context) != Locked::Interrupted;
}

void EndTurns(Turns& turns) {
    // The world's turn first, the reverse of the order taken; a lock file goes while still held.
    for (auto [fd, lock] : {std::pair(&turns.worldFd, &turns.worldLock),
                            std::pair(&turns.folderFd, &turns.folderLock)}) {
        if (!lock->empty()) unlink(lock->c_str());
        if (*fd >= 0) close(*fd);
        *fd = -1;
        lock->clear();
    }
}
