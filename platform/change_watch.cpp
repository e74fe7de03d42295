#include "platform/change_watch.h"

#include "platform/dos_files.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace dos {
namespace {

constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Not the changes of the files in a directory: the world is written beside the list.
constexpr uint32_t kDirectoryEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Whether every change to what lies at path is made by this system: a local file system.
bool Local(const char* path) {
    struct statfs fs;
    if (statfs(path, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
        return true;
    default: return false;
    }
}

// Adds a watch of path, which must be no symbolic link, to the file's watches.
bool Add(ChangeWatch& w, ChangeWatch::Watched& f, const char* path, uint32_t events) {
    struct stat st;
    if (f.count == ChangeWatch::kMostWatches || lstat(path, &st) != 0 || S_ISLNK(st.st_mode) ||
        !Local(path))
        return false;
    const int id = inotify_add_watch(w.fd, path, events | IN_MASK_ADD | IN_DONT_FOLLOW);
    if (id < 0) return false;
    f.ids[f.count++] = id;
    return true;
}

bool Holds(const ChangeWatch::Watched& f, int id) {
    for (int i = 0; i < f.count; i++)
        if (f.ids[i] == id) return true;
    return false;
}

// The signals SIGIO counted in this process. The system sends one to the owner of an instance
// as it queues a report there, within the call that made the change, and the handler runs when
// this process next comes back from the system or at once, interrupting it (microseconds after
// a change by another program, before the call returns for one of this program's own): while
// the count stands, an instance that had no report queued at that count still has none.
std::atomic<unsigned> reportSignals{0};

void CountReportSignal(int) { reportSignals.fetch_add(1, std::memory_order_relaxed); }

// Asks the system to signal each report queued on fd: only where the signal is counted (the
// handler is put in where the program has none of its own) and not blocked.
bool SignalReports(int fd) {
    struct sigaction now;
    if (sigaction(SIGIO, nullptr, &now) != 0) return false;
    const bool plain = !(now.sa_flags & SA_SIGINFO);
    if (!plain || now.sa_handler != CountReportSignal) {
        if (!plain || (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)) return false;
        struct sigaction counting = {};
        counting.sa_handler = CountReportSignal;
        counting.sa_flags = SA_RESTART;
        sigemptyset(&counting.sa_mask);
        if (sigaction(SIGIO, &counting, nullptr) != 0) return false;
    }
    sigset_t blocked;
    if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGIO))
        return false;
    return fcntl(fd, F_SETOWN, getpid()) == 0 && fcntl(fd, F_SETFL, O_NONBLOCK | O_ASYNC) == 0;
}

// Takes the reports queued so far: each marks the files it concerns as changed (all of them
// when reports were lost).
void TakeReports(ChangeWatch& w) {
    w.signalsSeen = reportSignals.load(std::memory_order_acquire); // before: later ones are news
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(w.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // mostly: none queued
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            inotify_event e;
            std::memcpy(&e, buffer + at, sizeof e);
            for (ChangeWatch::Watched& f : w.files)
                if (e.wd == -1 || Holds(f, e.wd)) f.changed = true;
            at += ssize_t(sizeof e + e.len);
        }
    }
}

// Whether the path has a component that is empty, "." or "..": the directories on the way
// are then not simply the path's prefixes.
bool Roundabout(const char* path) {
    for (const char* at = path;; at++) {
        const char* end = std::strchr(at, '/');
        const size_t len = end ? size_t(end - at) : std::strlen(at);
        if ((len == 0 && at != path) || (len == 1 && at[0] == '.') ||
            (len == 2 && at[0] == '.' && at[1] == '.'))
            return true;
        if (!end) return false;
        at = end;
    }
}

} // namespace

ChangeWatch::~ChangeWatch() {
    if (fd >= 0) close(fd);
}

void WatchFile(ChangeWatch& w, int file, const ShortText& name) {
    assert(file >= 0 && file < ChangeWatch::kFiles);
    ChangeWatch::Watched& f = w.files[file];
    f.watching = false;
    f.changed = true;
    f.count = 0;
    char path[kPathSize];
    bool exists;
    if (f.never || PathOfName(name, path, &exists) != 0 || Roundabout(path)) return;
    // The directories the name is looked up in, the first one included, then the file. Where
    // the first is not local, no watch can be had for this run.
    const char* const first = path[0] == '/' ? "/" : ".";
    if (!Local(first) || (w.fd < 0 && (w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) < 0)) {
        f.never = true;
        return;
    }
    if (!w.signalled) w.signalled = SignalReports(w.fd);
    TakeReports(w); // about the files as they were; the other file's are kept
    bool watched = Add(w, f, first, kDirectoryEvents);
    for (char* slash = std::strchr(path + 1, '/'); watched && slash;
         slash = std::strchr(slash + 1, '/')) {
        *slash = '\0';
        watched = Add(w, f, path, kDirectoryEvents);
        *slash = '/';
    }
    if (exists) watched = watched && Add(w, f, path, kFileEvents);
    f.watching = watched;
    f.changed = !watched;
}

bool Changed(ChangeWatch& w, int file) {
    assert(file >= 0 && file < ChangeWatch::kFiles);
    if (!w.files[file].watching) return true;
    if (!w.signalled || reportSignals.load(std::memory_order_acquire) != w.signalsSeen)
        TakeReports(w);
    return w.files[file].changed;
}

} // namespace dos
