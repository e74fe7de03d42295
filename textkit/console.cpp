#include "textkit/console.h"

#include "platform/host_io.h"
#include "platform/interrupts.h"

#include <cstring>

namespace {

// The screen never refuses text: a console that went away (a closed pipe) is simply not written.
// One that a stopping run's write found not taking is not written again: each further write
// would wait for it once more.
void Hand(Console& console, const char* bytes, size_t count) {
    if (console.leftBehind) return;
    if (!WriteAll(console.fd, bytes, count) && InterruptSignal()) console.leftBehind = true;
}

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

// The text as it goes out, and its length: on a terminal no byte of a name read from a file may
// act as a command (a title, a cleared screen), so its controls show as "?".
const char* Visible(const Console& console, const ShortText& text, char* copy, size_t* count) {
    if (console.mode == ConsoleMode::Plain) {
        *count = text.len;
        return text.data;
    }
    *count = ShownOnTerminal(text.data, text.len, copy);
    return copy;
}

} // namespace

namespace {

// The length of the well-formed UTF-8 sequence at bytes[i] (the shortest form, no surrogate,
// nothing above U+10FFFF), or 0 when none starts there: what each lead byte allows as its
// second byte comes from the table of well-formed sequences.
size_t SequenceAt(const unsigned char* bytes, size_t i, size_t count) {
    const unsigned char c = bytes[i];
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;  // below: overlong
        if (c == 0xED) high = 0x9F; // above: surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;  // below: overlong
        if (c == 0xF4) high = 0x8F; // above: past U+10FFFF
    } else {
        return 0;
    }
    if (count - i < length || bytes[i + 1] < low || bytes[i + 1] > high) return 0;
    for (size_t k = 2; k < length; k++)
        if ((bytes[i + k] & 0xC0) != 0x80) return 0;
    return length;
}

} // namespace

size_t ShownOnTerminal(const char* text, size_t count, char* out) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t n = 0;
    for (size_t i = 0; i < count;) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            out[n++] = c < 0x20 || c == 0x7F ? '?' : char(c);
            i++;
            continue;
        }
        const size_t length = SequenceAt(bytes, i, count);
        // A C1 control (U+0080 to U+009F) is C2 80 to C2 9F; a byte of no sequence goes alone.
        if (length == 0 || (c == 0xC2 && bytes[i + 1] <= 0x9F)) {
            out[n++] = '?';
            i += length ? length : 1;
            continue;
        }
        std::memcpy(out + n, text + i, length);
        n += length;
        i += length;
    }
    return n;
}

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
    if (!Shows(console)) return;
    char copy[ShortText::kCapacity];
    size_t count;
    const char* shown = Visible(console, text, copy, &count);
    Emit(console, shown, count);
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
    size_t count;
    const char* shown = Visible(console, text, line, &count);
    if (shown != line) std::memcpy(line, shown, count);
    line[count] = '\r';
    line[count + 1] = '\n';
    Emit(console, line, count + 2);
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
