// Showing the in-memory EGA screen on a text terminal.
//
// The 640 x 350 screen is scaled to the terminal's size keeping its shape, centred on black,
// and drawn with upper-half-block characters in the 16 ANSI colours: each cell shows two
// pixels, its top one in the foreground colour and its bottom one in the background colour.
// The drawing assumes cells twice as high as wide, so that the two halves are square.
#pragma once

#include "run/ega_screen.h"

#include <cstdint>
#include <string>

// What to write to begin a display (the alternate screen, the cursor hidden) and to end it
// (the normal screen back, cleared, the cursor at the top left and shown again).
extern const char* const kEnterDisplay;
extern const char* const kLeaveDisplay;
// The same, leaving the text that was on the screen before it (a later run of a call).
extern const char* const kLeaveDisplayKeepingText;

// The bytes that draw the whole screen on a terminal of columns x rows cells (both at least
// 1): every cell of every row is written, with the cursor placed at the start of each row, and
// the attributes are reset at the end. The same screen and size always give the same bytes.
std::string RenderScreen(const EgaScreen& screen, int columns, int rows);

// A terminal that shows a screen, and what it shows at present.
struct TerminalDisplay {
    int fd;
    int columns = 0; // the size drawn for last; 0 before the first drawing
    int rows = 0;
    uint32_t changesShown = 0;
};

// Draws the screen when it changed since the last drawing or the terminal's size did, so that
// calling it on every pass of a wait redraws a resized terminal at once and costs nothing else.
void ShowScreen(TerminalDisplay& display, const EgaScreen& screen);
