#!/usr/bin/env python3
"""Draws the program's three pictures and writes them next to this script.

    clock.ico      window icon: a blue wall clock (16 to 256 pixels, CLOCK_SIZES)
    clock_old.ico  tray icon: a brass twin-bell alarm clock (16 to 96 pixels, TRAY_SIZES)
    donation.png   a steaming coffee cup, 120 x 120 pixels
    donation@2x.png
                   the same cup drawn at 240 x 240 pixels, for screens of two device pixels per pixel
    icon-48.png, icon-256.png, icon.svg
                   the window icon's clock for the desktop's menu (48 and 256 pixels, and scalable)

Only the standard library is used: the shapes and the canvas are in drawing.py, the
file formats in image_files.py.  Every shape is a signed distance function
in pixel coordinates; a pixel far from a shape's edge is taken as fully in or
out, a pixel near the edge is supersampled on a regular grid to get its
coverage.  Colours are composited "over" in premultiplied RGBA.  The output is
deterministic: running the script again gives the same files.
"""

import math
import os

from drawing import (Canvas, capsule, circle, ellipse, grow, half_plane, intersect, linear, polygon, polyline,
                     radial, rgb, ring, union)
from image_files import ico_bytes, png_bytes

HERE = os.path.dirname(os.path.abspath(__file__))

# Each icon is drawn afresh at every size it comes in, so that a desktop asking for one of these sizes, also at
# twice the pixels on a screen of scale 2 (a 16-pixel title-bar icon takes 32, a 22-pixel tray icon 44), gets a
# picture drawn for it rather than one scaled up from a smaller size.
CLOCK_SIZES = (16, 24, 32, 48, 64, 96, 128, 256)
TRAY_SIZES = (16, 22, 24, 32, 44, 48, 64, 96)

# --------------------------------------------------------------------------
# Pictures
# --------------------------------------------------------------------------


def hand(cx, cy, angle_deg, length, tail, width):
    """A clock hand from `tail` behind the centre to `length` in front of it;
    the angle is clockwise from twelve o'clock."""
    a = math.radians(angle_deg)
    ux, uy = math.sin(a), -math.cos(a)
    return capsule(cx - ux * tail, cy - uy * tail, cx + ux * length, cy + uy * length, width / 2.0)


def tick_shapes(cx, cy, r_out, r_in_major, r_in_minor, w_major, w_minor, minor):
    shapes = []
    for k in range(12):
        major = k % 3 == 0
        if not major and not minor:
            continue
        a = math.radians(k * 30)
        ux, uy = math.sin(a), -math.cos(a)
        r_in = r_in_major if major else r_in_minor
        w = w_major if major else w_minor
        shapes.append(capsule(cx + ux * r_in, cy + uy * r_in, cx + ux * r_out, cy + uy * r_out, w / 2.0))
    return shapes


def draw_clock(size):
    """Window icon: a modern wall clock with a blue rim, showing 10:09."""
    s = float(size)
    c = Canvas(size, size)
    cx = cy = s / 2.0
    small = size < 24
    r = s * 0.46

    if not small:  # soft drop shadow
        c.fill(circle(cx + s * 0.015, cy + s * 0.025, r), (0, 0, 0, 90), soft=s * 0.04)
    c.fill(circle(cx, cy, r), linear(rgb("4f8fe0"), rgb("1d4f93"), 0, 0, s, s))
    face_r = r - max(s * 0.07, 1.6)
    c.fill(circle(cx, cy, face_r), radial(rgb("ffffff"), rgb("dfe8f3"), cx - s * 0.1, cy - s * 0.12, s * 0.55))

    tick_col = rgb("2b3440")
    r_out = face_r - max(s * 0.05, 1.0)
    ticks = tick_shapes(cx, cy, r_out,
                        r_out - max(s * 0.10, 1.5), r_out - s * 0.05,
                        max(s * 0.045, 1.0), max(s * 0.022, 0.9), minor=size >= 40)
    c.fill(union(*ticks), tick_col)

    hand_col = rgb("1f2630")
    # 10:09 -> hour hand at 10 + 9/60 hours, minute hand at 9 minutes
    c.fill(hand(cx, cy, (10 + 9 / 60.0) * 30.0, face_r * 0.52, face_r * 0.10, max(s * 0.07, 1.4)), hand_col)
    c.fill(hand(cx, cy, 9 * 6.0, face_r * 0.80, face_r * 0.12, max(s * 0.05, 1.1)), hand_col)
    if not small:
        c.fill(hand(cx, cy, 38 * 6.0, face_r * 0.86, face_r * 0.22, max(s * 0.018, 0.8)), rgb("d9412b"))
        c.fill(circle(cx, cy, s * 0.04), rgb("d9412b"))
        c.fill(circle(cx, cy, s * 0.015), rgb("ffffff"))
    else:
        c.fill(circle(cx, cy, 0.9), hand_col)
    return c.rgba_rows()


