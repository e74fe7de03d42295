#!/usr/bin/python3
"""Frames a rendered shot as the README's pictures are framed:
    tools/frame_picture.py SHOT.PNG PICTURE.PNG

The shot is laid on the sky colour of the pictures (where it has transparent parts), cut to a 4:3
frame around the model (what differs from the shot's corner) with a margin, and scaled to 800 x 600.
tools/render_world.sh and tools/render_glb.sh frame their shots with it. Needs python3-pil."""
import sys
from PIL import Image, ImageChops

SKY = (217, 230, 242, 255)  # the worlds' background, 0.85 0.9 0.95

shot = Image.open(sys.argv[1]).convert("RGBA")
shot = Image.alpha_composite(Image.new("RGBA", shot.size, SKY), shot).convert("RGB")
background = Image.new("RGB", shot.size, shot.getpixel((0, 0)))
box = ImageChops.difference(shot, background).getbbox() or (0, 0) + shot.size
width = min(shot.width, max(box[2] - box[0], (box[3] - box[1]) * 4 // 3) * 1.15)
height = width * 3 / 4
left = min(max((box[0] + box[2] - width) / 2, 0), shot.width - width)
top = min(max((box[1] + box[3] - height) / 2, 0), shot.height - height)
frame = shot.crop((round(left), round(top), round(left + width), round(top + height)))
frame.resize((800, 600), Image.LANCZOS).save(sys.argv[2])
