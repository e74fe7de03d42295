#include "platform/turns.h"

#include "platform/interrupts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace {

// Locks the file open at fd, polling while another holds it: a blocking lock could miss an
// interrupt that came just before it. False when an interrupt came.
bool Lock(int fd, Turn turn, bool* announced, void (*waiting)(void*, Turn), void* context) {
    for (;;) {
        if (InterruptSignal()) return false;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return true; // no locks here: go on
        if (errno == EWOULDBLOCK && !*announced) {
            *announced = true;
            waiting(context, turn);
        }
        const timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

} // namespace

bool TakeTurns(Turns& turns, dos::Name scene, void (*waiting)(void*, Turn), void* context) {
    bool announced = false;
    turns.folderFd = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (turns.folderFd >= 0 && !Lock(turns.folderFd, Turn::Folder, &announced, waiting, context))
        return false;
    // The scene as the file services find it; one that cannot be opened has no turn to take.
    if (dos::OpenToLock(scene, &turns.sceneFd) != 0) turns.sceneFd = -1;
    return turns.sceneFd < 0 || Lock(turns.sceneFd, Turn::Scene, &announced, waiting, context);
}

void EndTurns(Turns& turns) {
    for (int* fd : {&turns.sceneFd, &turns.folderFd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}