def draw_old_clock(size):
    """Tray icon: a brass twin-bell alarm clock with an ivory face, showing three o'clock."""
    s = float(size)
    c = Canvas(size, size)
    small = size < 24
    cx, cy = s * 0.5, s * 0.56
    r = s * 0.38
    outline = rgb("4a2e10")
    brass = linear(rgb("f3d27a"), rgb("9a6a22"), s * 0.2, s * 0.1, s * 0.8, s * 0.95)
    line = max(s * 0.03, 0.8)

    # feet
    feet = union(capsule(cx - r * 0.55, cy + r * 0.75, cx - r * 0.85, cy + r * 1.12, max(s * 0.04, 1.0)),
                 capsule(cx + r * 0.55, cy + r * 0.75, cx + r * 0.85, cy + r * 1.12, max(s * 0.04, 1.0)))
    c.fill(feet, outline)

    # bells with the hammer between them and the handle on top
    bells = []
    for sign in (-1, 1):
        bx = cx + sign * r * 0.78
        by = cy - r * 0.88
        # a dome: the circle cut flat on its side facing the case
        ux, uy = sign * math.sin(math.radians(40)), -math.cos(math.radians(40))
        bells.append(intersect(circle(bx, by, s * 0.16),
                               half_plane(ux, uy, ux * bx + uy * by - s * 0.05)))
    bell_shape = union(*bells)
    c.fill(grow(bell_shape, line), outline)
    c.fill(bell_shape, brass)
    if not small:
        c.fill(capsule(cx, cy - r * 0.9, cx, cy - r * 1.22, s * 0.025), outline)
        c.fill(circle(cx, cy - r * 1.25, s * 0.045), outline)

    # case
    c.fill(circle(cx, cy, r + line), outline)
    c.fill(circle(cx, cy, r), brass)
    face_r = r - (1.0 if small else s * 0.07)
    if not small:
        c.fill(circle(cx, cy, face_r + line * 0.6), rgb("7a5218"))
    c.fill(circle(cx, cy, face_r), radial(rgb("fff8e4"), rgb("e8d6a8"), cx - s * 0.08, cy - s * 0.1, s * 0.45))

    # hour marks: dots rather than bars
    if not small:
        dots = []
        for k in range(12):
            a = math.radians(k * 30)
            rr = face_r * 0.80
            dots.append(circle(cx + math.sin(a) * rr, cy - math.cos(a) * rr,
                               s * (0.035 if k % 3 == 0 else 0.018)))
        c.fill(union(*dots), rgb("5a3a16"))

    hand_col = rgb("3b2614")
    c.fill(hand(cx, cy, 3 * 30.0, face_r * 0.55, 0.0, max(s * 0.075, 1.3)), hand_col)
    c.fill(hand(cx, cy, 0.0, face_r * 0.80, 0.0, max(s * 0.05, 1.1)), hand_col)
    if not small:
        c.fill(circle(cx, cy, s * 0.05), rgb("9a6a22"))
    return c.rgba_rows()


def draw_coffee(size=120):
    """A white cup of coffee with a red heart, on a saucer, steaming."""
    s = size / 120.0  # the drawing is laid out on a 120-pixel grid
    c = Canvas(size, size)
    outline = rgb("5b4636")

    def P(v):
        return v * s

    # saucer
    c.fill(ellipse(P(60), P(101), P(50), P(12)), rgb("000000", 40), soft=P(4))
    c.fill(ellipse(P(60), P(99), P(48), P(11)), outline)
    c.fill(ellipse(P(60), P(98.5), P(46.5), P(9.5)), linear(rgb("f4efe7"), rgb("c9bfb2"), 0, P(90), 0, P(108)))
    c.fill(ellipse(P(58), P(96), P(30), P(5)), rgb("ddd3c6"))

    # handle (drawn first so the cup covers its inner end)
    handle = intersect(ring(P(86), P(68), P(13), P(7)), half_plane(1.0, 0.0, P(78)))
    c.fill(grow(handle, P(1.5)), outline)
    c.fill(handle, linear(rgb("fbf7f0"), rgb("d8cec1"), P(80), 0, P(100), 0))

    # cup body: a tapered bowl closed by an ellipse at the bottom
    body = union(polygon([(P(26), P(50)), (P(86), P(50)), (P(78), P(90)), (P(34), P(90))]),
                 ellipse(P(56), P(89), P(22), P(6)))
    c.fill(grow(body, P(1.5)), outline)
    c.fill(body, linear(rgb("ffffff"), rgb("d3c8ba"), P(30), 0, P(86), 0))

    # a small heart on the cup
    hx, hy, hr = P(55), P(66), P(5.2)
    heart = union(circle(hx - hr * 0.95, hy, hr), circle(hx + hr * 0.95, hy, hr),
                  polygon([(hx - hr * 1.85, hy + hr * 0.35), (hx + hr * 1.85, hy + hr * 0.35), (hx, hy + hr * 2.6)]))
    c.fill(heart, rgb("d23c3c"))

    # rim and coffee
    c.fill(ellipse(P(56), P(50), P(31.5), P(8.5)), outline)
    c.fill(ellipse(P(56), P(50), P(30), P(7)), rgb("f7f2ea"))
    c.fill(ellipse(P(56), P(51), P(26), P(5)), radial(rgb("8a5530"), rgb("4e2c14"), P(50), P(50), P(26)))
    c.fill(ellipse(P(50), P(50), P(8), P(1.6)), rgb("c08a5a", 160))

    # steam: three wavy strands
    steam = []
    for x0, phase, top in ((42, 0.0, 14), (56, 2.2, 6), (70, 4.1, 14)):
        pts = []
        y = 40.0
        while y >= top:
            pts.append((P(x0 + 3.2 * math.sin(phase + y / 5.0)), P(y)))
            y -= 1.0
        steam.append(polyline(pts, P(2.0)))
    c.fill(union(*steam), linear(rgb("a79c92", 200), rgb("a79c92", 40), 0, P(42), 0, P(6)),
           bbox=(P(30), 0, P(84), P(44)))
    return c.rgba_rows()


