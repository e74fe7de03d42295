/*
 * Turns the pixel screen into one string of escape sequences and sends it when something changed.
 * RenderScreen fits the picture into a grid of half cells, two to a character cell, lets the
 * pixels behind each grid point vote for its colour, and then writes the grid out as coloured
 * blocks. ShowScreen keeps the last drawn size and change count in the TerminalDisplay, so each
 * display needs its own record.
 */
#include "run/terminal_screen.h"

#include "platform/host_io.h"
#include "textkit/console.h"

#include <algorithm>
#include <cassert>
#include <vector>

const char* const kEnterDisplay = "\x1b[?1049h\x1b[?25l";
// The clear follows the switch back, so that it empties the normal screen and not the alternate
// one.
const char* const kLeaveDisplay = "\x1b[0m\x1b[?1049l\x1b[2J\x1b[H\x1b[?25h";
const char* const kLeaveDisplayKeepingText = "\x1b[0m\x1b[?1049l\x1b[?25h";

namespace {

constexpr uint8_t kBorder = 0; // black around the screen, like a monitor's frame

constexpr uint8_t kWhite = 15;

// The colour that covers most of the screen's pixels in the box; the lowest number on a tie.
// White, the ground of the picture, counts a third, so that thin lines and small letters on it
// survive the shrinking.
uint8_t MostCommonColour(const EgaScreen& screen, int left, int top, int right, int bottom) {
    int weight[16] = {};
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++) {
            const uint8_t colour = screen.pixels[y][x] & 15;
            // Five white pixels and two black ones weigh 5 against 6, so black wins.
            weight[colour] += colour == kWhite ? 1 : 3;
        }
    return uint8_t(std::max_element(weight, weight + 16) - weight);
}

} // namespace

std::string RenderScreen(const EgaScreen& screen, int columns, int rows) {
    assert(columns >= 1 && rows >= 1);
    const int gridWidth = columns;
    const int gridHeight = 2 * rows;
    // The largest picture of the screen's shape that fits the grid of half cells.
    int width, height;
    // Compares the two shapes by cross-multiplying, without fractions. For 80 x 24 cells the grid
    // is 80 x 48: 28000 <= 30720, so the width limits, and the height is 28320 / 640 = 44 with 2
    // rows of border above.
    if (gridWidth * kScreenHeight <= gridHeight * kScreenWidth) {
        width = gridWidth;
        height = std::max(1, (gridWidth * kScreenHeight + kScreenWidth / 2) / kScreenWidth);
    } else {
        height = gridHeight;
        width = std::max(1, (gridHeight * kScreenWidth + kScreenHeight / 2) / kScreenHeight);
    }
    const int left = (gridWidth - width) / 2;
    const int top = (gridHeight - height) / 2;

    std::vector<uint8_t> grid(size_t(gridWidth) * gridHeight, kBorder);
    for (int gy = 0; gy < height; gy++) {
        const int y0 = gy * kScreenHeight / height;
        // On a grid finer than the screen both edges can fall on the same pixel; the box is kept
        // at least one pixel high, since an empty one would give colour 0.
        const int y1 = std::max(y0 + 1, (gy + 1) * kScreenHeight / height);
        for (int gx = 0; gx < width; gx++) {
            const int x0 = gx * kScreenWidth / width;
            const int x1 = std::max(x0 + 1, (gx + 1) * kScreenWidth / width);
            grid[size_t(top + gy) * gridWidth + left + gx] =
                MostCommonColour(screen, x0, y0, x1, y1);
        }
    }

    std::string frame;
    // No colour code equals -1, so the first cell sets both colours. Later cells, across row
    // starts too, send just what differs from the cell before.
    int foreground = -1;
    int background = -1;
    for (int row = 0; row < rows; row++) {
        frame += "\x1b[" + std::to_string(row + 1) + ";1H";
        for (int column = 0; column < columns; column++) {
            const int upper = AnsiColour(grid[size_t(2 * row) * gridWidth + column]);
            // An ANSI background code is its foreground code plus 10, as 37 and 47 for the same
            // colour.
            const int lower = AnsiColour(grid[size_t(2 * row + 1) * gridWidth + column]) + 10;
            if (upper != foreground && lower != background)
                frame += "\x1b[" + std::to_string(upper) + ";" + std::to_string(lower) + "m";
            else if (upper != foreground)
                frame += "\x1b[" + std::to_string(upper) + "m";
            else if (lower != background)
                frame += "\x1b[" + std::to_string(lower) + "m";
            foreground = upper;
            background = lower;
            frame += "\xe2\x96\x80"; // upper half block, in UTF-8
        }
    }
    frame += "\x1b[0m";
    return frame;
}

void ShowScreen(TerminalDisplay& display, const EgaScreen& screen) {
    int columns, rows;
    TerminalSize(display.fd, &columns, &rows);
    if (columns == display.columns && rows == display.rows &&
        screen.changes == display.changesShown)
        return;
    display.columns = columns;
    display.rows = rows;
    // Recorded before the write, whose outcome is not consulted: the same frame is not sent again
    // until the size or the count changes.
    display.changesShown = screen.changes;
    const std::string frame = RenderScreen(screen, columns, rows);
    WriteAll(display.fd, frame.data(), frame.size());
}
