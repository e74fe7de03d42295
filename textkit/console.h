// The console: the always-open text target of the run's messages, in the 16 PC text colours.
//
// It writes to a descriptor (standard output in the program) and hands every message over in
// one piece as soon as it ends, with a line end or, on a terminal, a status line's carriage
// return; elsewhere status lines wait for the next line end or a full buffer. On a
// terminal the PC colours become ANSI foreground codes, blinking SGR 5 / 25, and
// ClearToEndOfLine erases to the end of the row; no background code is ever sent, so the
// background stays as found. Anywhere else (a pipe, a file) only the characters the run writes
// go out: no escape sequence at all, a WriteLine ends in CR LF and a status line in a lone CR.
//
// Like a line file it obeys the I/O status: while a failure is pending WriteText and WriteLine
// show nothing; SetTextColour and ClearToEndOfLine are performed regardless. Once the run is
// stopping on an interrupt, a console whose other end takes nothing (a pipe nobody reads) is
// left behind: nothing more goes to it, so that the stop does not wait on it.
#pragma once

#include "textkit/line_file.h"
#include "textkit/short_text.h"

#include <cstdint>

enum class ConsoleMode : uint8_t {
    Plain,           // not a terminal: characters only
    Terminal,        // a terminal: colours and erasing
    TerminalNoColour // a terminal whose user asked for no colour (NO_COLOR): erasing only
};

struct Console {
    Console(IoStatus& status, int descriptor, ConsoleMode consoleMode)
        : io(&status), fd(descriptor), mode(consoleMode) {}

    IoStatus* io;
    int fd;
    ConsoleMode mode;
    bool coloured = false;   // a colour code went out, so the terminal's defaults need restoring
    bool leftBehind = false; // a stopping run's write was not taken: the rest is not handed over
    size_t held = 0;         // bytes of an unfinished message in pending
    char pending[4096];
};

// Copies the bytes to out as a terminal may be given them, answering how many went out: a
// well-formed UTF-8 sequence and a printable ASCII byte stay; a control (C0, DEL, or a C1 as
// UTF-8) becomes one '?', and so does each byte that is part of no well-formed sequence (an
// overlong form, a surrogate, a code above U+10FFFF, a cut or lone byte), so that no decoder of
// a terminal can find a control in what goes out. out must hold count bytes.
size_t ShownOnTerminal(const char* bytes, size_t count, char* out);

// The mode for a console on that descriptor: Terminal when it is one (TerminalNoColour when
// NO_COLOR is set and not empty), else Plain.
ConsoleMode ConsoleModeOf(int fd);

// The ANSI foreground colour (30-37, 90-97) of a PC colour number 0-15; add 10 for the
// background.
int AnsiColour(uint8_t pcColour);

void WriteText(Console& console, const ShortText& text);
void WriteText(Console& console, char c);
void WriteText(Console& console, int32_t number);
void WriteLine(Console& console, const ShortText& text);

// Colour numbers 0-15 are the PC text colours; 16 and up blink in the colour of the low four
// bits.
void SetTextColour(Console& console, uint8_t colour);

// Blanks the cursor's row from the cursor to its end; the cursor stays.
void ClearToEndOfLine(Console& console);

// A transient progress message: clears the row, writes the message and returns the cursor to
// the row's start without a line feed, so that the next message overwrites it.
void StatusLine(Console& console, const ShortText& message);

// Hands over what is held of an unfinished message.
void FlushConsole(Console& console);

// Gives the terminal back its own default attributes when a colour was set, and hands over
// what is held. Call at exit.
void RestoreConsole(Console& console);
