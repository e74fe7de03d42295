/*
 * Switches a console to unechoed, key-by-key input and virtual-terminal output, then puts it back.
 * Taking over stores both console modes and the leave text in file-wide variables, and giving back
 * reads them. The takenOver flag pairs the two calls, so repeating either changes nothing.
 */
#include "platform/terminal_takeover.h"

#include "platform/host_io.h"

#include <cstring>
#include <io.h>
#include <windows.h>

namespace {

bool takenOver = false;
HANDLE input = INVALID_HANDLE_VALUE, output = INVALID_HANDLE_VALUE;
DWORD savedInputMode = 0, savedOutputMode = 0;
int savedOutputFd = -1;
const char* leaveText = "";

} // namespace

// GetConsoleMode fails on a handle that is no console, so input or output redirected to a file or
// pipe gives false; the mode itself is not used.
bool TerminalCanBeTakenOver(int inputFd, int outputFd) {
    DWORD mode;
    return GetConsoleMode(HANDLE(_get_osfhandle(inputFd)), &mode) &&
           GetConsoleMode(HANDLE(_get_osfhandle(outputFd)), &mode);
}

bool TakeOverTerminal(int inputFd, int outputFd, const char* enter, const char* leave) {
    // A second takeover would save the already changed modes over the original ones.
    if (takenOver) return false;
    input = HANDLE(_get_osfhandle(inputFd));
    output = HANDLE(_get_osfhandle(outputFd));
    if (!GetConsoleMode(input, &savedInputMode) || !GetConsoleMode(output, &savedOutputMode))
        return false;
    // The picture is drawn with virtual-terminal sequences: a console without them gets none.
    if (!SetConsoleMode(output, savedOutputMode | ENABLE_PROCESSED_OUTPUT |
                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return false;
    // Keys one by one and unechoed; Ctrl-C stays the interrupt.
    SetConsoleMode(input, (savedInputMode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                              ENABLE_PROCESSED_INPUT);
    savedOutputFd = outputFd;
    leaveText = leave;
    takenOver = true;
    WriteAll(outputFd, enter, std::strlen(enter));
    return true;
}

void GiveBackTerminal() {
    if (!takenOver) return;
    // Written before the output mode goes back, while virtual-terminal sequences in the text are
    // still interpreted.
    WriteAll(savedOutputFd, leaveText, std::strlen(leaveText));
    SetConsoleMode(input, savedInputMode);
    SetConsoleMode(output, savedOutputMode);
    takenOver = false;
}
