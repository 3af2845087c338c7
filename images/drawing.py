"""Drawing for make_images.py: shapes as signed distance functions, colours and gradients, and a canvas
that paints them anti-aliased.

Every shape is a signed distance function in pixel coordinates; a pixel far from a shape's edge is taken as
fully in or out, a pixel near the edge is supersampled on a regular grid to get its coverage.  Colours are
composited "over" in premultiplied RGBA.
"""

import math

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
