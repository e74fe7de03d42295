#include "platform/terminal_takeover.h"

#include "platform/host_io.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// Everything the signal handler needs, set before the handlers go in.
volatile sig_atomic_t takenOver = 0;
int savedInputFd = -1;
int savedOutputFd = -1;
const char* leaveText = "";
termios savedMode;
struct sigaction earlierHandlers[kSignalCount];

// Only async-signal-safe calls: this also runs inside the signal handler.
void Restore() {
    WriteAll(savedOutputFd, leaveText, std::strlen(leaveText));
    tcsetattr(savedInputFd, TCSADRAIN, &savedMode);
}

void GiveBackAndEnd(int signal) {
    if (takenOver) Restore();
    takenOver = 0;
    std::signal(signal, SIG_DFL);
    raise(signal);
}

} // namespace

bool TerminalCanBeTakenOver(int inputFd, int outputFd) {
    const char* term = std::getenv("TERM");
    return isatty(inputFd) && isatty(outputFd) && term && *term && std::strcmp(term, "dumb") != 0 &&
           tcgetpgrp(inputFd) == getpgrp();
}

bool TakeOverTerminal(int inputFd, int outputFd, const char* enter, const char* leave) {
    if (takenOver || tcgetattr(inputFd, &savedMode) != 0) return false;
    savedInputFd = inputFd;
    savedOutputFd = outputFd;
    leaveText = leave;

    struct sigaction action = {};
    action.sa_handler = GiveBackAndEnd;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; i++) sigaddset(&action.sa_mask, kEndingSignals[i]);
    for (int i = 0; i < kSignalCount; i++) {
        sigaction(kEndingSignals[i], nullptr, &earlierHandlers[i]);
        // Only a signal that would end the program as it is: one the program ignores (nohup) or
        // handles itself stays so.
        if (earlierHandlers[i].sa_handler == SIG_DFL)
            sigaction(kEndingSignals[i], &action, nullptr);
    }
    takenOver = 1;

    termios raw = savedMode;
    // The interrupt and quit keys stay signals; the suspend key goes, as a job stopped now would
    // leave its shell a raw terminal.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(inputFd, TCSANOW, &raw);
    WriteAll(outputFd, enter, std::strlen(enter));
    return true;
}

void GiveBackTerminal() {
    if (!takenOver) return;
    Restore();
    takenOver = 0;
    for (int i = 0; i < kSignalCount; i++)
        sigaction(kEndingSignals[i], &earlierHandlers[i], nullptr);
}
