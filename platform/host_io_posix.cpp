#include "platform/host_io.h"

#include "platform/interrupts.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// How long a write of a stopping run may wait for the other end to take something.
constexpr int kStoppingWriteMilliseconds = 20;

} // namespace

bool WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        // Once the run is stopping, a write the other end takes nothing of in a while ends:
        // the run must not wait on a reader that is not there. A write the interrupt itself
        // cut short is tried once more so (a held terminal goes on at Ctrl-C).
        const bool stopping = InterruptSignal() != 0;
        if (stopping) WakeAfter(kStoppingWriteMilliseconds);
        const ssize_t n = write(fd, bytes, count);
        const int error = errno;
        if (stopping) WakeAfter(0);
        if (n < 0 && error == EINTR && !stopping) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        // F_GETFD changes nothing, and EBADF is its answer for a closed descriptor.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is taken: this one, as those below it are open.
        const int null = open("/dev/null", O_RDWR);
        if (null != fd && null >= 0) close(null);
    }
}

void QuietWriteSignals() {
    // A write past the limit now fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

bool IsTerminal(int fd) { return isatty(fd) == 1; }

const char* Environment(const char* name) { return std::getenv(name); }

void TerminalSize(int fd, int* columns, int* rows) {
    winsize size = {};
    // Either size being 0 replaces both: 0 x 50 becomes 80 x 24.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = 80;
        size.ws_row = 24;
    }
    *columns = size.ws_col;
    *rows = size.ws_row;
}
