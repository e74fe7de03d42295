#include "platform/keyboard_clock.h"

#include <io.h>
#include <windows.h>

namespace {

constexpr uint8_t kNoCode = 3;

HANDLE InputOf(const Keyboard& keyboard) { return HANDLE(_get_osfhandle(keyboard.fd)); }

// Drops the console's events that are no key being pressed (releases, the mouse, resizing),
// so that waiting for a key sees only keys.
bool KeyDownFirst(HANDLE h) {
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!PeekConsoleInputW(h, &record, 1, &n)) return true; // no console: nothing to wait for
        if (n == 0) return false;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return true;
        ReadConsoleInputW(h, &record, 1, &n);
    }
}

// The PC scan codes of the keys the console reports without a character.
uint8_t ScanCodeOf(WORD virtualKey, WORD scanCode) {
    switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN: return 0; // no key of their own
    default: return uint8_t(scanCode);
    }
}

} // namespace

ClockTime ReadClock() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {uint8_t(now.wHour), uint8_t(now.wMinute), uint8_t(now.wSecond),
            uint8_t(now.wMilliseconds / 10)};
}

bool KeyWaiting(Keyboard& keyboard, int timeoutMilliseconds) {
    if (keyboard.pendingScanCode != 0) return true;
    const HANDLE h = InputOf(keyboard);
    if (KeyDownFirst(h)) return true;
    if (WaitForSingleObject(h, DWORD(timeoutMilliseconds)) != WAIT_OBJECT_0) return false;
    return KeyDownFirst(h);
}

uint8_t ReadKey(Keyboard& keyboard) {
    if (keyboard.pendingScanCode != 0) {
        const uint8_t scanCode = keyboard.pendingScanCode;
        keyboard.pendingScanCode = 0;
        return scanCode;
    }
    const HANDLE h = InputOf(keyboard);
    if (!KeyDownFirst(h)) return kNoCode;
    INPUT_RECORD record;
    DWORD n = 0;
    if (!ReadConsoleInputW(h, &record, 1, &n) || n == 0) return kNoCode;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const wchar_t c = key.uChar.UnicodeChar;
    if (c != 0) return c < 0x80 ? uint8_t(c) : uint8_t(0xC0 | (c >> 6 & 0x1F)); // UTF-8's lead
    const uint8_t scanCode = ScanCodeOf(key.wVirtualKeyCode, key.wVirtualScanCode);
    if (scanCode == 0) return kNoCode;
    keyboard.pendingScanCode = scanCode;
    return 0;
}
