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

// Pieces are read into a ring of buffers, in the file's order. The program holds the last
// piece it took; the reader reads on while a buffer is free, and once none is, sleeps until
// kWakeRoom of them are. The wake-up of a sleeping thread is the dear part of a hand-over (on
// this virtual machine, its inter-processor interrupt): with a wake-up for every second piece
// read and every second buffer written (write_behind_posix.cpp) in place of every one, a 100 MB
// scene converts in 0.89 to 0.90 of the time on tmpfs, 0.96 to 0.99 on the disk. Wake-ups
// for every fourth or sixth were no faster.
constexpr uint64_t kPieces = 4, kWakeRoom = 2;

struct ReadAhead {
    struct Piece {
        size_t got = 0, found = 0;
        uint16_t code = 0;
        int error = 0;
    };
    int fd = -1;
    size_t size = 0, gap = 0;
    unsigned char find = 0;
    pthread_t thread{};
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    unsigned char* buffers[kPieces] = {};
    Piece pieces[kPieces];
    uint64_t read = 0;  // the pieces read: piece n lies in buffers[n % kPieces]
    uint64_t taken = 0; // the pieces the program took: it holds the last of them still
    bool ended = false; // the reader read the end or a failure: it reads no more
    bool over = false;  // the program took it
    bool stop = false;
    bool readerWaits = false, programWaits = false; // who sleeps on changed
};

namespace {

// The buffers the reader may fill: all but the one the program holds and those read for it.
uint64_t Room(const ReadAhead& r) { return kPieces - 1 - (r.read - r.taken); }

void* Reader(void* arg) {
    ReadAhead& r = *static_cast<ReadAhead*>(arg);
    pthread_mutex_lock(&r.lock);
    while (!r.stop && !r.ended) {
        if (Room(r) == 0) {
            r.readerWaits = true;
            while (!r.stop && Room(r) < kWakeRoom) pthread_cond_wait(&r.changed, &r.lock);
            r.readerWaits = false;
            continue;
        }
        const uint64_t n = r.read;
        pthread_mutex_unlock(&r.lock);
        unsigned char* const into = r.buffers[n % kPieces] + r.gap;
        ReadAhead::Piece piece;
        piece.code = ReadPiece(r.fd, into, r.size, &piece.got);
        piece.error = errno;
        // Found here, the byte costs the program no look at the piece: 2 % faster at 100 MB.
        const void* first = std::memchr(into, r.find, piece.got);
        piece.found = first ? size_t(static_cast<const unsigned char*>(first) - into) : piece.got;
        pthread_mutex_lock(&r.lock);
        r.pieces[n % kPieces] = piece;
        r.read = n + 1;
        r.ended = piece.code != 0 || piece.got == 0;
        if (r.programWaits) pthread_cond_broadcast(&r.changed);
    }
    pthread_mutex_unlock(&r.lock);
    return nullptr;
}

void Free(ReadAhead* r) {
    for (unsigned char* buffer : r->buffers) delete[] buffer;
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
    bool made = true;
    for (unsigned char*& buffer : r->buffers)
        made = made && (buffer = new (std::nothrow) unsigned char[gap + size + 16]) != nullptr;
    // The thread takes no signal: they stay with the program, whose handlers expect them.
    sigset_t all, kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    const bool started = made && pthread_create(&r->thread, nullptr, Reader, r) == 0;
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
    while (r.taken == r.read) {
        r.programWaits = true;
        pthread_cond_wait(&r.changed, &r.lock);
    }
    r.programWaits = false;
    const uint64_t n = r.taken;
    const ReadAhead::Piece piece = r.pieces[n % kPieces];
    unsigned char* const at = r.buffers[n % kPieces] + r.gap;
    // The buffer of the piece before (which kept lies in) is free once this one is taken.
    if (count > 0) std::memcpy(at - count, kept, count);
    *start = at - count;
    r.taken = n + 1;
    if (piece.code != 0 || piece.got == 0)
        r.over = true;
    else if (r.readerWaits && Room(r) >= kWakeRoom)
        pthread_cond_broadcast(&r.changed);
    pthread_mutex_unlock(&r.lock);
    if (uint16_t fault = InjectedFault(FileOp::Read, Name{nullptr, 0})) return fault;
    if (InterruptSignal()) {
        errno = EINTR;
        return kInterrupted;
    }
    if (piece.code != 0) {
        errno = piece.error;
        return piece.code;
    }
    *got = piece.got;
    *found = piece.found;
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
