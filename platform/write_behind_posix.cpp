#include "platform/write_behind.h"

#include "platform/dos_files.h"
#include "platform/fault_seam.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <pthread.h>

namespace dos {

struct WriteBehind {
    int fd = -1;
    pthread_t thread{};
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    unsigned char* bytes = nullptr; // the writer's own copy of the bytes handed over
    size_t room = 0;
    size_t count = 0; // bytes waiting to be written: 0 while the writer is idle
    bool stop = false;
    uint16_t code = 0; // the first failure, until answered
    int error = 0;
};

namespace {

void* Writer(void* arg) {
    WriteBehind& w = *static_cast<WriteBehind*>(arg);
    pthread_mutex_lock(&w.lock);
    for (;;) {
        while (w.count == 0 && !w.stop) pthread_cond_wait(&w.changed, &w.lock);
        if (w.count == 0) break; // stopped, and nothing left
        pthread_mutex_unlock(&w.lock);
        const uint16_t code = WriteAll(w.fd, w.bytes, w.count);
        const int error = errno;
        pthread_mutex_lock(&w.lock);
        if (code != 0 && w.code == 0) {
            w.code = code;
            w.error = error;
        }
        w.count = 0;
        pthread_cond_broadcast(&w.changed);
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

// Waits until the writer is idle; answers its failure, once.
uint16_t Idle(WriteBehind& w) {
    pthread_mutex_lock(&w.lock);
    while (w.count != 0) pthread_cond_wait(&w.changed, &w.lock);
    const uint16_t code = w.code;
    const int error = w.error;
    w.code = 0;
    pthread_mutex_unlock(&w.lock);
    if (code != 0) errno = error;
    return code;
}

} // namespace

uint16_t WriteLater(WriteBehind*& behind, int fd, const void* bytes, size_t count) {
    if (!behind && faultSeamOn) return WriteFile(fd, bytes, count);
    if (!behind) behind = Start(fd);
    if (!behind) return WriteFile(fd, bytes, count);
    WriteBehind& w = *behind;
    if (uint16_t code = Idle(w)) return code;
    if (uint16_t fault = InjectedFault(FileOp::Write, Name{nullptr, 0})) return fault;
    if (w.room < count) {
        unsigned char* bigger = new (std::nothrow) unsigned char[count];
        if (!bigger) return WriteAll(fd, bytes, count); // no room to copy into: written here
        delete[] w.bytes;
        w.bytes = bigger;
        w.room = count;
    }
    std::memcpy(w.bytes, bytes, count);
    pthread_mutex_lock(&w.lock);
    w.count = count;
    pthread_cond_broadcast(&w.changed);
    pthread_mutex_unlock(&w.lock);
    return 0;
}

uint16_t FinishWrites(WriteBehind*& behind) {
    if (!behind) return 0;
    WriteBehind* w = behind;
    behind = nullptr;
    const uint16_t code = Idle(*w);
    const int error = errno;
    pthread_mutex_lock(&w->lock);
    w->stop = true;
    pthread_cond_broadcast(&w->changed);
    pthread_mutex_unlock(&w->lock);
    pthread_join(w->thread, nullptr);
    delete[] w->bytes;
    delete w;
    errno = error;
    return code;
}

} // namespace dos
