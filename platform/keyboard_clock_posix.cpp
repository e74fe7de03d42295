#include "platform/keyboard_clock.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {

// The bytes of one escape sequence arrive together; allow a slow line this long between them.
constexpr int kSequenceGapMilliseconds = 50;
constexpr uint8_t kNoCode = 3;
constexpr int kLongestSequence = 16;

bool Waiting(int fd, int timeoutMilliseconds) {
    pollfd p = {fd, POLLIN, 0};
    int n;
    do n = poll(&p, 1, timeoutMilliseconds);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

// The next byte when one comes within the gap.
bool NextByte(int fd, int timeoutMilliseconds, uint8_t* byte) {
    if (!Waiting(fd, timeoutMilliseconds)) return false;
    ssize_t n;
    do n = read(fd, byte, 1);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

struct SequenceKey {
    char final;
    uint8_t number; // the first parameter of a sequence ending in '~', else 0
    uint8_t scanCode;
};

const SequenceKey kSequenceKeys[] = {
    {'A', 0, 0x48},  {'B', 0, 0x50},  {'C', 0, 0x4D},  {'D', 0, 0x4B},  {'H', 0, 0x47},
    {'F', 0, 0x4F},  {'P', 0, 0x3B},  {'Q', 0, 0x3C},  {'R', 0, 0x3D},  {'S', 0, 0x3E},
    {'~', 1, 0x47},  {'~', 2, 0x52},  {'~', 3, 0x53},  {'~', 4, 0x4F},  {'~', 5, 0x49},
    {'~', 6, 0x51},  {'~', 7, 0x47},  {'~', 8, 0x4F},  {'~', 11, 0x3B}, {'~', 12, 0x3C},
    {'~', 13, 0x3D}, {'~', 14, 0x3E}, {'~', 15, 0x3F}, {'~', 17, 0x40}, {'~', 18, 0x41},
    {'~', 19, 0x42}, {'~', 20, 0x43}, {'~', 21, 0x44}, {'~', 23, 0x85}, {'~', 24, 0x86},
};

uint8_t ExtendedKey(Keyboard& keyboard, uint8_t scanCode) {
    if (scanCode == 0) return kNoCode;
    keyboard.pendingScanCode = scanCode;
    return 0;
}

uint8_t ScanCodeOf(char final, int number) {
    if (final != '~') number = 0;
    for (const SequenceKey& key : kSequenceKeys)
        if (key.final == final && key.number == number) return key.scanCode;
    return 0;
}

// After ESC: a lone ESC is the Esc key; ESC O and a letter, or ESC [, parameters and a final
// byte, are cursor and function keys; ESC and any other byte is a key with Alt.
uint8_t EscapeKey(Keyboard& keyboard) {
    uint8_t byte;
    if (!NextByte(keyboard.fd, kSequenceGapMilliseconds, &byte)) return 27;
    if (byte == 'O') {
        if (!NextByte(keyboard.fd, kSequenceGapMilliseconds, &byte)) return kNoCode;
        return ExtendedKey(keyboard, ScanCodeOf(char(byte), 0));
    }
    if (byte != '[') return kNoCode;
    int number = 0;
    bool firstParameter = true;
    for (int i = 0; i < kLongestSequence; i++) {
        if (!NextByte(keyboard.fd, kSequenceGapMilliseconds, &byte)) return kNoCode;
        if (i == 0 && byte == '[') { // the Linux console's F1 to F5: ESC [ [ A to E
            if (!NextByte(keyboard.fd, kSequenceGapMilliseconds, &byte)) return kNoCode;
            return ExtendedKey(keyboard, byte >= 'A' && byte <= 'E' ? 0x3B + (byte - 'A') : 0);
        }
        if (byte >= 0x40 && byte <= 0x7E)
            return ExtendedKey(keyboard, ScanCodeOf(char(byte), number));
        if (byte >= '0' && byte <= '9' && firstParameter)
            number = number * 10 + (byte - '0');
        else if (byte == ';')
            firstParameter = false;
        else if (byte < 0x20 || byte > 0x3F)
            return kNoCode; // not a sequence after all
        if (number > 255) number = 255;
    }
    return kNoCode;
}

// The bytes after the first of a UTF-8 character belong to the same key.
void SkipRestOfCharacter(int fd, uint8_t first) {
    int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
    uint8_t byte;
    while (more-- > 0 && NextByte(fd, kSequenceGapMilliseconds, &byte)) {
    }
}

} // namespace

ClockTime ReadClock() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    return {uint8_t(local.tm_hour), uint8_t(local.tm_min), uint8_t(local.tm_sec),
            uint8_t(now.tv_nsec / 10000000)};
}

bool KeyWaiting(Keyboard& keyboard, int timeoutMilliseconds) {
    return keyboard.pendingScanCode != 0 || Waiting(keyboard.fd, timeoutMilliseconds);
}

uint8_t ReadKey(Keyboard& keyboard) {
    if (keyboard.pendingScanCode != 0) {
        uint8_t scanCode = keyboard.pendingScanCode;
        keyboard.pendingScanCode = 0;
        return scanCode;
    }
    uint8_t byte;
    if (!NextByte(keyboard.fd, 0, &byte)) return kNoCode;
    if (byte == 0) return ExtendedKey(keyboard, 3); // Ctrl-@, as the PC gives it
    if (byte == 27) return EscapeKey(keyboard);
    SkipRestOfCharacter(keyboard.fd, byte);
    return byte;
}
