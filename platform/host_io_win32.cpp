#include "platform/host_io.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

HANDLE HandleOf(int fd) { return HANDLE(_get_osfhandle(fd)); }

bool IsConsole(HANDLE h) {
    DWORD mode;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// A console window without virtual-terminal sequences gets the console's own calls in their
// place: the program's output then shows in its colours there too. Only the sequences the
// program sends are known: ESC [ n ; m m (colours, 0 for the defaults) and ESC [ K.
struct Attributes {
    bool known = false;
    WORD original = 0;
};
Attributes attributes;

WORD ColourOfAnsi(int ansi, WORD current) {
    // ANSI counts red, green, blue in its bits; the console counts blue, green, red.
    if ((ansi >= 30 && ansi <= 37) || (ansi >= 90 && ansi <= 97)) {
        const int rgb = (ansi >= 90 ? ansi - 90 : ansi - 30);
        const WORD colour = WORD((rgb & 1) << 2 | (rgb & 2) | (rgb & 4) >> 2) |
                            WORD(ansi >= 90 ? FOREGROUND_INTENSITY : 0);
        return WORD((current & 0xFFF0) | colour);
    }
    if (ansi == 0) return attributes.original;
    return current; // blinking has no attribute of its own
}

void EraseToEndOfRow(HANDLE h) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(h, &info)) return;
    const DWORD count = DWORD(info.dwSize.X - info.dwCursorPosition.X);
    DWORD done;
    FillConsoleOutputCharacterA(h, ' ', count, info.dwCursorPosition, &done);
    FillConsoleOutputAttribute(h, info.wAttributes, count, info.dwCursorPosition, &done);
}

// Writes the bytes to a console without virtual-terminal sequences, acting on the sequences.
void WriteToOldConsole(HANDLE h, const char* bytes, size_t count) {
    if (!attributes.known) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(h, &info)) attributes.original = info.wAttributes;
        attributes.known = true;
    }
    size_t start = 0;
    for (size_t i = 0; i < count; i++) {
        if (bytes[i] != '\x1b' || i + 1 >= count || bytes[i + 1] != '[') continue;
        DWORD done;
        WriteConsoleA(h, bytes + start, DWORD(i - start), &done, nullptr);
        size_t j = i + 2;
        int numbers[4] = {0, 0, 0, 0}, n = 0;
        while (j < count && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
            if (bytes[j] == ';') {
                if (n < 3) n++;
            } else {
                numbers[n] = numbers[n] * 10 + (bytes[j] - '0');
            }
            j++;
        }
        if (j < count && bytes[j] == 'm') {
            CONSOLE_SCREEN_BUFFER_INFO info;
            WORD current = GetConsoleScreenBufferInfo(h, &info) ? info.wAttributes : 7;
            for (int k = 0; k <= n; k++) current = ColourOfAnsi(numbers[k], current);
            SetConsoleTextAttribute(h, current);
        } else if (j < count && bytes[j] == 'K') {
            EraseToEndOfRow(h);
        }
        start = j < count ? j + 1 : count;
        i = start - 1;
    }
    DWORD done;
    if (start < count) WriteConsoleA(h, bytes + start, DWORD(count - start), &done, nullptr);
}

// Whether the console at h takes virtual-terminal sequences, asking it to once.
bool TakesSequences(HANDLE h) {
    DWORD mode;
    if (!GetConsoleMode(h, &mode)) return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    return SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace

bool WriteAll(int fd, const char* bytes, size_t count) {
    const HANDLE h = HandleOf(fd);
    if (IsConsole(h) && !TakesSequences(h)) {
        WriteToOldConsole(h, bytes, count);
        return true;
    }
    while (count > 0) {
        DWORD n = 0;
        if (!WriteFile(h, bytes, DWORD(count > 0x40000000 ? 0x40000000 : count), &n, nullptr) ||
            n == 0)
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}

void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (_get_osfhandle(fd) == intptr_t(INVALID_HANDLE_VALUE) || _get_osfhandle(fd) == -2) {
            const int null = _open("NUL", _O_RDWR | _O_BINARY);
            if (null >= 0 && null != fd) {
                _dup2(null, fd);
                _close(null);
            }
        }
        // No CR LF translation: the console gets exactly the bytes the run writes.
        _setmode(fd, _O_BINARY);
    }
    // Names and the title picture's half blocks go out in UTF-8.
    SetConsoleOutputCP(CP_UTF8);
}

void QuietWriteSignals() {}

bool IsTerminal(int fd) { return IsConsole(HandleOf(fd)); }

const char* Environment(const char* name) { return std::getenv(name); }

void TerminalSize(int fd, int* columns, int* rows) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(HandleOf(fd), &info)) {
        *columns = info.srWindow.Right - info.srWindow.Left + 1;
        *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    } else {
        *columns = 80;
        *rows = 24;
    }
}
