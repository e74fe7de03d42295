// An EGA/VGA graphics screen held in memory: 640 x 350 pixels in the 16 EGA colours, with the
// drawing operations of the graphics library that the title picture needs.
//
// Pixels hold colour numbers 0-15 (bit 3 intensity, bit 2 red, bit 1 green, bit 0 blue). The
// origin is the top left and y grows downwards. Every drawing operation is clipped to the
// screen and counts in `changes`, so that whatever shows the screen knows when to redraw.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 350;

struct EgaScreen {
    uint8_t fillColour = 15;
    uint32_t changes = 0;
    uint8_t pixels[kScreenHeight][kScreenWidth] = {};
};

// Enters graphics mode: the screen turns black and the defaults are set (a solid fill in the
// highest colour, 15).
void EnterGraphics(EgaScreen& screen);

// Fills the bar between the two corners, both included, with the current fill settings.
void FillBar(EgaScreen& screen, int left, int top, int right, int bottom);

// A stored picture in the library's image layout: width - 1 and height - 1 as 16-bit
// little-endian words, then for each row, top to bottom, the four colour planes intensity, red,
// green, blue, each padded to whole bytes, with the leftmost pixel in the highest bit.
int ImageWidth(const uint8_t* image);
int ImageHeight(const uint8_t* image);
size_t ImageSize(int width, int height); // bytes of a picture of that size
uint8_t ImagePixel(const uint8_t* image, int x, int y);

// Puts the picture with its top-left corner at (left, top) in copy mode: its pixels replace
// the screen's. size is the number of bytes at image; it must cover the whole picture.
void PutImage(EgaScreen& screen, int left, int top, const uint8_t* image, size_t size);
