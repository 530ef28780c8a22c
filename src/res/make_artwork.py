#!/usr/bin/env python3
"""Draws the launcher's PNG artwork into png/ (standard library only, deterministic).

Every picture is drawn from signed distance fields in design pixels, so it can be drawn at any
scale with sharp, anti-aliased edges, and the soft shadows come out of the alpha channel. Each
picture is drawn at its design size (NAME.png) and at 1.5 and 2 times (NAME@1.5x.png,
NAME@2x.png) for screens at 144 and 192 dpi; a size that 1.5 does not divide is rounded up.
Run it again after changing a shape:
    python3 src/res/make_artwork.py [--out DIR] [--scale 1|1.5|2 ...] [--jobs N]
The pictures are the same bytes on every run, whatever the number of jobs.
"""
import argparse
import math
import multiprocessing
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "png")
SCALES = (1.0, 1.5, 2.0)

# Design pixels per pixel of the picture being drawn: anti-aliasing spans one pixel of the
# picture, however many design pixels that is. Set by Canvas for the picture it draws.
PIXEL = 1.0


# ---------------------------------------------------------------------------------------------
# Canvas and PNG output

def file_name(name, scale):
    if scale == 1.0:
        return name + ".png"
    return "%s@%sx.png" % (name, ("%g" % scale))


class Canvas:
    """Premultiplied RGBA floats, composited with the 'over' operator. Drawn in design pixels:
    the picture has the design size times the scale (rounded up) and every layer function is
    asked about design coordinates of pixel centres."""

    def __init__(self, width, height, scale):
        global PIXEL
        self.w = int(math.ceil(width * scale - 1e-9))
        self.h = int(math.ceil(height * scale - 1e-9))
        self.sx, self.sy = self.w / width, self.h / height
        self.scale = scale
        PIXEL = 2.0 / (self.sx + self.sy)
        self.px = [0.0] * (self.w * self.h * 4)

    def layer(self, fn, box=None):
        """fn(x, y) -> (rgb, alpha) or None, for design coordinates of pixel centres; box is a
        design rectangle (x0, y0, x1, y1) outside which fn is not asked."""
        if box:
            x0, y0 = int(math.floor(box[0] * self.sx)), int(math.floor(box[1] * self.sy))
            x1, y1 = int(math.ceil(box[2] * self.sx)), int(math.ceil(box[3] * self.sy))
        else:
            x0, y0, x1, y1 = 0, 0, self.w, self.h
        x0, y0 = max(0, x0), max(0, y0)
        x1, y1 = min(self.w, x1), min(self.h, y1)
        # Each hit is composited 'over' what is there, inline: this loop runs for every pixel
        # of every layer.
        px, w, sx, sy = self.px, self.w, self.sx, self.sy
        for y in range(y0, y1):
            dy = (y + 0.5) / sy
            i = (y * w + x0) * 4
            for x in range(x0, x1):
                hit = fn((x + 0.5) / sx, dy)
                if hit is not None:
                    rgb, alpha = hit
                    if not alpha <= 0.0:
                        if alpha > 1.0:
                            alpha = 1.0
                        inv = 1.0 - alpha
                        px[i] = rgb[0] * alpha + px[i] * inv
                        px[i + 1] = rgb[1] * alpha + px[i + 1] * inv
                        px[i + 2] = rgb[2] * alpha + px[i + 2] * inv
                        px[i + 3] = alpha + px[i + 3] * inv
                i += 4

    def index(self, x, y):
        """The pixel index of a design coordinate of a pixel centre."""
        return int(y * self.sy) * self.w + int(x * self.sx)

    def save(self, name, out):
        rows = bytearray()
        for y in range(self.h):
            rows.append(0)
            for x in range(self.w):
                i = (y * self.w + x) * 4
                a = self.px[i + 3]
                if a <= 0.0:
                    rows += b"\0\0\0\0"
                    continue
                for c in range(3):
                    rows.append(max(0, min(255, int(round(self.px[i + c] / a * 255.0)))))
                rows.append(max(0, min(255, int(round(a * 255.0)))))
        write_png(os.path.join(out, file_name(name, self.scale)), self.w, self.h, bytes(rows))


