// The PC's keyboard and clock on a POSIX terminal.
//
// A key is read as the one-byte code of the console; an extended key (cursor and function
// keys, which a terminal sends as an escape sequence) reads as 0 first and as its PC scan code
// at the next read. A key is always taken whole, so that no part of an escape sequence or of a
// UTF-8 character is left behind for whatever reads the terminal next.
#pragma once

#include <cstdint>

struct ClockTime {
    uint8_t hours;
    uint8_t minutes;
    uint8_t seconds;
    uint8_t hundredths;
};

// The local time of day.
ClockTime ReadClock();

// A keyboard reading a terminal in raw mode (see terminal_takeover.h), or any other descriptor.
struct Keyboard {
    int fd;
    uint8_t pendingScanCode = 0; // the second half of an extended key already taken
};

// True when a key is waiting; waits for one up to timeoutMilliseconds first. Also true when the
// descriptor has ended or failed, so that a reader of keys is not kept waiting by it.
bool KeyWaiting(Keyboard& keyboard, int timeoutMilliseconds);

// Takes one key. Ordinary keys read as their byte (Ctrl-C as 3, Enter as 13, Esc as 27; the
// first byte of a UTF-8 character), Ctrl-@ and the known escape sequences as 0 and then a scan
// code. An escape sequence without a PC key, or a descriptor with nothing to read, reads as 3:
// a key with neither character code nor scan code.
uint8_t ReadKey(Keyboard& keyboard);

// The devices that a wait for the user polls, as plain procedures so that a test can supply
// its own.
struct KeyboardAndClock {
    ClockTime (*readClock)();
    bool (*keyWaiting)();
    uint8_t (*readKey)();
};
