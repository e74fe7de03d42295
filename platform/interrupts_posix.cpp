#include "platform/interrupts.h"

#include <csignal>
#include <initializer_list>
#include <sys/time.h>

namespace {

// How soon the first interrupt wakes a call that began blocking just before it was noted.
constexpr int kFirstWakeMilliseconds = 20;

volatile sig_atomic_t caught = 0;

void Note(int signal) {
    if (caught != 0) return; // a second interrupt while stopping changes nothing
    caught = signal;
    WakeAfter(kFirstWakeMilliseconds);
}

void Wake(int) {}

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
    struct sigaction wake = {};
    wake.sa_handler = Wake; // caught, not ignored: only then does it cut a blocking call short
    sigemptyset(&wake.sa_mask);
    sigaction(SIGALRM, &wake, nullptr);
}

int InterruptSignal() { return caught; }

void ForgetInterrupt() {
    WakeAfter(0);
    caught = 0;
}

// setitimer is what alarm is made of, a plain system call safe in a handler.
void WakeAfter(int milliseconds) {
    itimerval wake = {};
    wake.it_value.tv_sec = milliseconds / 1000;
    wake.it_value.tv_usec = milliseconds % 1000 * 1000;
    setitimer(ITIMER_REAL, &wake, nullptr);
}
