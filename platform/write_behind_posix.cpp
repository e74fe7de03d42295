#include "platform/write_behind.h"

#include "platform/dos_files.h"
#include "platform/fault_seam.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <pthread.h>

namespace dos {

// The bytes handed over wait in a ring of buffers, in their order. The writer writes while any
// wait, and once none does, sleeps until kWakeCount of them do, or the program waits for them:
// a wake-up for every second buffer, as the reader's (read_ahead_posix.cpp, which has the
// figures).
constexpr uint64_t kBuffers = 3, kWakeCount = 2;

struct WriteBehind {
    int fd = -1;
    pthread_t thread{};
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    unsigned char* buffers[kBuffers] = {}; // the writer's own copies of the bytes handed over
    size_t rooms[kBuffers] = {}, counts[kBuffers] = {};
    uint64_t queued = 0;  // the buffers handed over: the nth in buffers[n % kBuffers]
    uint64_t written = 0; // the buffers written
    bool stop = false;
    bool writerWaits = false, programWaits = false; // who sleeps on changed
    bool failed = false;                            // a write failed: nothing more is written
    uint16_t code = 0;                              // its failure, until answered
    int error = 0;
};

namespace {

void* Writer(void* arg) {
    WriteBehind& w = *static_cast<WriteBehind*>(arg);
    pthread_mutex_lock(&w.lock);
    for (;;) {
        if (w.written == w.queued) {
            if (w.stop) break;
            // Woken for kWakeCount buffers, or for fewer that the program waits for.
            w.writerWaits = true;
            while (!w.stop && (w.queued == w.written ||
                               (!w.programWaits && w.queued - w.written < kWakeCount)))
                pthread_cond_wait(&w.changed, &w.lock);
            w.writerWaits = false;
            continue;
        }
        const uint64_t n = w.written;
        const bool failed = w.failed; // then the bytes after the failure are dropped
        pthread_mutex_unlock(&w.lock);
        const uint16_t code =
            failed ? 0 : WriteAll(w.fd, w.buffers[n % kBuffers], w.counts[n % kBuffers]);
        const int error = errno;
        pthread_mutex_lock(&w.lock);
        if (code != 0) {
            w.failed = true;
            w.code = code;
            w.error = error;
        }
        w.written = n + 1;
        if (w.programWaits) pthread_cond_broadcast(&w.changed);
    }
    pthread_mutex_unlock(&w.lock);
    return nullptr;
}

// A writer for fd, or nullptr where no thread can be had. The thread takes no signal: they
// stay with the program, whose handlers and waits expect them.
WriteBehind* Start(int fd) {
    WriteBehind* w = new (std::nothrow) WriteBehind;
    if (!w) return nullptr;
    w->fd = fd;
    sigset_t all, kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    const int started = pthread_create(&w->thread, nullptr, Writer, w);
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    if (started != 0) {
        delete w;
        return nullptr;
    }
    return w;
}

// Waits, with the lock held, until at most most buffers wait to be written (0: all are written),
// waking the writer for those that wait; answers its failure, once.
uint16_t WaitFor(WriteBehind& w, uint64_t most) {
    while (w.queued - w.written > most) {
        w.programWaits = true;
        if (w.writerWaits) pthread_cond_broadcast(&w.changed);
        pthread_cond_wait(&w.changed, &w.lock);
    }
    w.programWaits = false;
    const uint16_t code = w.code;
    if (code != 0) errno = w.error;
    w.code = 0;
    return code;
}

} // namespace

uint16_t WriteLater(WriteBehind*& behind, int fd, const void* bytes, size_t count) {
    if (!behind && faultSeamOn) return WriteFile(fd, bytes, count);
    if (!behind) behind = Start(fd);
    if (!behind) return WriteFile(fd, bytes, count);
    WriteBehind& w = *behind;
    pthread_mutex_lock(&w.lock);
    const uint16_t code = WaitFor(w, kBuffers - 1); // a buffer free
    pthread_mutex_unlock(&w.lock);
    if (code != 0) return code;
    if (uint16_t fault = InjectedFault(FileOp::Write, Name{nullptr, 0})) return fault;
    const size_t i = w.queued % kBuffers; // the writer does not look at it until it is queued
    if (w.rooms[i] < count) {
        unsigned char* bigger = new (std::nothrow) unsigned char[count];
        if (!bigger) { // no room to copy into: written here, after those before
            pthread_mutex_lock(&w.lock);
            const uint16_t before = WaitFor(w, 0);
            const bool failed = w.failed;
            pthread_mutex_unlock(&w.lock);
            return before != 0 || failed ? before : WriteAll(fd, bytes, count);
        }
        delete[] w.buffers[i];
        w.buffers[i] = bigger;
        w.rooms[i] = count;
    }
    std::memcpy(w.buffers[i], bytes, count);
    pthread_mutex_lock(&w.lock);
    w.counts[i] = count;
    w.queued++;
    if (w.writerWaits && w.queued - w.written >= kWakeCount) pthread_cond_broadcast(&w.changed);
    pthread_mutex_unlock(&w.lock);
    return 0;
}

uint16_t FinishWrites(WriteBehind*& behind) {
    if (!behind) return 0;
    WriteBehind* w = behind;
    behind = nullptr;
    pthread_mutex_lock(&w->lock);
    const uint16_t code = WaitFor(*w, 0);
    const int error = errno;
    w->stop = true;
    pthread_cond_broadcast(&w->changed);
    pthread_mutex_unlock(&w->lock);
    pthread_join(w->thread, nullptr);
    for (unsigned char* buffer : w->buffers) delete[] buffer;
    delete w;
    errno = error;
    return code;
}

} // namespace dos
