#include "platform/interrupts.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile sig_atomic_t caught = 0;

void Note(int signal) {
    if (caught == 0) caught = signal; // a second interrupt while stopping changes nothing
}

} // namespace

void CatchInterrupts() {
    struct sigaction action = {};
    action.sa_handler = Note;
    // Held back while one is handled: signals pending together are otherwise all handled at
    // once, the last first, and the first that came would not be the one noted.
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    action.sa_flags = 0; // no SA_RESTART: a wait returns to look at the signal
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction earlier;
        if (sigaction(signal, nullptr, &earlier) == 0 && earlier.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

int InterruptSignal() { return caught; }

void ForgetInterrupt() { caught = 0; }
