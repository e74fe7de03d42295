// Taking a terminal over for a full-screen display, and giving it back on every path.
//
// While taken over, the input terminal is in raw mode: no echo, no line editing, no suspend
// key, no flow control and CR not turned into LF, so that every key reaches the program as
// typed; the interrupt and quit keys still send their signals. Input already waiting is kept.
#pragma once

// True when the program can take the terminal over: input and output are terminals, TERM is set
// and not "dumb", and the program is the terminal's foreground job (a background job must not
// touch the screen or the terminal's mode).
bool TerminalCanBeTakenOver(int inputFd, int outputFd);

// Saves the input terminal's mode and sets raw mode, then writes enter to the output. From
// then until GiveBackTerminal, SIGTERM, SIGHUP and SIGQUIT that would end the program first
// give the terminal back; a signal ignored or handled before stays so. leave is kept
// (not copied) and must stay valid. False, with nothing changed, when the mode cannot be read.
bool TakeOverTerminal(int inputFd, int outputFd, const char* enter, const char* leave);

// Writes the leave text, restores the saved mode and the earlier signal handlers. Does nothing
// when the terminal is not taken over.
void GiveBackTerminal();
