/*
 * Answers the console services with direct POSIX calls, keeping no state of its own; ignored
 * signals turn into write errors that end WriteAll.
 */
#include "platform/host_io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

void WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        count -= size_t(n);
    }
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