def write_png(path, width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------------------------------------
# Colours, shapes and noise

_COLOURS = {}


def hexrgb(text):
    # Pictures name their colours inside the pixel functions: each text is worked out once.
    colour = _COLOURS.get(text)
    if colour is None:
        digits = text.lstrip("#")
        colour = _COLOURS[text] = tuple(int(digits[i:i + 2], 16) / 255.0 for i in (0, 2, 4))
    return colour


def mix(a, b, t):
    t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def coverage(sd):
    """Anti-aliased coverage of a pixel whose centre lies at signed distance sd (design
    pixels)."""
    sd /= PIXEL
    return 0.0 if sd >= 0.5 else 1.0 if sd <= -0.5 else 0.5 - sd


def smooth(t):
    t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
    return t * t * (3.0 - 2.0 * t)


def polygon_sd(points):
    """Signed distance to a closed polygon (negative inside)."""
    n = len(points)
    # Per edge: its start, the end's y, its vector and squared length, worked out once.
    edges = []
    for i in range(n):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        edges.append((ax, ay, by, ex, ey, ex * ex + ey * ey))
    sqrt = math.sqrt

    def sd(x, y):
        best = 1e18
        inside = False
        for ax, ay, by, ex, ey, length in edges:
            wx, wy = x - ax, y - ay
            t = (wx * ex + wy * ey) / length if length else 0.0
            t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
            dx, dy = wx - ex * t, wy - ey * t
            d = dx * dx + dy * dy
            if d < best:
                best = d
            if (ay > y) != (by > y) and x < ax + wy * ex / ey:
                inside = not inside
        d = sqrt(best)
        return -d if inside else d

    return sd


def chamfer_rect(x0, y0, x1, y1, tl, tr, br, bl):
    return [(x0 + tl, y0), (x1 - tr, y0), (x1, y0 + tr), (x1, y1 - br), (x1 - br, y1),
            (x0 + bl, y1), (x0, y1 - bl), (x0, y0 + tl)]


def segment_sd(ax, ay, bx, by, radius):
    ex, ey = bx - ax, by - ay
    length = ex * ex + ey * ey

    def sd(x, y):
        wx, wy = x - ax, y - ay
        t = (wx * ex + wy * ey) / length if length else 0.0
        t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
        return math.hypot(wx - ex * t, wy - ey * t) - radius

    return sd


def union(fields):
    first, rest = fields[0], fields[1:]

    def sd(x, y):
        # What min() over the fields gives: the first of the smallest.
        best = first(x, y)
        for f in rest:
            d = f(x, y)
            if d < best:
                best = d
        return best
    return sd


def grid_of(canvas, fn):
    """Samples a field once per pixel centre so several layers can share it (read it back with
    canvas.index)."""
    return [fn((x + 0.5) / canvas.sx, (y + 0.5) / canvas.sy)
            for y in range(canvas.h) for x in range(canvas.w)]


def hash2(ix, iy, seed):
    h = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


# The four corner values of each lattice cell the noise has asked about, by (ix, iy, seed): the
# same cell serves many pixels.
_CORNERS = {}


def value_noise(x, y, seed):
    ix, iy = math.floor(x), math.floor(y)
    # smooth() of both fractions, inline.
    fx, fy = x - ix, y - iy
    fx = 0.0 if fx < 0.0 else 1.0 if fx > 1.0 else fx
    fy = 0.0 if fy < 0.0 else 1.0 if fy > 1.0 else fy
    fx, fy = fx * fx * (3.0 - 2.0 * fx), fy * fy * (3.0 - 2.0 * fy)
    corners = _CORNERS.get((ix, iy, seed))
    if corners is None:
        corners = _CORNERS[(ix, iy, seed)] = (hash2(ix, iy, seed), hash2(ix + 1, iy, seed),
                                              hash2(ix, iy + 1, seed),
                                              hash2(ix + 1, iy + 1, seed))
    a, b, c, d = corners
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy


def fbm(x, y, seed, octaves=3):
    total, amp, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total += value_noise(x, y, seed + o * 31) * amp
        norm += amp
        x, y, amp = x * 2.03, y * 2.03, amp * 0.5
    return total / norm


def star(cx, cy, outer, inner, rotation=-math.pi / 2):
    pts = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = rotation + i * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


# Angular letters on a 4 x 6 grid, drawn as strokes: a stencil-like military wordmark.
LETTERS = {
    "Z": [(0, 0, 4, 0), (4, 0, 0, 6), (0, 6, 4, 6)],
    "O": [(1, 0, 3, 0), (3, 0, 4, 1), (4, 1, 4, 5), (4, 5, 3, 6), (3, 6, 1, 6), (1, 6, 0, 5),
          (0, 5, 0, 1), (0, 1, 1, 0)],
    "R": [(0, 0, 0, 6), (0, 0, 3, 0), (3, 0, 4, 1), (4, 1, 4, 2), (4, 2, 3, 3), (3, 3, 0, 3),
          (2, 3, 4, 6)],
    "N": [(0, 6, 0, 0), (0, 0, 4, 6), (4, 6, 4, 0)],
    "H": [(0, 0, 0, 6), (4, 0, 4, 6), (0, 3, 4, 3)],
    "L": [(0, 0, 0, 6), (0, 6, 4, 6)],
    "D": [(0, 0, 0, 6), (0, 0, 3, 0), (3, 0, 4, 1), (4, 1, 4, 5), (4, 5, 3, 6), (3, 6, 0, 6)],
}


def wordmark_sd(text, x, y, cell, stroke, spacing):
    fields = []
    for index, letter in enumerate(text):
        ox = x + index * (4 + spacing) * cell
        for ax, ay, bx, by in LETTERS[letter]:
            fields.append(segment_sd(ox + ax * cell, y + ay * cell, ox + bx * cell, y + by * cell,
                                     stroke))
    return union(fields)


def shadow_alpha(d, reach, strength):
    """Soft shadow outside a shape: d is the distance outside, fading to zero at reach."""
    if d <= 0.0:
        return strength
    if d >= reach:
        return 0.0
    t = 1.0 - d / reach
    return strength * t * t


# Palette
STEEL_TOP = hexrgb("#1f262e")
STEEL_BOTTOM = hexrgb("#0c0f13")
SCREEN_TOP = hexrgb("#111820")
SCREEN_BOTTOM = hexrgb("#07090c")
EDGE = hexrgb("#3f4a56")
EDGE_LIGHT = hexrgb("#71839a")
ORANGE = hexrgb("#ff8a1e")
ORANGE_DEEP = hexrgb("#b5500c")
AMBER = hexrgb("#ffc46b")
CONTOUR = hexrgb("#6f93b0")
BLACK = (0.0, 0.0, 0.0)
WHITE = (1.0, 1.0, 1.0)


def plate(canvas, sd_grid, top, bottom, seed, reach, shadow, height):
    """Shadowed steel plate: soft shadow outside, brushed gradient inside, bevelled rim."""
    def fn(x, y):
        d = sd_grid[canvas.index(x, y)]
        if d > 0.5 * PIXEL:
            a = shadow_alpha(d - 0.5 * PIXEL, reach, shadow)
            return (BLACK, a) if a > 0.0 else None
        t = y / height
        grain = fbm(x / 90.0, y / 14.0, seed) - 0.5
        colour = mix(top, bottom, t)
        colour = tuple(max(0.0, c * (1.0 + grain * 0.35)) for c in colour)
        # Bevel: a light rim on the inner edge, brighter along the top.
        if d > -2.5:
            rim = EDGE_LIGHT if y < height * 0.5 else EDGE
            colour = mix(colour, rim, 0.75 * (1.0 - (-d) / 2.5))
        cov = coverage(d)
        if cov < 1.0:
            # Blend the rim into the shadow instead of into nothing.
            return (mix(BLACK, colour, cov), cov + (1.0 - cov) * shadow)
        return (colour, 1.0)

    canvas.layer(fn)


def brackets(canvas, x0, y0, x1, y1, length, colour, alpha, thickness=1.0):
    """HUD corner brackets around a rectangle."""
    segs = []
    for cx, cy, sx, sy in ((x0, y0, 1, 1), (x1, y0, -1, 1), (x1, y1, -1, -1), (x0, y1, 1, -1)):
        segs.append(segment_sd(cx, cy, cx + sx * length, cy, thickness))
        segs.append(segment_sd(cx, cy, cx, cy + sy * length, thickness))
    sd = union(segs)
    canvas.layer(lambda x, y: (colour, alpha * coverage(sd(x, y))),
                 (x0 - 3, y0 - 3, x1 + 3, y1 + 3))


# ---------------------------------------------------------------------------------------------
# Pictures

def screen_light(x, y):
    """How strongly the fire on the horizon lights a point: 1 at its heart, 0 far away."""
    g = math.hypot((x - GLOW[0]) / 1.7, (y - GLOW[1]) * 1.15)
    return 1.0 - smooth(g / 170.0)


def fire_lit(canvas, sd, base, alpha, reach, strength, light, box):
    """A dark silhouette whose rim, up to reach inside its outline, takes the fire's colour as
    strongly as light(x, y) (0 to 1) says."""
    def fn(x, y):
        d = sd(x, y)
        cov = coverage(d)
        if cov <= 0.0:
            return None
        colour = base
        if d > -reach:
            f = light(x, y)
            edge = 1.0 - smooth(-d / reach)
            colour = mix(base, mix(ORANGE, AMBER, f), min(1.0, strength * edge * f))
        return (colour, alpha * cov)

    canvas.layer(fn, box)


# Where the fire burns behind the armour, and the horizon line of the screen.
GLOW = (250.0, 212.0)
HORIZON = 214.0


def main_background(scale, out):
    """PNG 137, 780 x 340: the launcher window. The foreground window lies over (88, 50) to
    (728, 290) and puts its controls on places made for them: the tips on the briefing panel
    (388, 190)-(688, 250), the progress fill in the groove (110, 252)-(626, 258), the status
    line on the strip under it (108, 260)-(630, 278), the two window buttons on the dark band
    at the top right (638, 50)-(696, 78)."""
    c = Canvas(780, 340, scale)
    outline = [(56, 44), (80, 20), (596, 20), (608, 30), (742, 30), (756, 44), (756, 226),
               (772, 256), (756, 282), (756, 298), (734, 320), (98, 320), (56, 278)]
    plate_sd = polygon_sd(outline)
    medal_c = (66.0, 98.0)
    medal_sd = lambda x, y: math.hypot(x - medal_c[0], y - medal_c[1]) - 50.0
    body = lambda x, y: min(plate_sd(x, y), medal_sd(x, y))
    grid = grid_of(c, body)
    plate(c, grid, STEEL_TOP, STEEL_BOTTOM, 7, 14.0, 0.62, 340.0)

    # The screen: a night sky over a tactical map, warming towards the fire on the horizon.
    screen = polygon_sd(chamfer_rect(92, 54, 724, 286, 12, 4, 12, 4))
    sky_top, sky_low, ember = hexrgb("#0b1119"), hexrgb("#2a1710"), hexrgb("#b4501a")

    def screen_fn(x, y):
        d = screen(x, y)
        cov = coverage(d)
        if cov <= 0.0:
            return None
        t = smooth((y - 54.0) / (HORIZON - 54.0))
        colour = mix(sky_top, sky_low, t * t)
        light = screen_light(x, y)
        colour = mix(colour, ember, 0.62 * light)
        # Topographic contours and a faint grid, fading out where the fire lights the sky.
        fade = 1.0 - 0.8 * light
        n = fbm(x / 120.0, y / 120.0, 11) * 9.0
        line = abs(n - round(n))
        if line < 0.06:
            colour = mix(colour, CONTOUR, 0.15 * fade * (1.0 - line / 0.06))
        if (x - 92.0) % 32.0 < 1.0 or (y - 54.0) % 32.0 < 1.0:
            colour = mix(colour, CONTOUR, 0.05 * fade)
        return (colour, cov)

    c.layer(screen_fn, (90, 52, 726, 288))

    # Haze on the horizon: a warm band, brightest in front of the fire, torn by the noise.
    haze = hexrgb("#d9793a")

    def haze_fn(x, y):
        if screen(x, y) > 0.0:
            return None
        band = 1.0 - smooth(abs(y - (HORIZON - 10.0)) / 24.0)
        if band <= 0.0:
            return None
        n = fbm(x / 60.0, y / 12.0, 23)
        a = band * (0.08 + 0.28 * screen_light(x, y)) * (0.55 + 0.9 * n)
        return (haze, min(a, 0.45))

    c.layer(haze_fn, (92, 176, 724, 240))

    # Smoke rising from the battle, dark against the glow.
    smoke = hexrgb("#0e0b0a")

    def smoke_fn(x, y):
        best = 0.0
        for sx, sy, lean in ((336.0, 208.0, 0.55), (566.0, 214.0, 0.35)):
            rise = sy - y
            if rise < 0.0 or rise > 150.0:
                continue
            centre = sx + rise * lean + (fbm(rise / 40.0, sx / 50.0, 31) - 0.5) * 26.0
            width = 5.0 + rise * 0.32
            across = 1.0 - smooth(abs(x - centre) / width)
            if across <= 0.0:
                continue
            n = fbm(x / 18.0, (y + rise * 0.4) / 18.0, 37)
            best = max(best, across * (1.0 - rise / 150.0) * (0.25 + 0.6 * n))
        return (smoke, 0.7 * best) if best > 0.0 else None

    c.layer(smoke_fn, (320, 58, 724, 216))

    # Far hills, pale in the haze, then the near ridge, dark.
    far = polygon_sd([(94, 212), (140, 204), (190, 209), (246, 199), (318, 207), (392, 198),
                      (452, 206), (530, 200), (610, 208), (680, 201), (722, 205), (722, 240),
                      (94, 240)])
    c.layer(lambda x, y: (hexrgb("#3b2218"), 0.8 * coverage(far(x, y))), (92, 194, 726, 242))
    ridge = polygon_sd([(94, 230), (150, 214), (210, 222), (300, 206), (370, 219), (470, 212),
                        (560, 224), (722, 216), (722, 288), (94, 288)])
    # The crest catches the fire's light.
    fire_lit(c, ridge, hexrgb("#07090c"), 0.92, 1.6, 0.55, screen_light, (92, 200, 726, 288))

    # The tank, with the fire behind it lighting its upper edges.
    tank = union([
        polygon_sd([(158, 214), (274, 214), (286, 222), (274, 232), (166, 232), (150, 222)]),
        polygon_sd([(176, 201), (244, 201), (256, 214), (168, 214)]),
        polygon_sd([(196, 190), (232, 190), (240, 201), (190, 201)]),
        polygon_sd([(206, 186), (218, 186), (220, 190), (204, 190)]),
        segment_sd(236, 194, 318, 188, 2.2),
        segment_sd(203, 188, 199, 170, 0.6),
    ])

    def facing_the_fire(x, y):
        # Outward normal of the outline: edges facing up and towards the fire glow most.
        e = 0.35
        nx = tank(x + e, y) - tank(x - e, y)
        ny = tank(x, y + e) - tank(x, y - e)
        length = math.hypot(nx, ny) or 1.0
        nx, ny = nx / length, ny / length
        gx, gy = GLOW[0] - x, GLOW[1] - 40.0 - y
        gl = math.hypot(gx, gy) or 1.0
        return max(0.0, -ny) * 0.7 + max(0.0, (nx * gx + ny * gy) / gl) * 0.5

    fire_lit(c, tank, hexrgb("#040507"), 1.0, 1.8, 1.3, facing_the_fire, (140, 160, 330, 236))
    wheels = union([lambda x, y, cx=cx: math.hypot(x - cx, y - 225.5) - 4.2
                    for cx in range(170, 272, 13)])
    c.layer(lambda x, y: (hexrgb("#2a323b"), 0.7 * coverage(abs(wheels(x, y)) - 0.6)),
            (160, 218, 282, 233))

    # Embers drifting up from the fire.
    embers = []
    for i in range(46):
        ex = 120.0 + hash2(i, 1, 91) * 360.0
        ey = 120.0 + hash2(i, 2, 91) * 90.0
        if screen_light(ex, ey) < 0.15:
            continue
        embers.append((ex, ey, 0.5 + hash2(i, 3, 91) * 0.8, 0.35 + hash2(i, 4, 91) * 0.6))

    def embers_fn(x, y):
        a = 0.0
        for ex, ey, r, strength in embers:
            if abs(x - ex) > 3.0 or abs(y - ey) > 3.0:
                continue
            d = math.hypot(x - ex, y - ey)
            a = max(a, strength * (coverage(d - r) + 0.35 * (1.0 - smooth(d / 3.0))))
        return (AMBER, min(a, 1.0)) if a > 0.0 else None

    c.layer(embers_fn, (110, 110, 490, 220))

    # Vignette: the screen's corners fall into darkness, drawing the eye to the middle.
    def vignette_fn(x, y):
        d = screen(x, y)
        cov = coverage(d)
        if cov <= 0.0:
            return None
        r = math.hypot((x - 408.0) / 330.0, (y - 176.0) / 150.0)
        a = 0.62 * smooth((r - 0.55) / 0.6)
        # An inner shadow along the rim makes the screen sit below the plate.
        if d > -6.0:
            a = max(a, 0.5 * (1.0 + d / 6.0))
        return (BLACK, a * cov) if a > 0.0 else None

    c.layer(vignette_fn, (90, 52, 726, 288))

    # Briefing panel behind the tips: darker glass with an orange edge and a lit top rim.
    brief = polygon_sd(chamfer_rect(380, 190, 704, 248, 0, 8, 0, 0))

    def brief_fn(x, y):
        d = brief(x, y)
        cov = coverage(d)
        if cov <= 0.0:
            return None
        colour = mix(hexrgb("#1c2834"), hexrgb("#0a0f14"), (y - 190) / 58.0)
        alpha = 0.8
        if d > -1.0:
            colour, alpha = mix(colour, CONTOUR, 0.45), 0.9
        elif y < 193.0:
            colour = mix(colour, EDGE_LIGHT, 0.25)
        return (colour, alpha * cov)

    c.layer(brief_fn, (378, 188, 706, 250))
    c.layer(lambda x, y: (ORANGE, 0.95) if 380 <= x < 383 else None, (380, 190, 383, 248))

    # Header: the wordmark, an underline with chevrons, and the band under the window buttons.
    mark = wordmark_sd("ZORNHOLD", 130, 70, 5.0, 2.3, 1.9)
    c.layer(lambda x, y: (BLACK, 0.7 * coverage(mark(x - 2, y - 2) - 0.8)), (120, 60, 360, 110))

    def mark_fn(x, y):
        cov = coverage(mark(x, y))
        if cov <= 0.0:
            return None
        return (mix(AMBER, ORANGE_DEEP, (y - 68) / 34.0), cov)

    c.layer(mark_fn, (120, 60, 360, 110))
    c.layer(lambda x, y: (ORANGE, 0.85 * (1.0 - smooth((x - 130) / 260.0)))
            if 111 <= y < 113 else None, (130, 111, 392, 113))
    chevrons = union([polygon_sd([(ox, 118), (ox + 5, 118), (ox + 10, 123), (ox + 5, 128),
                                  (ox, 128), (ox + 5, 123)]) for ox in (130, 142, 154)])
    c.layer(lambda x, y: (ORANGE, 0.9 * coverage(chevrons(x, y))), (128, 116, 168, 130))

    band = polygon_sd([(612, 54), (724, 54), (724, 82), (626, 82)])
    c.layer(lambda x, y: (hexrgb("#040608"), 0.6 * coverage(band(x, y))), (610, 52, 726, 84))

    # Progress groove under the fill picture (the bar draws 6 pixels from its top), with end
    # caps, and the strip the status line is written on.
    groove = polygon_sd(chamfer_rect(108, 250, 628, 260, 2, 2, 2, 2))

    def groove_fn(x, y):
        d = groove(x, y)
        cov = coverage(d)
        if cov <= 0.0:
            return None
        colour = mix(hexrgb("#020304"), hexrgb("#0b0e12"), (y - 250) / 10.0)
        if d > -1.2:
            colour = mix(colour, hexrgb("#2f3944"), 0.8)
        return (colour, cov)

    c.layer(groove_fn, (106, 248, 630, 262))
    for cap in (104, 630):
        c.layer(lambda x, y: (ORANGE, 0.8), (cap, 249, cap + 2, 261))

    strip = polygon_sd(chamfer_rect(150, 261, 632, 279, 10, 0, 0, 0))

    def strip_fn(x, y):
        cov = coverage(strip(x, y))
        if cov <= 0.0:
            return None
        # Darkest behind the right-aligned text, fading out to the left.
        return (hexrgb("#030405"), 0.55 * smooth((x - 150.0) / 200.0) * cov)

    c.layer(strip_fn, (148, 259, 634, 281))

    brackets(c, 98, 60, 718, 282, 16, ORANGE, 0.75)

    # Chevron in the pointed tab on the right.
    tab = polygon_sd([(740, 240), (748, 240), (760, 256), (748, 272), (740, 272), (752, 256)])
    c.layer(lambda x, y: (ORANGE, coverage(tab(x, y))), (738, 238, 762, 274))

    # The medal: steel disc, orange ring, white star.
    mx, my = medal_c

    def medal_fn(x, y):
        r = math.hypot(x - mx, y - my)
        if r > 47.5:
            return None
        colour = mix(hexrgb("#36414d"), hexrgb("#101418"), smooth((y - my + 46) / 92.0))
        if 37.0 < r < 42.0:
            colour = mix(colour, mix(AMBER, ORANGE_DEEP, (y - my + 42) / 84.0),
                         coverage(abs(r - 39.5) - 2.0))
        if r > 45.0:
            colour = mix(colour, EDGE_LIGHT, 0.6 * coverage(abs(r - 46.2) - 0.8))
        return (colour, coverage(r - 47.0))

    c.layer(medal_fn, (mx - 49, my - 49, mx + 49, my + 49))
    star_sd = polygon_sd(star(mx, my + 1, 28, 11.5))

    def star_fn(x, y):
        cov = coverage(star_sd(x, y))
        if cov <= 0.0:
            return None
        return (mix(hexrgb("#f3f6f9"), hexrgb("#8e9baa"), (y - my + 28) / 56.0), cov)

    c.layer(star_fn, (mx - 30, my - 30, mx + 30, my + 30))
    c.save("main_background", out)


def message_box_frame(scale, out):
    """PNG 138, 384 x 198: the frame of a message box; (20, 18)-(364, 180) stays opaque. Rows 60
    to 90 hold nothing but gradients, so a box grown taller for a long message stretches them."""
    c = Canvas(384, 198, scale)
    body = polygon_sd(chamfer_rect(10, 8, 374, 190, 10, 3, 10, 3))
    grid = grid_of(c, body)
    plate(c, grid, hexrgb("#222a33"), hexrgb("#0d1115"), 3, 10.0, 0.6, 198.0)

    inner = polygon_sd(chamfer_rect(22, 22, 362, 176, 6, 2, 6, 2))

    def inner_fn(x, y):
        d = inner(x, y)
        cov = coverage(d)
        if cov <= 0.0:
            return None
        colour = mix(hexrgb("#121920"), hexrgb("#080b0e"), (y - 22) / 154.0)
        n = fbm(x / 70.0, y / 70.0, 5) * 7.0
        line = abs(n - round(n))
        # No contours in the rows that stretch, fading out towards them.
        around_band = smooth((abs(y - 75.0) - 15.0) / 10.0)
        if line < 0.05 and around_band > 0.0:
            colour = mix(colour, CONTOUR, 0.10 * around_band * (1.0 - line / 0.05))
        if d > -5.0:
            colour = mix(colour, BLACK, 0.45 * (1.0 + d / 5.0))
        return (colour, cov)

    c.layer(inner_fn, (20, 20, 364, 178))
    # Orange accent along the top rim and a steel one at the bottom.
    c.layer(lambda x, y: (ORANGE, 0.95 * (1.0 - smooth(abs(x - 192) / 150.0))), (40, 12, 344, 14))
    c.layer(lambda x, y: (EDGE_LIGHT, 0.35 * (1.0 - smooth(abs(x - 192) / 160.0))),
            (40, 184, 344, 185))
    brackets(c, 27, 27, 357, 171, 10, ORANGE, 0.7)
    c.save("message_box_frame", out)


def button_face(scale, out, name, top, bottom, rim, light, light_alpha, stripes):
    """137 x 47 faces of the message box buttons (their design size)."""
    c = Canvas(137, 47, scale)
    shape = polygon_sd(chamfer_rect(0.5, 0.5, 136.5, 46.5, 7, 2, 7, 2))

    def fn(x, y):
        d = shape(x, y)
        cov = coverage(d)
        if cov <= 0.0:
            return None
        colour = mix(top, bottom, y / 47.0)
        if stripes and (x + y) % 10 < 2:
            colour = mix(colour, BLACK, 0.07)
        if y < 24.0:
            colour = mix(colour, WHITE, 0.08 * (1.0 - y / 24.0))
        if d > -1.5:
            colour = mix(colour, rim, 0.9)
        elif d > -2.8 and y < 30:
            colour = mix(colour, light, light_alpha)
        return (colour, cov)

    c.layer(fn)
    c.save(name, out)


def window_button(scale, out, name, glyph, fill, fill_alpha, rim, ink):
    """24 x 24 close and minimise buttons."""
    c = Canvas(24, 24, scale)
    shape = polygon_sd(chamfer_rect(1, 1, 23, 23, 5, 1, 5, 1))

    def fn(x, y):
        d = shape(x, y)
        cov = coverage(d)
        if cov <= 0.0:
            return None
        colour = fill
        alpha = fill_alpha
        if d > -1.2:
            colour, alpha = rim, 1.0
        return (colour, cov * alpha)

    c.layer(fn)
    if glyph == "close":
        mark = union([segment_sd(8, 8, 16, 16, 1.1), segment_sd(16, 8, 8, 16, 1.1)])
    else:
        mark = segment_sd(7.5, 15.5, 16.5, 15.5, 1.1)
    c.layer(lambda x, y: (ink, coverage(mark(x, y))))
    c.save(name, out)


# The fill picture's last columns are its head: the bar draws the rest squeezed or stretched over
# the filled part and the head at the fill's end, so a bar at 5 % reads as progress too.
PROGRESS_HEAD = 16


def progress_fill(scale, out):
    """PNG 141, 520 x 6: the bar's fill. Columns 0 to 504 are a glowing orange body, its
    gradient made to be drawn over any length; the last 16 are a bright head."""
    c = Canvas(520, 6, scale)
    body_end = 520.0 - PROGRESS_HEAD

    def fn(x, y):
        if x < body_end:
            t = x / body_end
            colour = mix(hexrgb("#a8440c"), ORANGE, smooth(t * 1.2))
        else:
            # The head: amber, brightest at the very end, where the fill stops.
            t = (x - body_end) / PROGRESS_HEAD
            colour = mix(ORANGE, hexrgb("#ffd9a0"), smooth(t))
        # Lit from above: a highlight on the top row, a shade on the bottom one.
        if y < 1.0:
            colour = mix(colour, WHITE, 0.3)
        elif y > 5.0:
            colour = mix(colour, BLACK, 0.3)
        return (colour, 1.0)

    c.layer(fn)
    c.save("progress_fill", out)


def pictures():
    """Every picture: a name for the job list and how to draw it at a scale."""
    return [
        ("main_background", main_background, ()),
        ("message_box_frame", message_box_frame, ()),
        ("button_highlight", button_face, ("button_highlight", hexrgb("#d9782a"),
                                           hexrgb("#93400a"), hexrgb("#5a2304"),
                                           hexrgb("#ffd08a"), 0.55, True)),
        ("button_highlight_hot", button_face, ("button_highlight_hot", hexrgb("#f39436"),
                                               hexrgb("#b5520e"), hexrgb("#ffc46b"),
                                               hexrgb("#ffe2b0"), 0.6, True)),
        ("button_dark", button_face, ("button_dark", hexrgb("#35414d"), hexrgb("#171c23"),
                                      hexrgb("#566676"), hexrgb("#9fb3c8"), 0.3, False)),
        ("button_dark_hot", button_face, ("button_dark_hot", hexrgb("#455465"),
                                          hexrgb("#1f262e"), hexrgb("#ff8a1e"),
                                          hexrgb("#c4d3e2"), 0.35, False)),
        ("close", window_button, ("close", "close", hexrgb("#0d1115"), 0.72, hexrgb("#4e5d6c"),
                                  hexrgb("#c8d2e6"))),
        ("close_hot", window_button, ("close_hot", "close", hexrgb("#c4510c"), 0.95,
                                      hexrgb("#ffb04d"), WHITE)),
        ("minimize", window_button, ("minimize", "minimize", hexrgb("#0d1115"), 0.72,
                                     hexrgb("#4e5d6c"), hexrgb("#c8d2e6"))),
        ("minimize_hot", window_button, ("minimize_hot", "minimize", hexrgb("#2f3a46"), 0.95,
                                         hexrgb("#8fa3b8"), WHITE)),
        ("progress_fill", progress_fill, ()),
    ]


def draw(job):
    name, scale, out = job
    for picture, fn, args in pictures():
        if picture == name:
            fn(scale, out, *args)
            return file_name(name, scale)
    raise ValueError(name)


def main():
    parser = argparse.ArgumentParser(description="Draws the launcher's PNG artwork.")
    parser.add_argument("--out", default=OUT, help="folder for the pictures (default: png/)")
    parser.add_argument("--scale", type=float, action="append", choices=SCALES,
                        help="draw only at these scales (default: all)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="pictures drawn at the same time")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    # The biggest pictures first, so that the jobs end together.
    jobs = [(name, scale, args.out) for scale in sorted(args.scale or SCALES, reverse=True)
            for name, _, _ in pictures()]
    if args.jobs > 1:
        with multiprocessing.Pool(args.jobs) as pool:
            for written in pool.imap_unordered(draw, jobs):
                print(written)
    else:
        for job in jobs:
            print(draw(job))


if __name__ == "__main__":
    main()
