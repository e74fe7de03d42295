// Interrupts: Ctrl-C (SIGINT), SIGTERM and SIGHUP ask the run to stop at its next safe point.
//
// The handler only notes the first signal. Reading a file (dos::ReadFile, or taking a piece a
// reader read ahead) then fails, so that the run ends as after any failing read, with its files
// as its failure handling leaves them; waits (the title picture, a turn) end too, and so does a
// console write that the other end does not take (WriteAll). Nothing else polls it.
#pragma once

// Catches the three signals from now on; one ignored before (nohup) stays ignored. A blocking
// call that a signal interrupts returns with EINTR rather than going on.
void CatchInterrupts();

// The number of the first signal caught, 0 while none came.
int InterruptSignal();

// Forgets a signal caught, as if none had come: for a new run in the same process.
void ForgetInterrupt();

#ifndef _WIN32
// Wakes the process once after this many milliseconds (0: not at all): a blocking call then in
// progress returns with EINTR. The first interrupt sets a wake-up of its own, for a call that
// began just as it came. Async-signal-safe; it takes the process's real-time timer (alarm).
void WakeAfter(int milliseconds);
#endif
