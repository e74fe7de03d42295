#include "platform/read_ahead.h"

#include "platform/dos_files.h"
#include "platform/fault_seam.h"
#include "platform/interrupts.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sys/stat.h>

namespace dos {

struct ReadAhead {
    int fd = -1;
    size_t size = 0, gap = 0;
    pthread_t thread{};
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    unsigned char* buffers[2] = {nullptr, nullptr};
    int reading = 0;    // the buffer the reader fills next, or is filling
    bool wanted = true; // the reader is to read a piece into buffers[reading]
    bool ready = false; // it did: the piece, its length and its outcome wait to be taken
    bool stop = false;
    bool over = false; // the end or a failure was taken: nothing more is read
    size_t got = 0, found = 0;
    unsigned char find = 0;
    uint16_t code = 0;
    int error = 0;
};

namespace {

void* Reader(void* arg) {
    ReadAhead& r = *static_cast<ReadAhead*>(arg);
    pthread_mutex_lock(&r.lock);
    for (;;) {
        while (!r.wanted && !r.stop) pthread_cond_wait(&r.changed, &r.lock);
        if (r.stop) break;
        r.wanted = false;
        unsigned char* const into = r.buffers[r.reading] + r.gap;
        pthread_mutex_unlock(&r.lock);
        size_t got = 0;
        const uint16_t code = ReadPiece(r.fd, into, r.size, &got);
        const int error = errno;
        // Found here, the byte costs the program no look at the piece: 2 % faster at 100 MB.
        const void* first = std::memchr(into, r.find, got);
        pthread_mutex_lock(&r.lock);
        r.found = first ? size_t(static_cast<const unsigned char*>(first) - into) : got;
        r.got = got;
        r.code = code;
        r.error = error;
        r.ready = true;
        pthread_cond_broadcast(&r.changed);
    }
    pthread_mutex_unlock(&r.lock);
    return nullptr;
}

void Free(ReadAhead* r) {
    delete[] r->buffers[0];
    delete[] r->buffers[1];
    delete r;
}

} // namespace

ReadAhead* StartReadAhead(int fd, size_t size, size_t gap, unsigned char find) {
    // Only a regular file: a read of a pipe may wait for ever, where the program's own read
    // would end at an interrupt.
    struct stat st;
    if (faultSeamOn || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    ReadAhead* r = new (std::nothrow) ReadAhead;
    if (!r) return nullptr;
    r->fd = fd;
    r->size = size;
    r->gap = gap;
    r->find = find;
    for (unsigned char*& buffer : r->buffers)
        buffer = new (std::nothrow) unsigned char[gap + size + 16];
    // The thread takes no signal: they stay with the program, whose handlers expect them.
    sigset_t all, kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    const bool started =
        r->buffers[0] && r->buffers[1] && pthread_create(&r->thread, nullptr, Reader, r) == 0;
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    if (!started) {
        Free(r);
        return nullptr;
    }
    return r;
}

uint16_t TakePiece(ReadAhead& r, const unsigned char* kept, size_t count, unsigned char** start,
                   size_t* got, size_t* found) {
    *got = *found = 0;
    *start = const_cast<unsigned char*>(kept);
    if (r.over) return 0; // at the end still
    pthread_mutex_lock(&r.lock);
    while (!r.ready) pthread_cond_wait(&r.changed, &r.lock);
    const int taken = r.reading;
    unsigned char* const piece = r.buffers[taken] + r.gap;
    if (count > 0) std::memcpy(piece - count, kept, count); // before the reader reads there
    *start = piece - count;
    const size_t length = r.got, first = r.found;
    const uint16_t code = r.code;
    const int error = r.error;
    r.ready = false;
    if (code == 0 && length > 0) { // the next piece into the buffer given back
        r.reading = 1 - taken;
        r.wanted = true;
        pthread_cond_broadcast(&r.changed);
    } else {
        r.over = true;
    }
    pthread_mutex_unlock(&r.lock);
    if (uint16_t fault = InjectedFault(FileOp::Read, Name{nullptr, 0})) return fault;
    if (InterruptSignal()) {
        errno = EINTR;
        return kInterrupted;
    }
    if (code != 0) {
        errno = error;
        return code;
    }
    *got = length;
    *found = first;
    return 0;
}

void EndReadAhead(ReadAhead*& ahead) {
    if (!ahead) return;
    ReadAhead* r = ahead;
    ahead = nullptr;
    pthread_mutex_lock(&r->lock);
    r->stop = true;
    pthread_cond_broadcast(&r->changed);
    pthread_mutex_unlock(&r->lock);
    pthread_join(r->thread, nullptr); // after the read under way, if any
    Free(r);
}

} // namespace dos
