#include "run/splash_screen.h"

#include "platform/host_io.h"
#include "platform/interrupts.h"
#include "platform/terminal_takeover.h"
#include "run/ega_screen.h"
#include "run/terminal_screen.h"

#include <unistd.h>

namespace {

// How long a pass of the wait sleeps on the keyboard: short beside the clock's steps.
constexpr int kPollMilliseconds = 20;

EgaScreen screen;
TerminalDisplay display{-1}; // on the console, once graphics is entered
Keyboard keyboard{STDIN_FILENO};

// Each pass of the wait also keeps the terminal showing the screen, at its present size.
bool KeyWaitingOnTerminal() {
    ShowScreen(display, screen);
    return KeyWaiting(keyboard, kPollMilliseconds);
}

uint8_t ReadKeyOfTerminal() { return ReadKey(keyboard); }

const KeyboardAndClock kTerminal = {ReadClock, KeyWaitingOnTerminal, ReadKeyOfTerminal};

// The graphics driver is there only for a console that is a terminal the program may take over;
// a pipe, a file or a dumb terminal has none, and the splash is skipped. It has one mode:
// 640 x 350 in 16 colours. KORVEXA_NOSPLASH set and not empty asks for no picture.
bool OpenSplashGraphics(const Console& console, bool keepText) {
    const char* noSplash = Environment("KORVEXA_NOSPLASH");
    if (console.mode == ConsoleMode::Plain || (noSplash && *noSplash) ||
        !TerminalCanBeTakenOver(keyboard.fd, console.fd))
        return false;
    display = TerminalDisplay{console.fd};
    EnterGraphics(screen);
    TakeOverTerminal(keyboard.fd, display.fd, kEnterDisplay,
                     keepText ? kLeaveDisplayKeepingText : kLeaveDisplay);
    return true;
}

void CloseSplashGraphics() { GiveBackTerminal(); }

} // namespace

void WaitSecondsOrKey(uint16_t count, const KeyboardAndClock& devices) {
    uint16_t changes = 0;
    uint8_t lastSeconds = devices.readClock().seconds;
    uint8_t key = 0;
    do {
        const uint8_t seconds = devices.readClock().seconds;
        if (seconds != lastSeconds) {
            changes++;
            lastSeconds = seconds;
        }
        if (devices.keyWaiting()) key = devices.readKey();
    } while (changes < count && key == 0 && !InterruptSignal());
}

void SplashScreen(ProgramState& p) {
    if (!OpenSplashGraphics(p.console, p.textAbove)) return;
    FillBar(screen, 0, 0, kScreenWidth - 1, kScreenHeight - 1); // the whole screen white
    PutImage(screen, 110, 30, kTitlePicture, kTitlePictureSize);
    WaitSecondsOrKey(5, kTerminal);
    CloseSplashGraphics();
}
