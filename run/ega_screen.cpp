/*
 * Draws into an array of one byte per pixel and unpacks stored four-plane pictures into it.
 * PutImage takes the picture's size from its header and asks ImagePixel for each visible pixel.
 * Drawing raises `changes`, which ShowScreen compares with its own copy to decide on a redraw.
 */
#include "run/ega_screen.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

int Word(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }

// Rounds up to whole bytes: 411 pixels need 52 bytes, the last 5 bits being padding.
int PlaneBytes(int width) { return (width + 7) / 8; }

} // namespace

void EnterGraphics(EgaScreen& screen) {
    std::memset(screen.pixels, 0, sizeof screen.pixels);
    screen.fillColour = 15;
    screen.changes++;
}

void FillBar(EgaScreen& screen, int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, kScreenWidth - 1);
    bottom = std::min(bottom, kScreenHeight - 1);
    // A bar wholly off the screen has crossed bounds after the clamping, so nothing is filled.
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++) screen.pixels[y][x] = screen.fillColour;
    screen.changes++;
}

int ImageWidth(const uint8_t* image) { return Word(image) + 1; }

int ImageHeight(const uint8_t* image) { return Word(image + 2) + 1; }

size_t ImageSize(int width, int height) { return 4 + size_t(height) * 4 * PlaneBytes(width); }

uint8_t ImagePixel(const uint8_t* image, int x, int y) {
    const int plane = PlaneBytes(ImageWidth(image));
    const uint8_t* row = image + 4 + size_t(y) * 4 * plane;
    const uint8_t mask = uint8_t(0x80 >> (x & 7));
    uint8_t colour = 0;
    // Bits set in planes 0 and 2 alone give 8 | 2 = 10.
    for (int i = 0; i < 4; i++) // intensity, red, green, blue: bits 3 down to 0
        if (row[i * plane + x / 8] & mask) colour |= uint8_t(8 >> i);
    return colour;
}

void PutImage(EgaScreen& screen, int left, int top, const uint8_t* image,
              [[maybe_unused]] size_t size) {
    // The size test for 4 bytes comes first because the header is read next. Clipping bounds the
    // writes to the screen, not the extent of the image.
    assert(size >= 4 && size >= ImageSize(ImageWidth(image), ImageHeight(image)));
    const int width = ImageWidth(image);
    const int height = ImageHeight(image);
    // With top = -5 the loop starts at image row 5, which lands on screen row 0.
    for (int y = std::max(0, -top); y < height && top + y < kScreenHeight; y++)
        for (int x = std::max(0, -left); x < width && left + x < kScreenWidth; x++)
            screen.pixels[top + y][left + x] = ImagePixel(image, x, y);
    screen.changes++;
}
