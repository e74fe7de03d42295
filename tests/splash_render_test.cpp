// The screen drawn on a terminal: half-block cells in the 16 colours, fitted to the size.
#include "run/terminal_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a frame put on a terminal, read back strictly: the only sequences allowed are cursor
// placement at a row's start and the 16 colours (or a reset); every cell is an upper half
// block. Pixels are the colours of the half cells, as ANSI numbers 0-15.
struct Drawn {
    bool ok = true;
    std::string fault;
    std::vector<std::vector<int>> pixels; // 2 * rows lines of columns half cells; -1 = unwritten
};

Drawn ReadFrame(const std::string& frame, int columns, int rows) {
    Drawn d;
    d.pixels.assign(size_t(2 * rows), std::vector<int>(size_t(columns), -1));
    auto fail = [&](const std::string& why) {
        if (d.ok) d.fault = why;
        d.ok = false;
    };
    int row = -1, column = 0, foreground = -1, background = -1;
    const std::string block = "\xe2\x96\x80";
    for (size_t i = 0; i < frame.size() && d.ok;) {
        if (frame.compare(i, 3, block) == 0) {
            if (row < 0 || column >= columns)
                fail("cell outside the terminal");
            else if (foreground < 0 || background < 0)
                fail("cell without colours");
            else if (d.pixels[2 * row][column] >= 0)
                fail("cell written twice");
            else {
                d.pixels[2 * row][column] = foreground;
                d.pixels[2 * row + 1][column] = background;
            }
            column++;
            i += 3;
            continue;
        }
        if (frame.compare(i, 2, "\x1b[") != 0) {
            fail("stray byte at " + std::to_string(i));
            break;
        }
        size_t end = frame.find_first_not_of("0123456789;", i + 2);
        if (end == std::string::npos) {
            fail("unfinished sequence");
            break;
        }
        std::vector<int> numbers;
        for (size_t p = i + 2; p < end;) {
            size_t q = frame.find(';', p);
            if (q == std::string::npos || q > end) q = end;
            numbers.push_back(std::atoi(frame.substr(p, q - p).c_str()));
            p = q + 1;
        }
        if (frame[end] == 'H') {
            if (numbers.size() != 2 || numbers[0] < 1 || numbers[0] > rows || numbers[1] != 1)
                fail("cursor not placed at a row's start");
            else
                row = numbers[0] - 1, column = 0;
        } else if (frame[end] == 'm') {
            for (int n : numbers) {
                if (n >= 30 && n <= 37)
                    foreground = n - 30;
                else if (n >= 90 && n <= 97)
                    foreground = n - 90 + 8;
                else if (n >= 40 && n <= 47)
                    background = n - 40;
                else if (n >= 100 && n <= 107)
                    background = n - 100 + 8;
                else if (n == 0)
                    foreground = background = -1;
                else
                    fail("not one of the 16 colours: " + std::to_string(n));
            }
        } else {
            fail(std::string("unexpected sequence ending in ") + frame[end]);
        }
        i = end + 1;
    }
    if (d.ok && frame.size() >= 4 && frame.compare(frame.size() - 4, 4, "\x1b[0m") != 0)
        fail("attributes not reset at the end");
    for (const auto& line : d.pixels)
        for (int p : line)
            if (p < 0 && d.ok) fail("cell left unwritten");
    return d;
}

constexpr int kAnsiWhite = 15, kAnsiBlack = 0;

std::unique_ptr<EgaScreen> WhiteScreen() {
    auto screen = std::make_unique<EgaScreen>();
    EnterGraphics(*screen);
    FillBar(*screen, 0, 0, 639, 349);
    return screen;
}

} // namespace

TEST(SplashRender, FitsEverySizeKeepingTheScreensShape) {
    struct SizeCase {
        std::string name;
        int columns, rows;
    };
    const std::vector<SizeCase> cases = {
        {"classic_80x24", 80, 24},
        {"wide_200x40_limited_by_height", 200, 40},
        {"tall_40x60_limited_by_width", 40, 60},
        {"single_cell", 1, 1},
        {"larger_than_the_screen_700x200", 700, 200},
    };
    const auto screen = WhiteScreen();
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frame = RenderScreen(*screen, c.columns, c.rows);
        EXPECT_EQ(frame, RenderScreen(*screen, c.columns, c.rows));
        const Drawn d = ReadFrame(frame, c.columns, c.rows);
        ASSERT_TRUE(d.ok) << d.fault;

        // The white screen is one centred rectangle on black.
        int left = c.columns, right = -1, top = 2 * c.rows, bottom = -1, white = 0;
        for (int y = 0; y < 2 * c.rows; y++)
            for (int x = 0; x < c.columns; x++) {
                const int p = d.pixels[y][x];
                EXPECT_TRUE(p == kAnsiWhite || p == kAnsiBlack) << x << "," << y;
                if (p != kAnsiWhite) continue;
                white++;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        ASSERT_GE(right, left);
        const int width = right - left + 1, height = bottom - top + 1;
        EXPECT_EQ(white, width * height);
        EXPECT_TRUE(width == c.columns || height == 2 * c.rows) << width << "x" << height;
        // Rounding to whole half cells: half a cell off in the shorter side at most.
        const double shape = 640.0 / 350.0;
        EXPECT_NEAR(double(width) / height, shape, shape / std::min(width, height) + 0.01)
            << width << "x" << height;
        EXPECT_LE(std::abs(left - (c.columns - 1 - right)), 1);
        EXPECT_LE(std::abs(top - (2 * c.rows - 1 - bottom)), 1);
    }
}

TEST(SplashRender, ShowsEachEgaColourAsItsAnsiColour) {
    // Sixteen stripes of 40 pixels in colours 0-15 over a 160-column terminal: 10 cells each.
    auto screen = WhiteScreen();
    for (int colour = 0; colour < 16; colour++) {
        screen->fillColour = uint8_t(colour);
        FillBar(*screen, 40 * colour, 0, 40 * colour + 39, 349);
    }
    const Drawn d = ReadFrame(RenderScreen(*screen, 160, 44), 160, 44);
    ASSERT_TRUE(d.ok) << d.fault;
    // EGA numbers count blue, green, red in their low bits, ANSI numbers red, green, blue.
    const int kAnsiOfEga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int colour = 0; colour < 16; colour++)
        EXPECT_EQ(d.pixels[44][10 * colour + 5], kAnsiOfEga[colour]) << "colour " << colour;
}
