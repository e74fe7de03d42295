#include "platform/interrupts.h"

#include <csignal>
#include <windows.h>

namespace {

volatile LONG caught = 0;

// The console's events, told as the signals a POSIX host would send for them.
BOOL WINAPI Note(DWORD event) {
    LONG signal;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: signal = SIGINT; break;
    case CTRL_CLOSE_EVENT: signal = 1; break; // the window closed: a hang-up
    default: signal = SIGTERM; break;         // logging off, shutting down
    }
    InterlockedCompareExchange(&caught, signal, 0); // a second interrupt changes nothing
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(2000); // the system ends the process when this returns: let the run stop first
    return TRUE;
}

} // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(Note, TRUE); }

int InterruptSignal() { return int(caught); }

void ForgetInterrupt() { InterlockedExchange(&caught, 0); }
