#include "textkit/console.h"

#include "platform/host_io.h"

#include <cstring>

namespace {

// The screen never refuses text: a console that went away (a closed pipe) is simply not written.
void Hand(Console& console, const char* bytes, size_t count) { WriteAll(console.fd, bytes, count); }

// Holds the bytes back until the message they belong to ends: one system call per message. Off
// a terminal the status lines, one or two per object and each overwritten by the next on a
// screen, also wait for a line end or a full buffer: a pipe still gets them in order and soon.
void Emit(Console& console, const char* bytes, size_t count) {
    if (count == 0) return;
    if (console.held + count > sizeof console.pending) FlushConsole(console);
    if (count > sizeof console.pending) return Hand(console, bytes, count);
    std::memcpy(console.pending + console.held, bytes, count);
    console.held += count;
    const char last = bytes[count - 1];
    if (last == '\n' || (last == '\r' && console.mode != ConsoleMode::Plain)) FlushConsole(console);
}

bool Shows(const Console& console) { return console.io->code == 0; }

// The text as it goes out: on a terminal a control byte of a name read from a file must not
// reach the terminal as a command (a title, a cleared screen), so it shows as "?".
const char* Visible(const Console& console, const ShortText& text, char* copy) {
    if (console.mode == ConsoleMode::Plain) return text.data;
    for (int i = 0; i < text.len; i++) {
        const unsigned char c = static_cast<unsigned char>(text.data[i]);
        copy[i] = c < 0x20 || c == 0x7F ? '?' : char(c);
    }
    return copy;
}

} // namespace

void FlushConsole(Console& console) {
    Hand(console, console.pending, console.held);
    console.held = 0;
}

ConsoleMode ConsoleModeOf(int fd) {
    if (!IsTerminal(fd)) return ConsoleMode::Plain;
    const char* noColour = Environment("NO_COLOR");
    return noColour && *noColour ? ConsoleMode::TerminalNoColour : ConsoleMode::Terminal;
}

int AnsiColour(uint8_t pc) {
    // PC colour numbers count blue, green, red in their bits; ANSI counts red, green, blue.
    const int rgb = (pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2;
    return (pc & 8 ? 90 : 30) + rgb;
}

void WriteText(Console& console, const ShortText& text) {
    char copy[ShortText::kCapacity];
    if (Shows(console)) Emit(console, Visible(console, text, copy), text.len);
}

void WriteText(Console& console, char c) {
    if (Shows(console)) Emit(console, &c, 1);
}

void WriteText(Console& console, int32_t number) {
    if (!Shows(console)) return;
    char digits[11];
    Emit(console, digits, size_t(FormatNumber(number, digits)));
}

void WriteLine(Console& console, const ShortText& text) {
    if (!Shows(console)) return;
    // One piece, so that a message and its line end reach the screen together.
    char line[ShortText::kCapacity + 2];
    const char* shown = Visible(console, text, line);
    if (shown != line) std::memcpy(line, shown, text.len);
    line[text.len] = '\r';
    line[text.len + 1] = '\n';
    Emit(console, line, size_t(text.len) + 2);
}

void SetTextColour(Console& console, uint8_t colour) {
    if (console.mode != ConsoleMode::Terminal) return;
    const bool blink = colour >= 16;
    const int ansi = AnsiColour(colour & 0x0F);
    char sgr[] = {'\x1b', '[', char('0' + ansi / 10), char('0' + ansi % 10), ';', '2', '5', 'm'};
    size_t n = sizeof sgr;
    if (blink) { // "5" in place of "25"
        sgr[5] = '5';
        sgr[6] = 'm';
        n--;
    }
    Emit(console, sgr, n);
    console.coloured = true;
}

void ClearToEndOfLine(Console& console) {
    if (console.mode != ConsoleMode::Plain) Emit(console, "\x1b[K", 3);
}

void StatusLine(Console& console, const ShortText& message) {
    ClearToEndOfLine(console);
    WriteText(console, message);
    WriteText(console, '\r');
}

void RestoreConsole(Console& console) {
    if (console.coloured) Emit(console, "\x1b[0m", 4);
    FlushConsole(console);
    console.coloured = false;
}
