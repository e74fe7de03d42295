#!/usr/bin/python3
"""Draw KORVEXA's title picture and store it for the splash screen.

The picture is 411 x 306 pixels in the 16 EGA colours: office workers around a
globe with pencils, a bar chart and a monitor, the name and version running up
the left edge and the tagline along the bottom.

Usage: /usr/bin/python3 tools/make_title_picture.py OUTDIR

Writes OUTDIR/title_picture.bin (the graphics library's image layout: width-1
and height-1 as 16-bit little-endian words, then per row the intensity, red,
green and blue planes of 52 bytes each, leftmost pixel in the highest bit) and
OUTDIR/title_picture.png (the same pixels, for reading). The output is the same
byte for byte on every run. Needs python3-pil and fonts-dejavu-core.
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 411, 306
PLANE_BYTES = (WIDTH + 7) // 8
BIN_SIZE = 4 + HEIGHT * 4 * PLANE_BYTES

# The 16 EGA colours by number; bit 3 intensity, bit 2 red, bit 1 green, bit 0 blue.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHT_GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN = range(8, 12)
LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = range(12, 16)
EGA_RGB = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
TAGLINE = "turn and publish your 3D Studio scene into The Real WoRLd"

FLOOR_Y = 266  # where the figures, the globe stand and the desk stand


def ega_palette():
    """The palette as Pillow wants it: 16 RGB triples."""
    flat = []
    for rgb in EGA_RGB:
        flat += [rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF]
    return flat


def font(name, size):
    return ImageFont.truetype(FONT_DIR + name, size)


def thick_line(draw, points, width, colour):
    """A line of the given width with round joints and ends, outlined in black."""
    for w, c in ((width + 2, BLACK), (width, colour)):
        draw.line(points, fill=c, width=w)
        for x, y in points:
            r = w / 2
            draw.ellipse((x - r + 0.5, y - r + 0.5, x + r - 0.5, y + r - 0.5), fill=c)


def pencil(draw, tip, angle_deg, length, width, body=YELLOW):
    """A pencil whose point is at tip, lying along angle_deg (0 = point to the right)."""
    a = math.radians(angle_deg)
    ux, uy = math.cos(a), math.sin(a)  # towards the point
    px, py = -uy, ux  # across the pencil
    half = width / 2
    cone = width * 1.4

    def at(along, across):
        # along is measured back from the point
        return (tip[0] - ux * along + px * across, tip[1] - uy * along + py * across)

    eraser = width * 1.2
    band = width * 0.5
    shaft_end = length - eraser - band
    draw.polygon([at(length, -half), at(length, half), at(shaft_end + band, half),
                  at(shaft_end + band, -half)], fill=LIGHT_RED, outline=BLACK)
    draw.polygon([at(shaft_end + band, -half), at(shaft_end + band, half), at(shaft_end, half),
                  at(shaft_end, -half)], fill=LIGHT_GREY, outline=BLACK)
    draw.polygon([at(shaft_end, -half), at(shaft_end, half), at(cone, half), at(cone, -half)],
                 fill=body, outline=BLACK)
    draw.line([at(shaft_end, 0), at(cone, 0)], fill=BROWN if body == YELLOW else BLACK)
    draw.polygon([at(cone, -half), at(cone, half), at(0, 0)], fill=WHITE, outline=BLACK)
    draw.polygon([at(cone * 0.35, -half * 0.35), at(cone * 0.35, half * 0.35), at(0, 0)],
                 fill=DARK_GREY, outline=BLACK)


def globe(image, centre, radius):
    """A globe: ocean, continents, meridians and parallels, on a stand."""
    cx, cy = centre
    draw = ImageDraw.Draw(image)

    # the stand goes behind the ball
    ring = (cx - radius - 9, cy - radius - 9, cx + radius + 9, cy + radius + 9)
    draw.arc(ring, 90, 250, fill=DARK_GREY, width=4)
    draw.polygon([(cx - 6, cy + radius - 2), (cx + 6, cy + radius - 2), (cx + 9, FLOOR_Y - 12),
                  (cx - 9, FLOOR_Y - 12)], fill=DARK_GREY, outline=BLACK)
    draw.ellipse((cx - 42, FLOOR_Y - 18, cx + 42, FLOOR_Y), fill=BROWN, outline=BLACK)
    draw.ellipse((cx - 30, FLOOR_Y - 16, cx + 30, FLOOR_Y - 8), fill=BROWN, outline=BLACK)

    # the ball is drawn on its own layer and cut out by a disc
    size = 2 * radius + 1
    ball = Image.new("P", (size, size), LIGHT_BLUE)
    ball.putpalette(ega_palette())
    bd = ImageDraw.Draw(ball)
    r = radius

    def land(points, colour=GREEN):
        pts = [(r + x * r, r + y * r) for x, y in points]
        bd.polygon(pts, fill=colour, outline=colour)

    # the Americas on the left, Africa and Europe on the right, in unit-disc coordinates
    land([(-0.78, -0.62), (-0.45, -0.78), (-0.18, -0.70), (-0.22, -0.48), (-0.38, -0.30),
          (-0.48, -0.12), (-0.62, -0.05), (-0.80, -0.22), (-0.92, -0.38)])
    land([(-0.50, -0.02), (-0.30, 0.04), (-0.16, 0.20), (-0.20, 0.42), (-0.34, 0.62),
          (-0.44, 0.80), (-0.52, 0.62), (-0.58, 0.30), (-0.62, 0.10)])
    land([(0.12, -0.68), (0.34, -0.80), (0.58, -0.66), (0.50, -0.50), (0.30, -0.44),
          (0.16, -0.48)])
    land([(0.08, -0.30), (0.40, -0.36), (0.62, -0.20), (0.70, 0.02), (0.56, 0.24),
          (0.46, 0.52), (0.32, 0.66), (0.22, 0.44), (0.18, 0.14), (0.02, 0.00)])
    land([(0.74, 0.42), (0.86, 0.36), (0.84, 0.56), (0.72, 0.58)])

    # parallels are straight in this view; meridians are half-ellipses
    for lat in (-60, -30, 0, 30, 60):
        y = r + r * math.sin(math.radians(lat))
        half = r * math.cos(math.radians(lat))
        bd.line([(r - half, y), (r + half, y)], fill=BLUE)
    for lon in (30, 60):
        rx = r * math.sin(math.radians(lon))
        bd.ellipse((r - rx, 0, r + rx, 2 * r), outline=BLUE)
    bd.line([(r, 0), (r, 2 * r)], fill=BLUE)

    # a gleam at the top left
    bd.arc((r * 0.25, r * 0.25, r * 1.2, r * 1.2), 195, 245, fill=WHITE, width=3)

    mask = Image.new("1", (size, size), 0)
    ImageDraw.Draw(mask).ellipse((0, 0, size - 1, size - 1), fill=1)
    image.paste(ball, (cx - r, cy - r), mask)
    draw.ellipse((cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1), outline=BLACK, width=2)

    # the front half of the meridian ring of the stand
    draw.arc(ring, 250, 282, fill=DARK_GREY, width=4)
    for y in (cy - radius - 7, cy + radius + 7):
        draw.ellipse((cx - 3, y - 3, cx + 3, y + 3), fill=LIGHT_GREY, outline=BLACK)


def worker(draw, foot_x, height, shirt, trousers, hair, left_hand, right_hand, tie=RED,
           skirt=False):
    """A standing office worker, seen from the front, feet on the floor at foot_x.

    left_hand and right_hand are the points the hands reach (left and right as
    seen on the picture); the arms bend at an elbow halfway, pushed outwards.
    """
    s = height / 140.0
    floor = FLOOR_Y - 2
    hip_y = floor - 62 * s
    shoulder_y = floor - 108 * s
    neck_y = shoulder_y - 4 * s
    head_r = 13 * s
    head_cy = neck_y - head_r + 2 * s
    half_shoulder = 19 * s
    half_hip = 14 * s

    # legs and shoes
    if skirt:
        draw.polygon([(foot_x - half_hip, hip_y), (foot_x + half_hip, hip_y),
                      (foot_x + half_hip + 5 * s, hip_y + 30 * s),
                      (foot_x - half_hip - 5 * s, hip_y + 30 * s)], fill=trousers, outline=BLACK)
        for dx in (-7 * s, 7 * s):
            draw.rectangle((foot_x + dx - 3 * s, hip_y + 30 * s, foot_x + dx + 3 * s, floor - 4 * s),
                           fill=WHITE, outline=BLACK)
    else:
        for dx in (-8 * s, 8 * s):
            draw.polygon([(foot_x + dx - 6 * s, hip_y), (foot_x + dx + 6 * s, hip_y),
                          (foot_x + dx + 5 * s, floor - 4 * s), (foot_x + dx - 5 * s, floor - 4 * s)],
                         fill=trousers, outline=BLACK)
    for dx, toe in ((-7 * s, -1), (7 * s, 1)):
        x0 = foot_x + dx - 6 * s + toe * 2 * s
        draw.ellipse((x0, floor - 7 * s, x0 + 12 * s, floor), fill=BLACK)

    # arms go behind the torso at the shoulders, so the torso is drawn after them
    arm_w = max(3, round(8 * s))
    for side, hand in ((-1, left_hand), (1, right_hand)):
        shoulder = (foot_x + side * (half_shoulder - 4 * s), shoulder_y + 6 * s)
        mid = ((shoulder[0] + hand[0]) / 2, (shoulder[1] + hand[1]) / 2)
        elbow = (mid[0] + side * 8 * s, mid[1] + 6 * s)
        thick_line(draw, [shoulder, elbow, hand], arm_w, shirt)
        hr = 4.5 * s
        draw.ellipse((hand[0] - hr, hand[1] - hr, hand[0] + hr, hand[1] + hr), fill=WHITE,
                     outline=BLACK)

    # torso with collar and tie
    draw.rounded_rectangle((foot_x - half_shoulder, shoulder_y, foot_x + half_shoulder, hip_y + 4 * s),
                           radius=7 * s, fill=shirt, outline=BLACK)
    draw.polygon([(foot_x - 7 * s, shoulder_y), (foot_x + 7 * s, shoulder_y),
                  (foot_x, shoulder_y + 10 * s)], fill=WHITE, outline=BLACK)
    if tie is not None:
        draw.polygon([(foot_x - 2.5 * s, shoulder_y + 4 * s), (foot_x + 2.5 * s, shoulder_y + 4 * s),
                      (foot_x + 4 * s, shoulder_y + 26 * s), (foot_x, shoulder_y + 31 * s),
                      (foot_x - 4 * s, shoulder_y + 26 * s)], fill=tie, outline=BLACK)

    # head: face, hair, eyes, smile
    draw.rectangle((foot_x - 4 * s, neck_y - 2 * s, foot_x + 4 * s, shoulder_y + 1), fill=WHITE,
                   outline=BLACK)
    box = (foot_x - head_r, head_cy - head_r, foot_x + head_r, head_cy + head_r)
    if skirt:
        # shoulder-length hair behind the face
        draw.rounded_rectangle((foot_x - head_r - 3 * s, head_cy - head_r - 1 * s,
                                foot_x + head_r + 3 * s, head_cy + head_r * 0.6),
                               radius=head_r, fill=hair, outline=BLACK)
    draw.ellipse(box, fill=WHITE, outline=BLACK)
    draw.chord(box, 180, 360, fill=hair, outline=BLACK)
    for dx in (-5 * s, 5 * s):
        draw.rectangle((foot_x + dx - 1, head_cy + 2 * s, foot_x + dx, head_cy + 3 * s + 1),
                       fill=BLACK)
    draw.arc((foot_x - 5 * s, head_cy + 1 * s, foot_x + 5 * s, head_cy + 9 * s), 30, 150,
             fill=BLACK)


def bar_chart(draw, box):
    """A small chart board: four rising bars on axes, with a trend arrow."""
    x0, y0, x1, y1 = box
    draw.rectangle(box, fill=WHITE, outline=BLACK, width=2)
    draw.rectangle((x0 + 3, y0 + 3, x1 - 3, y0 + 8), fill=LIGHT_GREY)
    ax, ay = x0 + 10, y1 - 8
    draw.line([(ax, y0 + 14), (ax, ay), (x1 - 8, ay)], fill=BLACK, width=2)
    bars = [(0.30, GREEN), (0.48, CYAN), (0.66, MAGENTA), (0.90, RED)]
    room = x1 - 8 - ax - 6
    step = room / len(bars)
    top = ay - (y0 + 16)
    for i, (frac, colour) in enumerate(bars):
        bx = ax + 5 + i * step
        draw.rectangle((bx, ay - top * frac, bx + step - 5, ay - 1), fill=colour, outline=BLACK)
    # the trend arrow over the bars
    pts = [(ax + 6, ay - top * 0.42), (ax + room * 0.45, ay - top * 0.62),
           (ax + room * 0.62, ay - top * 0.55), (x1 - 14, ay - top * 1.0)]
    draw.line(pts, fill=LIGHT_RED, width=3, joint="curve")
    tx, ty = pts[-1]
    draw.polygon([(tx + 4, ty - 4), (tx - 7, ty - 2), (tx + 1, ty + 6)], fill=LIGHT_RED)


def monitor(draw, box):
    """A computer monitor on its foot; box is the outer case."""
    x0, y0, x1, y1 = box
    cx = (x0 + x1) / 2
    draw.polygon([(cx - 7, y1), (cx + 7, y1), (cx + 10, y1 + 9), (cx - 10, y1 + 9)],
                 fill=LIGHT_GREY, outline=BLACK)
    draw.rectangle((cx - 20, y1 + 9, cx + 20, y1 + 13), fill=LIGHT_GREY, outline=BLACK)
    draw.rounded_rectangle(box, radius=5, fill=LIGHT_GREY, outline=BLACK, width=2)
    sx0, sy0, sx1, sy1 = x0 + 6, y0 + 6, x1 - 6, y1 - 11
    draw.rectangle((sx0, sy0, sx1, sy1), fill=BLUE, outline=BLACK)
    # a wireframe cube on the screen, the program's subject
    s = min(sx1 - sx0, sy1 - sy0) * 0.36
    qx, qy = (sx0 + sx1) / 2 - s * 0.6, (sy0 + sy1) / 2 - s * 0.35
    d = s * 0.45
    front = [(qx, qy), (qx + s, qy), (qx + s, qy + s), (qx, qy + s)]
    back = [(x + d, y - d) for x, y in front]
    for a, b in zip(front, back):
        draw.line([a, b], fill=LIGHT_CYAN)
    draw.polygon(back, outline=LIGHT_CYAN)
    draw.polygon(front, outline=WHITE)
    draw.rectangle((x1 - 14, y1 - 8, x1 - 9, y1 - 5), fill=LIGHT_GREEN, outline=BLACK)


def wall_clock(draw, centre, radius):
    """An office clock on the wall, showing ten past ten."""
    cx, cy = centre
    draw.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill=LIGHT_GREY,
                 outline=BLACK, width=2)
    inner = radius - 5
    draw.ellipse((cx - inner, cy - inner, cx + inner, cy + inner), fill=WHITE, outline=BLACK)
    for hour in range(12):
        a = math.radians(hour * 30)
        r0 = inner - (4 if hour % 3 == 0 else 2)
        draw.line([(cx + r0 * math.sin(a), cy - r0 * math.cos(a)),
                   (cx + (inner - 1) * math.sin(a), cy - (inner - 1) * math.cos(a))], fill=BLACK)
    hour_angle, minute_angle = (10 * 60 + 10) * 0.5, 10 * 6  # degrees clockwise from 12
    for angle, length, width in ((hour_angle, 0.5, 3), (minute_angle, 0.8, 2)):
        a = math.radians(angle)
        draw.line([(cx, cy), (cx + inner * length * math.sin(a), cy - inner * length * math.cos(a))],
                  fill=BLACK, width=width)
    draw.ellipse((cx - 2, cy - 2, cx + 2, cy + 2), fill=RED)


def desk(draw, x0, x1, top):
    """A plain desk standing on the floor."""
    draw.rectangle((x0, top, x1, top + 6), fill=BROWN, outline=BLACK)
    for lx in (x0 + 5, x1 - 11):
        draw.rectangle((lx, top + 6, lx + 6, FLOOR_Y - 1), fill=BROWN, outline=BLACK)


def pencil_cup(draw, x, top):
    """A cup with two pencils standing on the desk top."""
    pencil(draw, (x - 8, top - 42), -100, 38, 6)
    pencil(draw, (x + 9, top - 37), -72, 35, 6, body=LIGHT_GREEN)
    draw.polygon([(x - 9, top - 18), (x + 9, top - 18), (x + 7, top), (x - 7, top)],
                 fill=CYAN, outline=BLACK)


def vertical_title(image):
    """The name and version in big red letters, reading upwards along the left edge."""
    f = font("DejaVuSansCondensed-Bold.ttf", 43)
    text = "KORVEXA 2.0"
    left, top, right, bottom = f.getbbox(text)
    strip = Image.new("L", (right - left + 4, bottom - top + 4), 0)
    sd = ImageDraw.Draw(strip)
    sd.fontmode = "1"
    sd.text((2 - left, 2 - top), text, font=f, fill=255)
    strip = strip.transpose(Image.Transpose.ROTATE_90)
    assert strip.height <= HEIGHT - 8
    x, y = 6, (HEIGHT - strip.height) // 2
    image.paste(DARK_GREY, (x + 2, y + 2), strip)
    image.paste(RED, (x, y), strip)
    return x + strip.width


def tagline(draw, left):
    """The tagline in black along the bottom, under a thin rule."""
    f = font("DejaVuSansCondensed.ttf", 12)
    l, t, r, b = f.getbbox(TAGLINE)
    x = left + (WIDTH - left - (r - l)) // 2 - l
    y = HEIGHT - 8 - b
    draw.line([(left, FLOOR_Y + 1), (WIDTH - 6, FLOOR_Y + 1)], fill=DARK_GREY, width=2)
    draw.text((x, y), TAGLINE, font=f, fill=BLACK)


def draw_picture():
    image = Image.new("P", (WIDTH, HEIGHT), WHITE)
    image.putpalette(ega_palette())
    draw = ImageDraw.Draw(image)
    draw.fontmode = "1"

    title_right = vertical_title(image)
    tagline(draw, title_right + 8)

    gx, gy, gr = 232, 128, 70
    wall_clock(draw, (104, 42), 22)
    bar_chart(draw, (326, 14, 404, 86))
    globe(image, (gx, gy), gr)

    desk(draw, 322, 404, 212)
    monitor(draw, (328, 150, 384, 198))
    pencil_cup(draw, 392, 212)

    # left: a man writing on the globe with a giant pencil
    tip = (gx - gr + 6, gy - 8)
    pencil(draw, tip, 18, 92, 11)
    worker(draw, 110, 136, BLUE, DARK_GREY, BLACK, left_hand=(97, 103),
           right_hand=(124, 112), tie=RED)
    # middle front: a woman pointing at the globe
    worker(draw, 300, 128, MAGENTA, BLUE, BROWN, left_hand=(272, 150),
           right_hand=(322, 196), tie=None, skirt=True)
    return image


def plane_bytes(row, bit):
    """One colour plane of one row: 52 bytes, leftmost pixel in the highest bit."""
    out = bytearray(PLANE_BYTES)
    for x, colour in enumerate(row):
        if colour >> bit & 1:
            out[x >> 3] |= 0x80 >> (x & 7)
    return bytes(out)


def image_bytes(image):
    """The picture in the graphics library's layout (see the module's docstring)."""
    pixels = list(image.getdata())
    out = bytearray()
    out += (WIDTH - 1).to_bytes(2, "little") + (HEIGHT - 1).to_bytes(2, "little")
    for y in range(HEIGHT):
        row = pixels[y * WIDTH:(y + 1) * WIDTH]
        for bit in (3, 2, 1, 0):  # intensity, red, green, blue
            out += plane_bytes(row, bit)
    assert len(out) == BIN_SIZE
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_title_picture.py OUTDIR")
    outdir = sys.argv[1]
    image = draw_picture()
    assert image.size == (WIDTH, HEIGHT) and max(image.getdata()) < 16
    with open(os.path.join(outdir, "title_picture.bin"), "wb") as f:
        f.write(image_bytes(image))
    image.save(os.path.join(outdir, "title_picture.png"), optimize=False)


if __name__ == "__main__":
    main()
