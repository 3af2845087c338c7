#!/usr/bin/env python3
"""Draws the program's three pictures and writes them next to this script.

    clock.ico      window icon: a blue wall clock (16, 32, 48 and 256 pixels)
    clock_old.ico  tray icon: a brass twin-bell alarm clock (16, 32 and 48 pixels)
    donation.png   a steaming coffee cup, 120 x 120 pixels
    icon-48.png, icon-256.png, icon.svg
                   the window icon's clock for the desktop's menu (48 and 256 pixels, and scalable)

Only the standard library is used.  Every shape is a signed distance function
in pixel coordinates; a pixel far from a shape's edge is taken as fully in or
out, a pixel near the edge is supersampled on a regular grid to get its
coverage.  Colours are composited "over" in premultiplied RGBA.  The output is
deterministic: running the script again gives the same files.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# --------------------------------------------------------------------------
# Shapes: signed distance functions (negative inside).  Each is a lower bound
# of the true distance, so the "far from the edge" shortcut is always safe.
# --------------------------------------------------------------------------


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Scaled circle distance; multiplying by min(rx, ry) keeps it 1-Lipschitz.
    k = min(rx, ry)
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * k


def ring(cx, cy, r, width):
    half = width / 2.0
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - half


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-12

    def sdf(x, y):
        px, py = x - ax, y - ay
        t = max(0.0, min(1.0, (px * dx + py * dy) / ll))
        return math.hypot(px - dx * t, py - dy * t) - r

    return sdf


def polyline(points, r):
    parts = [capsule(a[0], a[1], b[0], b[1], r) for a, b in zip(points, points[1:])]
    return union(*parts)


def polygon(points):
    pts = list(points)
    n = len(pts)

    def sdf(x, y):
        vx, vy = pts[0]
        d = (x - vx) ** 2 + (y - vy) ** 2
        s = 1.0
        j = n - 1
        for i in range(n):
            xi, yi = pts[i]
            xj, yj = pts[j]
            ex, ey = xj - xi, yj - yi
            wx, wy = x - xi, y - yi
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            bx, by = wx - ex * t, wy - ey * t
            d = min(d, bx * bx + by * by)
            c1 = y >= yi
            c2 = y < yj
            c3 = ex * wy > ey * wx
            if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
                s = -s
            j = i
        return s * math.sqrt(d)

    return sdf


def half_plane(nx, ny, c):
    """Inside where nx*x + ny*y > c ((nx, ny) must be a unit vector)."""
    return lambda x, y: c - (nx * x + ny * y)


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def grow(shape, amount):
    return lambda x, y: shape(x, y) - amount


# --------------------------------------------------------------------------
# Colours
# --------------------------------------------------------------------------


def rgb(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


def mix(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def linear(c1, c2, x1, y1, x2, y2):
    """A linear gradient from c1 at (x1, y1) to c2 at (x2, y2)."""
    dx, dy = x2 - x1, y2 - y1
    ll = dx * dx + dy * dy

    return lambda x, y: mix(c1, c2, ((x - x1) * dx + (y - y1) * dy) / ll)


def radial(c1, c2, cx, cy, r):
    return lambda x, y: mix(c1, c2, math.hypot(x - cx, y - cy) / r)


# --------------------------------------------------------------------------
# Canvas
# --------------------------------------------------------------------------


class Canvas:
    SS = 6  # supersampling grid per axis for pixels on an edge

    def __init__(self, width, height):
        self.w = width
        self.h = height
        # premultiplied RGBA, 0..1
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]
        n = self.SS
        self.offsets = [((i + 0.5) / n, (j + 0.5) / n) for j in range(n) for i in range(n)]

    def fill(self, shape, colour, bbox=None, soft=0.0):
        """Paints `shape` with `colour` (RGBA tuple or function of x, y).

        With `soft` > 0 the edge fades out over that many pixels instead of
        being anti-aliased; used for shadows.
        """
        if bbox is None:
            x0, y0, x1, y1 = 0, 0, self.w, self.h
        else:
            x0 = max(0, int(math.floor(bbox[0])))
            y0 = max(0, int(math.floor(bbox[1])))
            x1 = min(self.w, int(math.ceil(bbox[2])) + 1)
            y1 = min(self.h, int(math.ceil(bbox[3])) + 1)
        samples = self.offsets
        nsamples = float(len(samples))
        for py in range(y0, y1):
            row = py * self.w
            for px in range(x0, x1):
                cx, cy = px + 0.5, py + 0.5
                d = shape(cx, cy)
                if soft > 0.0:
                    cover = max(0.0, min(1.0, 0.5 - d / soft))
                elif d >= 0.75:
                    continue
                elif d <= -0.75:
                    cover = 1.0
                else:
                    inside = 0
                    for ox, oy in samples:
                        if shape(px + ox, py + oy) < 0.0:
                            inside += 1
                    cover = inside / nsamples
                if cover <= 0.0:
                    continue
                col = colour(cx, cy) if callable(colour) else colour
                a = col[3] / 255.0 * cover
                dst = self.px[row + px]
                keep = 1.0 - a
                dst[0] = col[0] / 255.0 * a + dst[0] * keep
                dst[1] = col[1] / 255.0 * a + dst[1] * keep
                dst[2] = col[2] / 255.0 * a + dst[2] * keep
                dst[3] = a + dst[3] * keep

    def rgba_rows(self):
        """Rows of straight (not premultiplied) 8-bit RGBA tuples, top first."""
        rows = []
        for py in range(self.h):
            row = []
            for px in range(self.w):
                r, g, b, a = self.px[py * self.w + px]
                if a <= 0.0:
                    row.append((0, 0, 0, 0))
                    continue
                row.append((
                    _byte(r / a), _byte(g / a), _byte(b / a), _byte(a),
                ))
            rows.append(row)
        return rows


def _byte(v):
    return max(0, min(255, int(round(v * 255.0))))


# --------------------------------------------------------------------------
# File formats
# --------------------------------------------------------------------------


def png_bytes(rows):
    height = len(rows)
    width = len(rows[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def dib_bytes(rows):
    """A 32-bit BMP image as stored in an ICO: header, BGRA rows, AND mask."""
    height = len(rows)
    width = len(rows[0])
    mask_stride = ((width + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)  # fully transparent
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def ico_bytes(images):
    """images: list of (size, rows).  Sizes of 256 are stored as PNG."""
    blobs = []
    for size, rows in images:
        blobs.append((size, png_bytes(rows) if size >= 256 else dib_bytes(rows)))
    out = struct.pack("<HHH", 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    for size, blob in blobs:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, blob in blobs:
        out += blob
    return out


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
    write("clock.ico", ico_bytes([(n, draw_clock(n)) for n in (16, 32, 48, 256)]))
    write("clock_old.ico", ico_bytes([(n, draw_old_clock(n)) for n in (16, 32, 48)]))
    write("donation.png", png_bytes(draw_coffee(120)))
    # The desktop's menu icon of the installed program: the window icon's clock.
    write("icon-48.png", png_bytes(draw_clock(48)))
    write("icon-256.png", png_bytes(draw_clock(256)))
    write("icon.svg", clock_svg(256))


if __name__ == "__main__":
    main()