def clock_svg(size=256):
    """The window icon's wall clock as SVG, for the desktop's scalable icon: the same shapes as draw_clock at
    `size` pixels, drawn as circles and round-capped lines."""
    s = float(size)
    cx = cy = s / 2.0
    r = s * 0.46
    face_r = r - s * 0.07
    r_out = face_r - s * 0.05

    def line(x1, y1, x2, y2, width, colour):
        return ('<line x1="%.2f" y1="%.2f" x2="%.2f" y2="%.2f" stroke="#%s" stroke-width="%.2f" '
                'stroke-linecap="round"/>' % (x1, y1, x2, y2, colour, width))

    def hand_line(angle_deg, length, tail, width, colour):
        a = math.radians(angle_deg)
        ux, uy = math.sin(a), -math.cos(a)
        return line(cx - ux * tail, cy - uy * tail, cx + ux * length, cy + uy * length, width, colour)

    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (size, size, size, size),
        '<defs>',
        '<linearGradient id="rim" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="%d" y2="%d">'
        '<stop offset="0" stop-color="#4f8fe0"/><stop offset="1" stop-color="#1d4f93"/></linearGradient>' % (size, size),
        '<radialGradient id="face" gradientUnits="userSpaceOnUse" cx="%.2f" cy="%.2f" r="%.2f">'
        '<stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#dfe8f3"/></radialGradient>'
        % (cx - s * 0.1, cy - s * 0.12, s * 0.55),
        '</defs>',
        '<circle cx="%.2f" cy="%.2f" r="%.2f" fill="#000000" fill-opacity="0.25"/>' % (cx + s * 0.015, cy + s * 0.025, r),
        '<circle cx="%.2f" cy="%.2f" r="%.2f" fill="url(#rim)"/>' % (cx, cy, r),
        '<circle cx="%.2f" cy="%.2f" r="%.2f" fill="url(#face)"/>' % (cx, cy, face_r),
    ]
    for k in range(12):
        major = k % 3 == 0
        a = math.radians(k * 30)
        ux, uy = math.sin(a), -math.cos(a)
        r_in = r_out - (s * 0.10 if major else s * 0.05)
        parts.append(line(cx + ux * r_in, cy + uy * r_in, cx + ux * r_out, cy + uy * r_out,
                          s * (0.045 if major else 0.022), "2b3440"))
    parts.append(hand_line((10 + 9 / 60.0) * 30.0, face_r * 0.52, face_r * 0.10, s * 0.07, "1f2630"))
    parts.append(hand_line(9 * 6.0, face_r * 0.80, face_r * 0.12, s * 0.05, "1f2630"))
    parts.append(hand_line(38 * 6.0, face_r * 0.86, face_r * 0.22, s * 0.018, "d9412b"))
    parts.append('<circle cx="%.2f" cy="%.2f" r="%.2f" fill="#d9412b"/>' % (cx, cy, s * 0.04))
    parts.append('<circle cx="%.2f" cy="%.2f" r="%.2f" fill="#ffffff"/>' % (cx, cy, s * 0.015))
    parts.append('</svg>')
    return ("\n".join(parts) + "\n").encode("ascii")


def write(name, data):
    path = os.path.join(HERE, name)
    with open(path, "wb") as f:
        f.write(data)
    print("wrote %s (%d bytes)" % (path, len(data)))


def main():
    write("clock.ico", ico_bytes([(n, draw_clock(n)) for n in CLOCK_SIZES]))
    write("clock_old.ico", ico_bytes([(n, draw_old_clock(n)) for n in TRAY_SIZES]))
    write("donation.png", png_bytes(draw_coffee(120)))
    # Qt's name for the picture at twice the pixels: the program picks it on a screen of scale 2.
    write("donation@2x.png", png_bytes(draw_coffee(240)))
    # The desktop's menu icon of the installed program: the window icon's clock.
    write("icon-48.png", png_bytes(draw_clock(48)))
    write("icon-256.png", png_bytes(draw_clock(256)))
    write("icon.svg", clock_svg(256))


if __name__ == "__main__":
    main()
