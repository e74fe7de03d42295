#!/bin/sh
# Takes a picture of a whole run in a terminal: tools/screenshot_run.sh [KORVEXA] [PICTURE.PNG]
# Converts the sample scene (examples/, copied to a temporary folder) with `korvexa ship` in an
# 80 x 25 tmux window, skips the title picture with a key press, captures the window with its
# colours and draws it in the PC's text colours with DejaVu Sans Mono. KORVEXA is the program
# (build/korvexa, built when missing, by default); the picture goes to docs/terminal_run.png by
# default. Needs the Debian packages tmux, python3-pil and fonts-dejavu-core.
set -eu
cd "$(dirname "$0")/.."
program=${1:-build/korvexa}
picture=${2:-docs/terminal_run.png}
if [ ! -x "$program" ]; then
    cmake -S . -B build -DKORVEXA_TESTS=OFF >/dev/null
    cmake --build build --target korvexa >/dev/null
fi
program=$(realpath "$program")
picture=$(realpath "$picture")
work=$(mktemp -d)
tmux="tmux -S $work/tmux.socket"
trap '$tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/sample"
cp examples/* "$work/sample/"

# A private tmux server, its shell in the sample's folder with korvexa on the path.
$tmux -f /dev/null new-session -d -s run -x 80 -y 25 -c "$work/sample" \
    "env -u NO_COLOR PATH=$(dirname "$program"):$PATH KORVEXA=$work/sample PS1='\$ ' sh"
$tmux set-option -g status off
sleep 0.5
$tmux send-keys -t run 'korvexa ship' Enter

# While the title picture holds the screen (the terminal's alternate screen) a key ends it.
skipped=no
for _ in $(seq 100); do
    if [ $skipped = no ] && [ "$($tmux display-message -p -t run '#{alternate_on}')" = 1 ]; then
        $tmux send-keys -t run Space
        skipped=yes
    fi
    $tmux capture-pane -p -t run | grep -q '^Converting' && break
    sleep 0.2
done
sleep 0.5
$tmux capture-pane -p -e -t run >"$work/screen.ans"

/usr/bin/python3 - "$work/screen.ans" "$picture" <<'EOF'
import re
import sys
from PIL import Image, ImageDraw, ImageFont

# The 16 PC text colours, in ANSI order (black, red, green, brown/yellow, blue, magenta, cyan,
# grey, then the bright ones).
PALETTE = [(0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0), (0, 0, 170), (170, 0, 170),
           (0, 170, 170), (170, 170, 170), (85, 85, 85), (255, 85, 85), (85, 255, 85),
           (255, 255, 85), (85, 85, 255), (255, 85, 255), (85, 255, 255), (255, 255, 255)]
DEFAULT = 7
FONTS = "/usr/share/fonts/truetype/dejavu/"
font = ImageFont.truetype(FONTS + "DejaVuSansMono.ttf", 18)
bold = ImageFont.truetype(FONTS + "DejaVuSansMono-Bold.ttf", 18)
cell_w, cell_h, pad, bar = round(font.getlength("M")), 24, 14, 30

lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().rstrip("\n").split("\n")
columns = 80
image = Image.new("RGB", (columns * cell_w + 2 * pad, bar + len(lines) * cell_h + 2 * pad))
draw = ImageDraw.Draw(image)
draw.rectangle((0, 0, image.width, bar), fill=(60, 60, 60))
draw.text((pad, 5), "korvexa ship", font=font, fill=(220, 220, 220))

colour, strong = DEFAULT, False  # tmux sends a change only, so it carries over the rows
for row, line in enumerate(lines):
    column = 0
    for part in re.split(r"(\x1b\[[0-9;]*m)", line):
        if part.startswith("\x1b["):
            codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
            while codes:
                code = codes.pop(0)
                if code in (38, 48):  # 256 or true colour: only the first 16 are ours
                    kind = codes.pop(0) if codes else 0
                    value = codes[:1 if kind == 5 else 3]
                    del codes[:len(value)]
                    if code == 38 and kind == 5 and value and value[0] < 16:
                        colour = value[0]
                elif code == 0:
                    colour, strong = DEFAULT, False
                elif code == 1:
                    strong = True
                elif code == 22:
                    strong = False
                elif code == 39:
                    colour = DEFAULT
                elif 30 <= code <= 37:
                    colour = code - 30
                elif 90 <= code <= 97:
                    colour = code - 90 + 8
            continue
        for char in part:
            shade = colour + 8 if strong and colour < 8 else colour
            x, y = pad + column * cell_w, bar + pad + row * cell_h
            draw.text((x, y), char, font=bold if strong else font, fill=PALETTE[shade])
            column += 1
image.save(sys.argv[2])
EOF
echo "The picture is in $picture"
