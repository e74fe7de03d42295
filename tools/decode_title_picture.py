#!/usr/bin/python3
"""Turn a picture in the graphics library's image layout back into a PNG.

Usage: /usr/bin/python3 tools/decode_title_picture.py IN.bin OUT.png

The layout: width-1 and height-1 as 16-bit little-endian words, then per row
the intensity, red, green and blue planes, each padded to whole bytes, leftmost
pixel in the highest bit. Used to check what make_title_picture.py stores.
"""

import sys

from PIL import Image

EGA_RGB = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]


def decode(data):
    width = int.from_bytes(data[0:2], "little") + 1
    height = int.from_bytes(data[2:4], "little") + 1
    plane = (width + 7) // 8
    assert len(data) == 4 + height * 4 * plane, "size does not match width and height"
    pixels = []
    for y in range(height):
        row = 4 + y * 4 * plane
        planes = [data[row + i * plane:row + (i + 1) * plane] for i in range(4)]
        for x in range(width):
            colour = 0
            for p, bit in zip(planes, (8, 4, 2, 1)):  # intensity, red, green, blue
                if p[x >> 3] & (0x80 >> (x & 7)):
                    colour |= bit
            pixels.append(colour)
    image = Image.new("P", (width, height))
    image.putpalette([c for rgb in EGA_RGB for c in (rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF)])
    image.putdata(pixels)
    return image


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: decode_title_picture.py IN.bin OUT.png")
    with open(sys.argv[1], "rb") as f:
        decode(f.read()).save(sys.argv[2])


if __name__ == "__main__":
    main()
