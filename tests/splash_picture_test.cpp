// The title picture on the in-memory EGA screen: the image layout, the bar and the put.
#include "run/ega_screen.h"
#include "run/splash_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A picture in the image layout, built here from rows of hexadecimal colour digits, so that
// the decoding is checked against pixels written down independently.
std::vector<uint8_t> Picture(const std::vector<std::string>& rows) {
    const int width = int(rows[0].size());
    const int plane = (width + 7) / 8;
    std::vector<uint8_t> bytes = {uint8_t(width - 1), uint8_t((width - 1) >> 8),
                                  uint8_t(rows.size() - 1), uint8_t((rows.size() - 1) >> 8)};
    for (const std::string& row : rows) {
        std::vector<uint8_t> planes(4 * plane);
        for (int x = 0; x < width; x++) {
            const int colour = std::stoi(row.substr(x, 1), nullptr, 16);
            for (int i = 0; i < 4; i++) // intensity, red, green, blue
                if (colour & (8 >> i)) planes[i * plane + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        bytes.insert(bytes.end(), planes.begin(), planes.end());
    }
    return bytes;
}

// The screen allocated on its own, so that a write past its last row is caught by the address
// sanitizer.
std::unique_ptr<EgaScreen> EnteredScreen() {
    auto screen = std::make_unique<EgaScreen>();
    EnterGraphics(*screen);
    return screen;
}

} // namespace

TEST(SplashPicture, DecodesTheLayoutPlaneByPlane) {
    // Ten pixels wide: the last two sit in the second byte of each plane.
    const std::vector<std::string> rows = {"0123456789", "abcdef0f1e", "f00000000c"};
    const std::vector<uint8_t> picture = Picture(rows);
    ASSERT_EQ(picture.size(), ImageSize(10, 3));
    ASSERT_EQ(ImageWidth(picture.data()), 10);
    ASSERT_EQ(ImageHeight(picture.data()), 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(ImagePixel(picture.data(), x, y),
                      std::stoi(rows[y].substr(x, 1), nullptr, 16))
                << x << "," << y;
}

TEST(SplashPicture, TitlePictureIs411By306) {
    EXPECT_EQ(ImageWidth(kTitlePicture), 411);
    EXPECT_EQ(ImageHeight(kTitlePicture), 306);
    EXPECT_EQ(kTitlePictureSize, 63652u);
    EXPECT_EQ(ImageSize(411, 306), kTitlePictureSize);
}

TEST(SplashPicture, WhiteScreenWithThePictureAt110And30) {
    auto screen = EnteredScreen();
    FillBar(*screen, 0, 0, 639, 479);
    PutImage(*screen, 110, 30, kTitlePicture, kTitlePictureSize);
    int mismatches = 0;
    for (int y = 0; y < kScreenHeight; y++)
        for (int x = 0; x < kScreenWidth; x++) {
            const bool inside = x >= 110 && x <= 520 && y >= 30 && y <= 335;
            const uint8_t expected = inside ? ImagePixel(kTitlePicture, x - 110, y - 30) : 15;
            if (screen->pixels[y][x] != expected && mismatches++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(SplashPicture, PutReplacesWhiteOnesToo) {
    // Copy mode: the picture's white and black pixels both replace what the screen held.
    auto screen = EnteredScreen();
    screen->fillColour = 4;
    FillBar(*screen, 0, 0, 10, 10);
    const std::vector<uint8_t> picture = Picture({"f0", "0f"});
    PutImage(*screen, 3, 3, picture.data(), picture.size());
    EXPECT_EQ(screen->pixels[3][3], 15);
    EXPECT_EQ(screen->pixels[3][4], 0);
    EXPECT_EQ(screen->pixels[4][4], 15);
    EXPECT_EQ(screen->pixels[2][3], 4);
    EXPECT_EQ(screen->pixels[3][5], 4);
}

TEST(SplashPicture, DrawingIsClippedToTheScreen) {
    const std::vector<uint8_t> picture = Picture({"ccc", "ccc", "ccc"});
    struct ClipCase {
        std::string name;
        int left, top, right, bottom; // the bar, or the picture's corner in left, top
        bool bar;
        int firstRow, lastRow, firstColumn, lastColumn; // what must be drawn
    };
    const std::vector<ClipCase> cases = {
        {"bar_rows_past_349_are_clipped", 0, 340, 639, 479, true, 340, 349, 0, 639},
        {"bar_left_and_above_the_screen", -20, -5, 3, 2, true, 0, 2, 0, 3},
        {"bar_right_of_the_screen", 630, 0, 900, 0, true, 0, 0, 630, 639},
        {"picture_over_the_bottom_right_corner", 638, 348, 0, 0, false, 348, 349, 638, 639},
        {"picture_over_the_top_left_corner", -2, -1, 0, 0, false, 0, 1, 0, 0},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = EnteredScreen();
        if (c.bar) {
            screen->fillColour = 12;
            FillBar(*screen, c.left, c.top, c.right, c.bottom);
        } else {
            PutImage(*screen, c.left, c.top, picture.data(), picture.size());
        }
        int wrong = 0;
        for (int y = 0; y < kScreenHeight; y++)
            for (int x = 0; x < kScreenWidth; x++) {
                const bool drawn =
                    y >= c.firstRow && y <= c.lastRow && x >= c.firstColumn && x <= c.lastColumn;
                if (screen->pixels[y][x] != (drawn ? 12 : 0)) wrong++;
            }
        EXPECT_EQ(wrong, 0);
    }
}
