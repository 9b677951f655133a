#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the program's twelve built-in pictures and writes them as XPM data.

    tools/draw_icons.py [--out src/ui/icons_xpm.cpp] [--preview DIR]

Each picture is drawn with signed-distance shapes on a supersampled canvas,
reduced to the exact palette size the toolbar images are known by (XPM
transparency is all or nothing, so a pixel is either opaque or "None"), and
written as C++ string arrays. --preview also writes enlarged PNGs of every
picture, on a checkerboard where they are transparent, to look at.

Only the standard library is used; the output depends on nothing but this
file, so running it twice gives the same bytes.
"""

import argparse
import math
import struct
import sys
import zlib

# ---------------------------------------------------------------- geometry


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


class Shape:
    """A signed distance function (negative inside) with a bounding box."""

    def __init__(self, d, box):
        self.d = d
        self.box = box  # (x0, y0, x1, y1) in pixels

    def __or__(self, o):
        a, b = self.d, o.d
        return Shape(lambda x, y: min(a(x, y), b(x, y)), _box_union(self.box, o.box))

    def __and__(self, o):
        a, b = self.d, o.d
        return Shape(lambda x, y: max(a(x, y), b(x, y)), _box_inter(self.box, o.box))

    def __sub__(self, o):
        a, b = self.d, o.d
        return Shape(lambda x, y: max(a(x, y), -b(x, y)), self.box)

    def grow(self, r):
        a = self.d
        x0, y0, x1, y1 = self.box
        return Shape(lambda x, y: a(x, y) - r, (x0 - r, y0 - r, x1 + r, y1 + r))

    def shell(self, w):
        """A band of width w centred on the outline."""
        a = self.d
        x0, y0, x1, y1 = self.box
        h = w / 2
        return Shape(lambda x, y: abs(a(x, y)) - h, (x0 - h, y0 - h, x1 + h, y1 + h))

    def moved(self, dx, dy):
        a = self.d
        x0, y0, x1, y1 = self.box
        return Shape(lambda x, y: a(x - dx, y - dy), (x0 + dx, y0 + dy, x1 + dx, y1 + dy))


def _box_union(a, b):
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


def _box_inter(a, b):
    return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def ring(cx, cy, r, w):
    return circle(cx, cy, r).shell(w)


def rect(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        out = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return out + min(max(qx, qy), 0.0) - radius

    return Shape(d, (x0, y0, x1, y1))


def segment(x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9
    h = w / 2

    def d(x, y):
        t = clamp(((x - x0) * dx + (y - y0) * dy) / ll)
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy) - h

    return Shape(d, (min(x0, x1) - h, min(y0, y1) - h, max(x0, x1) + h, max(y0, y1) + h))


def polygon(points):
    pts = list(points)
    n = len(pts)
    edges = [(pts[i], pts[(i + 1) % n]) for i in range(n)]

    def d(x, y):
        best = 1e9
        inside = False
        for (ax, ay), (bx, by) in edges:
            ex, ey = bx - ax, by - ay
            ll = ex * ex + ey * ey or 1e-9
            t = clamp(((x - ax) * ex + (y - ay) * ey) / ll)
            dd = math.hypot(x - ax - t * ex, y - ay - t * ey)
            if dd < best:
                best = dd
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        return -best if inside else best

    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return Shape(d, (min(xs), min(ys), max(xs), max(ys)))


def arc(cx, cy, r, w, a0, a1):
    """A band along the circle from angle a0 to a1 (degrees, clockwise from
    3 o'clock as y grows downwards), with round ends."""
    h = w / 2
    a0r, a1r = math.radians(a0), math.radians(a1)
    span = (a1r - a0r) % (2 * math.pi)
    e0 = (cx + r * math.cos(a0r), cy + r * math.sin(a0r))
    e1 = (cx + r * math.cos(a1r), cy + r * math.sin(a1r))

    def d(x, y):
        ang = (math.atan2(y - cy, x - cx) - a0r) % (2 * math.pi)
        if ang <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - h
        return min(math.hypot(x - e0[0], y - e0[1]), math.hypot(x - e1[0], y - e1[1])) - h

    return Shape(d, (cx - r - h, cy - r - h, cx + r + h, cy + r + h))


def star(cx, cy, r_out, r_in, points, turn=-90.0):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(turn + i * 180.0 / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


# ---------------------------------------------------------------- colour


def hexc(s):
    s = s.lstrip("#")
    return (int(s[0:2], 16) / 255, int(s[2:4], 16) / 255, int(s[4:6], 16) / 255)


def mix(a, b, t):
    t = clamp(t)
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def solid(c):
    c = hexc(c) if isinstance(c, str) else c
    return lambda x, y: c


def linear(x0, y0, c0, x1, y1, c1):
    c0 = hexc(c0) if isinstance(c0, str) else c0
    c1 = hexc(c1) if isinstance(c1, str) else c1
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9
    return lambda x, y: mix(c0, c1, ((x - x0) * dx + (y - y0) * dy) / ll)


def radial(cx, cy, r, c0, c1):
    c0 = hexc(c0) if isinstance(c0, str) else c0
    c1 = hexc(c1) if isinstance(c1, str) else c1
    return lambda x, y: mix(c0, c1, math.hypot(x - cx, y - cy) / r)


def stops(t, table):
    """Piecewise-linear colour ramp: table is [(t, '#rrggbb'), ...]."""
    t = clamp(t)
    prev_t, prev_c = table[0][0], hexc(table[0][1])
    for st, sc in table[1:]:
        c = hexc(sc)
        if t <= st:
            return mix(prev_c, c, (t - prev_t) / ((st - prev_t) or 1e-9))
        prev_t, prev_c = st, c
    return prev_c


# ---------------------------------------------------------------- canvas


class Canvas:
    """Premultiplied RGBA samples, ss x ss per pixel."""

    def __init__(self, w, h, ss=6):
        self.w, self.h, self.ss = w, h, ss
        self.sw, self.sh = w * ss, h * ss
        n = self.sw * self.sh
        self.r = [0.0] * n
        self.g = [0.0] * n
        self.b = [0.0] * n
        self.a = [0.0] * n

    def fill(self, shape, paint, opacity=1.0):
        ss = self.ss
        x0, y0, x1, y1 = shape.box
        sx0 = max(0, int(math.floor(x0 * ss)) - 1)
        sy0 = max(0, int(math.floor(y0 * ss)) - 1)
        sx1 = min(self.sw, int(math.ceil(x1 * ss)) + 1)
        sy1 = min(self.sh, int(math.ceil(y1 * ss)) + 1)
        d = shape.d
        inv = 1.0 / ss
        R, G, B, A, sw = self.r, self.g, self.b, self.a, self.sw
        for sy in range(sy0, sy1):
            y = (sy + 0.5) * inv
            row = sy * sw
            for sx in range(sx0, sx1):
                x = (sx + 0.5) * inv
                if d(x, y) > 0:
                    continue
                c = paint(x, y)
                a = (c[3] if len(c) > 3 else 1.0) * opacity
                if a <= 0:
                    continue
                i = row + sx
                k = 1.0 - a
                R[i] = c[0] * a + R[i] * k
                G[i] = c[1] * a + G[i] * k
                B[i] = c[2] * a + B[i] * k
                A[i] = a + A[i] * k

    def paint_all(self, paint):
        """Covers the whole canvas, evaluating paint once per pixel."""
        ss = self.ss
        R, G, B, A, sw = self.r, self.g, self.b, self.a, self.sw
        for py in range(self.h):
            for px in range(self.w):
                c = paint(px + 0.5, py + 0.5)
                for sy in range(py * ss, py * ss + ss):
                    for sx in range(px * ss, px * ss + ss):
                        i = sy * sw + sx
                        R[i], G[i], B[i], A[i] = c[0], c[1], c[2], 1.0

    def pixels(self):
        """Averages the samples: a list of rows of (r, g, b, a) in 0..1."""
        ss, sw = self.ss, self.sw
        n = ss * ss
        out = []
        for py in range(self.h):
            row = []
            for px in range(self.w):
                r = g = b = a = 0.0
                for sy in range(py * ss, py * ss + ss):
                    base = sy * sw
                    for sx in range(px * ss, px * ss + ss):
                        i = base + sx
                        r += self.r[i]
                        g += self.g[i]
                        b += self.b[i]
                        a += self.a[i]
                row.append((r / n, g / n, b / n, a / n))
            out.append(row)
        return out


# ---------------------------------------------------------------- palette

# Perceptual-ish weights for colour distances.
WR, WG, WB = 2.0, 4.0, 3.0


def cdist(a, b):
    return WR * (a[0] - b[0]) ** 2 + WG * (a[1] - b[1]) ** 2 + WB * (a[2] - b[2]) ** 2


def to8(c):
    return tuple(int(round(clamp(v) * 255)) for v in c[:3])


def flatten(pixels, transparent):
    """Opaque pixels become 8-bit colours, the rest None. A pixel is opaque
    when at least half of it is covered."""
    grid = []
    for row in pixels:
        out = []
        for r, g, b, a in row:
            if transparent and a < 0.5:
                out.append(None)
            else:
                a = a or 1.0
                out.append(to8((r / a, g / a, b / a)) if transparent else to8((r, g, b)))
        grid.append(out)
    return grid


def histogram(grid):
    h = {}
    for row in grid:
        for c in row:
            if c is not None:
                h[c] = h.get(c, 0) + 1
    return h


def median_cut(hist, k):
    boxes = [list(hist.items())]

    def sse(box):
        n = sum(w for _, w in box)
        m = [sum(c[i] * w for c, w in box) / n for i in range(3)]
        return sum(w * cdist(c, m) for c, w in box)

    scores = [sse(boxes[0])]
    while len(boxes) < k:
        best = max((i for i in range(len(boxes)) if len(boxes[i]) > 1), key=lambda i: scores[i])
        box = boxes.pop(best)
        scores.pop(best)
        n = sum(w for _, w in box)
        var = []
        for ch, wt in enumerate((WR, WG, WB)):
            m = sum(c[ch] * w for c, w in box) / n
            var.append(wt * sum(w * (c[ch] - m) ** 2 for c, w in box))
        ch = var.index(max(var))
        box.sort(key=lambda cw: (cw[0][ch], cw[0]))
        acc, cut = 0, 1
        for i, (_, w) in enumerate(box):
            acc += w
            if acc * 2 >= n:
                cut = i + 1
                break
        cut = min(max(cut, 1), len(box) - 1)
        for part in (box[:cut], box[cut:]):
            boxes.append(part)
            scores.append(sse(part))
    return boxes


def quantise(hist, k, rounds=12):
    """Groups the colours of hist into exactly k non-empty clusters and returns
    {colour: palette colour} with k distinct palette colours."""
    if len(hist) < k:
        raise SystemExit(f"only {len(hist)} distinct colours drawn, {k} needed")
    if len(hist) == k:
        return {c: c for c in hist}
    boxes = median_cut(hist, k)
    centres = []
    for box in boxes:
        n = sum(w for _, w in box)
        centres.append(tuple(sum(c[i] * w for c, w in box) / n for i in range(3)))
    colours = sorted(hist)
    for _ in range(rounds):
        members = [[] for _ in centres]
        for c in colours:
            j = min(range(len(centres)), key=lambda j: cdist(c, centres[j]))
            members[j].append(c)
        for j in range(len(centres)):
            if not members[j]:
                # Give the empty cluster the colour that is worst served.
                worst = max((c for m in members if len(m) > 1 for c in m),
                            key=lambda c: hist[c] * min(cdist(c, q) for q in centres))
                for m in members:
                    if worst in m:
                        m.remove(worst)
                members[j] = [worst]
        centres = []
        for m in members:
            n = sum(hist[c] for c in m)
            centres.append(tuple(sum(c[i] * hist[c] for c in m) / n for i in range(3)))
    palette = []
    seen = set()
    for q in centres:
        p = tuple(int(round(v)) for v in q)
        while p in seen:  # two clusters whose means round alike
            p = (p[0], p[1], (p[2] + 1) % 256)
        seen.add(p)
        palette.append(p)
    mapping = {}
    for m, p in zip(members, palette):
        for c in m:
            mapping[c] = p
    return mapping


def nearest_map(hist, palette):
    pal = [to8(hexc(p)) for p in palette]
    mapping = {c: min(pal, key=lambda p: cdist(c, p)) for c in hist}
    unused = set(pal) - set(mapping.values())
    if unused:
        raise SystemExit("palette colours not used: " + ", ".join("#%02x%02x%02x" % u for u in unused))
    return mapping


# ---------------------------------------------------------------- XPM

# Key characters: printable ASCII without the quote and the backslash that C
# strings would need escaped, and without '?' so no "??" trigraph can form.
KEYS = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
        ".+@#$%&*=-;>,')!~{]^/(_:<[}|`")


class Picture:
    def __init__(self, name, grid, mapping, colours, cpp):
        self.name = name
        self.grid = grid
        self.mapping = mapping
        self.colours = colours
        self.cpp = cpp


def make_picture(name, canvas, colours, cpp, transparent=True, palette=None):
    grid = flatten(canvas.pixels(), transparent)
    hist = histogram(grid)
    want = colours - (1 if transparent else 0)
    mapping = nearest_map(hist, palette) if palette else quantise(hist, want)
    used = set(mapping.values())
    if len(used) != want:
        raise SystemExit(f"{name}: {len(used)} colours, {want} wanted")
    if transparent and not any(c is None for row in grid for c in row):
        raise SystemExit(f"{name}: no transparent pixel")
    return Picture(name, grid, mapping, colours, cpp)


def xpm_lines(pic):
    used = sorted(set(pic.mapping.values()), key=lambda c: (0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2], c))
    if pic.cpp == 1:
        keys = list(KEYS)
        none_key = " "
    else:
        keys = [a + b for a in KEYS for b in KEYS]
        none_key = "  "
    assert len(used) <= len(keys)
    key_of = {c: keys[i] for i, c in enumerate(used)}
    h = len(pic.grid)
    w = len(pic.grid[0])
    lines = [f"{w} {h} {pic.colours} {pic.cpp}"]
    if any(c is None for row in pic.grid for c in row):
        lines.append(f"{none_key} c None")
    for c in used:
        lines.append(f"{key_of[c]} c #{c[0]:02X}{c[1]:02X}{c[2]:02X}")
    for row in pic.grid:
        lines.append("".join(none_key if c is None else key_of[pic.mapping[c]] for c in row))
    assert len(lines) == 1 + pic.colours + h
    return lines


def cpp_source(pictures):
    out = [
        "// SPDX-License-Identifier: MIT",
        "// Generated by tools/draw_icons.py from its drawings: change them there and",
        "// run it again rather than editing the pixels here.",
        '#include "ui/icons_xpm.hpp"',
        "",
        "namespace pq {",
        "namespace {",
        "",
        "// clang-format off",
    ]
    for pic in pictures:
        out.append(f"const char* const {pic.name}[] = {{")
        lines = xpm_lines(pic)
        for i, line in enumerate(lines):
            out.append(f'"{line}"' + ("," if i + 1 < len(lines) else ""))
        out.append("};")
        out.append("")
    out.append("struct Entry {")
    out.append("  std::string_view name;")
    out.append("  const char* const* data;")
    out.append("};")
    out.append("")
    out.append("constexpr Entry kIcons[] = {")
    for pic in pictures:
        out.append(f'    {{"{pic.name}", {pic.name}}},')
    out.append("};")
    out.append("// clang-format on")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const char* const* icon_xpm_data(std::string_view name) {")
    out.append("  for (const Entry& e : kIcons) {")
    out.append("    if (e.name == name) return e.data;")
    out.append("  }")
    out.append("  return nullptr;")
    out.append("}")
    out.append("")
    out.append("}  // namespace pq")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------- preview


def write_png(path, rows):
    """rows: list of lists of (r, g, b) 0..255."""
    h = len(rows)
    w = len(rows[0])
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def preview_rows(pic, scale, bg=None):
    rows = []
    for y, row in enumerate(pic.grid):
        for sy in range(scale):
            out = []
            for x, c in enumerate(row):
                for sx in range(scale):
                    if c is None:
                        if bg:
                            out.append(bg)
                        else:
                            chk = ((x * scale + sx) // 4 + (y * scale + sy) // 4) % 2
                            out.append((200, 200, 200) if chk else (255, 255, 255))
                    else:
                        out.append(pic.mapping[c])
            rows.append(out)
    return rows


def write_previews(pictures, folder):
    import os

    os.makedirs(folder, exist_ok=True)
    for pic in pictures:
        scale = 2 if pic.name == "deco_xpm" else 12
        write_png(os.path.join(folder, pic.name + ".png"), preview_rows(pic, scale))
    # The toolbar as it will look: every icon at 1x and 3x on a light and a
    # dark background.
    icons = [p for p in pictures if p.name != "deco_xpm"]
    if not icons:
        return
    strip = []
    for bg in ((246, 245, 244), (40, 40, 48)):
        for scale in (1, 3):
            tiles = [preview_rows(p, scale, bg) for p in icons]
            gap = [bg] * (4 * scale)
            for y in range(24 * scale):
                row = [bg] * (4 * scale)
                for t in tiles:
                    row += t[y] + gap
                strip.append(row)
            strip += [[bg] * len(strip[-1]) for _ in range(6)]
    width = max(len(r) for r in strip)
    strip = [r + [r[-1]] * (width - len(r)) for r in strip]
    write_png(os.path.join(folder, "toolbar.png"), strip)


# ---------------------------------------------------------------- drawings

OUTLINE = "#2e3436"


def draw_new():
    c = Canvas(24, 24)
    page = polygon([(4.0, 1.0), (14.0, 1.0), (21.0, 8.0), (21.0, 23.0), (4.0, 23.0)])
    c.fill(page, solid("#888a85"))
    inner = page.grow(-1.0)
    c.fill(inner, linear(5, 2, "#ffffff", 20, 22, "#dcdfd9"))
    # The folded corner, lit from the top left, with its shadow on the page.
    c.fill(polygon([(15.0, 9.0), (20.0, 9.0), (20.0, 11.0), (15.0, 11.0)]), linear(0, 9, "#000000", 0, 11, "#ffffff"), 0.1)
    fold = polygon([(14.0, 1.0), (14.0, 9.0), (22.0, 9.0)])
    c.fill(fold & rect(0, 0, 21, 24), solid("#888a85"))
    c.fill(polygon([(15.0, 2.4), (15.0, 8.0), (20.6, 8.0)]), linear(15, 8, "#ffffff", 18, 5, "#c8ccc4"))
    # The spark: an eight-pointed star with a warm glow at its heart.
    glow = circle(7.0, 7.0, 4.2)
    c.fill(glow, lambda x, y: hexc("#fce94f") + (0.55 * clamp(1 - math.hypot(x - 7, y - 7) / 4.2),))
    big = star(7.0, 7.0, 6.8, 1.5, 4)
    small = star(7.0, 7.0, 4.2, 1.3, 4, turn=-45.0)
    spark = big | small
    c.fill(spark.grow(0.7), solid("#ce5c00"))
    c.fill(spark, radial(7.0, 7.0, 6.0, "#ffffe0", "#f57900"))
    c.fill(circle(7.0, 7.0, 1.4), radial(7.0, 7.0, 1.4, "#ffffff", "#fff7a8"))
    return make_picture("new_xpm", c, 89, 1)


def draw_open():
    c = Canvas(24, 24, ss=4)
    back = polygon([(1.5, 3.5), (8.5, 3.5), (10.5, 5.5), (19.5, 5.5), (19.5, 20.5), (1.5, 20.5)])
    c.fill(back.grow(0.5), solid("#8f5902"))
    c.fill(back.grow(-0.5), solid("#c4a000"))
    paper = polygon([(4.5, 7.5), (17.5, 7.5), (17.5, 14.5), (4.5, 14.5)])
    c.fill(paper.grow(0.5), solid("#8f5902"))
    c.fill(paper.grow(-0.5), solid("#ffffff"))
    # The front flap swings open: its top edge leans out to the right.
    front = polygon([(5.5, 10.5), (23.0, 10.5), (19.5, 21.0), (1.5, 21.0)])
    c.fill(front.grow(0.5), solid("#8f5902"))
    c.fill(front.grow(-0.5), solid("#fce94f"))
    return make_picture("open_xpm", c, 5, 1, palette=["#8f5902", "#c4a000", "#ffffff", "#fce94f"])


def draw_save():
    c = Canvas(24, 24)
    body = polygon([(2.5, 2.5), (19.0, 2.5), (21.5, 5.0), (21.5, 21.5), (2.5, 21.5)])
    c.fill(body.grow(0.5), solid("#0b2a55"))
    c.fill(body.grow(-0.5), linear(3, 3, "#5b8fd0", 21, 21, "#1d3f73"))
    # The metal shutter with its window.
    shutter = rect(6.5, 2.0, 17.5, 9.5, 0.6)
    c.fill(shutter, solid("#555753"))
    c.fill(shutter.grow(-0.8), linear(6, 2, "#f2f3f1", 17, 9, "#8d9189"))
    c.fill(rect(13.5, 3.5, 15.8, 8.0, 0.4), linear(13.5, 3, "#3c3f3a", 15.8, 8, "#6f726c"))
    # The label, with writing lines.
    label = rect(5.0, 12.5, 19.0, 21.5, 0.8)
    c.fill(label, solid("#6d7a8a"))
    c.fill(label.grow(-0.8), linear(5, 12, "#ffffff", 19, 21, "#d7dde4"))
    for y in (15.2, 18.0):
        c.fill(rect(7.0, y, 17.0, y + 0.9), solid("#9aa6b5"))
    # A soft highlight along the top left bevel.
    c.fill(segment(3.5, 20.0, 3.5, 3.5, 0.9) | segment(3.5, 3.5, 6.0, 3.5, 0.9), solid("#9ec1ee"), 0.8)
    return make_picture("save_xpm", c, 64, 1)


def draw_cut():
    c = Canvas(24, 24, ss=8)
    handles = ring(6.5, 18.0, 3.2, 2.0) | ring(17.5, 18.0, 3.2, 2.0)
    # Two blades crossing at the pivot; each widens from its tip towards the
    # handle on the other side.
    blade_a = polygon([(6.6, 0.8), (9.0, 1.2), (16.6, 15.0), (14.2, 16.2)])
    blade_b = polygon([(17.4, 0.8), (15.0, 1.2), (7.4, 15.0), (9.8, 16.2)])
    pivot = circle(12.0, 10.6, 1.6)
    c.fill(handles | blade_a | blade_b | pivot, solid("#c23a2b"))
    return make_picture("cut_xpm", c, 2, 1, palette=["#c23a2b"])


def page_with_text(c, x0, y0, x1, y1, light, dark):
    """A sheet with a one-pixel outline and grey writing; integer corners keep
    its edges sharp."""
    page = rect(x0, y0, x1, y1)
    c.fill(page, solid("#888a85"))
    c.fill(page.grow(-1.0), linear(x0, y0, light, x1, y1, dark))
    y, n = y0 + 3, 0
    while y + 1 <= y1 - 2:
        end = x1 - 3 - (3 if n % 3 == 2 else 0)
        c.fill(rect(x0 + 3, y, end, y + 1), linear(x0, y, "#7d8aa0", x1, y, "#aab4c3"))
        y += 2
        n += 1


def draw_copy():
    c = Canvas(24, 24)
    page_with_text(c, 2, 1, 15, 17, "#ffffff", "#c8ccc4")
    page_with_text(c, 9, 7, 22, 23, "#ffffff", "#e0e4ec")
    return make_picture("copy_xpm", c, 54, 1)


def draw_paste():
    c = Canvas(24, 24)
    board = rect(2.5, 3.0, 19.5, 23.0, 1.5)
    c.fill(board, solid("#5c3a06"))

    def wood(x, y):
        grain = 0.5 + 0.5 * math.sin(1.7 * x + 0.9 * math.sin(0.7 * y) + 0.25 * y)
        return mix(mix(hexc("#e9b96e"), hexc("#b5731a"), (x + y) / 40), hexc("#8f5902"), 0.35 * grain)

    c.fill(board.grow(-1.0), wood)
    page = rect(5.0, 6.5, 17.0, 21.0)
    c.fill(page, solid("#888a85"))
    c.fill(page.grow(-0.8), linear(5, 6, "#ffffff", 17, 21, "#dde1e6"))
    for i, y in enumerate((9.5, 12.0, 14.5, 17.0)):
        c.fill(rect(7.0, y, 15.0 - (3 if i == 3 else 0), y + 0.9), solid("#9aa6b5"))
    # The metal clip.
    clip = rect(7.0, 1.0, 15.0, 6.5, 1.2)
    c.fill(clip, solid("#2e3436"))
    c.fill(clip.grow(-0.8), linear(7, 1, "#f1f2f0", 14, 6.5, "#7c807a"))
    c.fill(rect(9.5, 2.0, 12.5, 3.6, 0.7), solid("#555753"))
    # The page being pasted, coming in from the lower right.
    sheet = polygon([(11.5, 10.5), (19.0, 10.5), (22.5, 14.0), (22.5, 23.5), (11.5, 23.5)])
    c.fill(sheet.moved(0.7, 0.7), solid("#000000"), 0.25)
    c.fill(sheet, solid("#3465a4"))
    c.fill(sheet.grow(-0.8), linear(11.5, 10.5, "#ffffff", 22.5, 23.5, "#c6d8ef"))
    c.fill(polygon([(18.5, 10.5), (18.5, 14.5), (22.5, 14.5)]), linear(18, 14, "#ffffff", 21, 11, "#7fa6d6"))
    for i, y in enumerate((16.0, 18.3, 20.6)):
        c.fill(rect(13.5, y, 20.5 - (2.5 if i == 2 else 0), y + 0.9), linear(13, y, "#3465a4", 21, y, "#729fcf"))
    return make_picture("paste_xpm", c, 105, 2)


def gear(cx, cy, r_body, r_tip, teeth, tooth):
    """A cog: a disc with square-sided teeth `tooth` pixels wide."""
    body = circle(cx, cy, r_body)
    h = tooth / 2

    def one(a):
        ux, uy = math.cos(a), math.sin(a)
        mid = (r_body + r_tip) / 2 - 0.5
        half = (r_tip - r_body) / 2 + 0.5
        mx, my = cx + ux * mid, cy + uy * mid

        def d(x, y):
            u = (x - mx) * ux + (y - my) * uy
            v = -(x - mx) * uy + (y - my) * ux
            qx, qy = abs(u) - half, abs(v) - h
            return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0)

        return Shape(d, (cx - r_tip, cy - r_tip, cx + r_tip, cy + r_tip))

    for i in range(teeth):
        body = body | one(2 * math.pi * i / teeth + math.pi / teeth)
    return body


def draw_compile():
    c = Canvas(24, 24, ss=8)
    page = polygon([(9.5, 1.5), (18.0, 1.5), (22.5, 6.0), (22.5, 18.5), (9.5, 18.5)])
    c.fill(page.grow(0.5), solid("#555753"))
    c.fill(page.grow(-0.5), solid("#ffffff"))
    c.fill(polygon([(17.5, 1.5), (17.5, 6.5), (22.5, 6.5)]), solid("#babdb6"))
    # Code on the page: coloured lines of different lengths.
    for y, x0, x1, col in ((4.0, 11.5, 16.0, "#3465a4"), (7.0, 13.5, 20.5, "#f57900"),
                           (10.0, 15.5, 18.5, "#3465a4"), (13.0, 15.5, 20.5, "#f57900")):
        c.fill(rect(x0, y, x1, y + 1.2), solid(col))
    # The gear that makes it, turning in front of the page.
    gx, gy = 8.0, 15.5
    g = gear(gx, gy, 5.4, 7.6, 6, 3.6)
    c.fill(g.grow(0.5), solid(OUTLINE))
    def lit(x, y):
        t = ((x - gx) + (y - gy)) / 8.0
        return hexc("#d3d7cf" if t < -0.55 else "#babdb6" if t < -0.1 else "#888a85" if t < 0.5 else "#555753")

    c.fill(g.grow(-0.5), lit)
    c.fill(circle(gx, gy, 2.8), lambda x, y: hexc("#555753" if (x - gx) + (y - gy) < 0 else "#d3d7cf"))
    c.fill(circle(gx, gy, 1.3), solid(OUTLINE))
    return make_picture("compile_xpm", c, 10, 1,
                        palette=[OUTLINE, "#555753", "#888a85", "#babdb6", "#d3d7cf", "#ffffff",
                                 "#3465a4", "#f57900", "#a9aca5"])


def draw_manual():
    c = Canvas(24, 24)
    # Page edges at the bottom and right, under the cover.
    pages = rect(6.0, 3.0, 21.5, 22.5, 1.0)
    c.fill(pages, solid("#6b5a3a"))

    def leaves(x, y):
        base = mix(hexc("#fffdf2"), hexc("#d9d2b8"), (y - 3) / 20)
        return mix(base, hexc("#b8ad8c"), 0.5 if int(y * 2) % 2 else 0.0)

    c.fill(pages.grow(-0.8), leaves)
    cover = rect(3.0, 1.0, 19.5, 20.5, 1.2)
    c.fill(cover, solid("#0f2c4f"))
    c.fill(cover.grow(-0.8), linear(4, 1, "#5a8fd0", 19, 20, "#1d4278"))
    spine = rect(3.0, 1.0, 7.0, 20.5, 1.2)
    c.fill(spine.grow(-0.8), linear(3, 0, "#163a68", 7, 0, "#2d5c9c"))
    c.fill(segment(7.3, 1.8, 7.3, 19.7, 0.7), solid("#0f2c4f"))
    # A gold title plate.
    plate = rect(9.5, 5.0, 17.0, 10.5, 0.6)
    c.fill(plate, solid("#8f5902"))
    c.fill(plate.grow(-0.7), linear(9.5, 5, "#fff1a8", 17, 10.5, "#c4a000"))
    c.fill(rect(11.0, 7.2, 15.5, 8.2), solid("#8f5902"))
    return make_picture("manual_xpm", c, 28, 1)


def draw_faq():
    c = Canvas(24, 24, ss=8)
    hook = arc(12.0, 8.2, 5.0, 3.6, 180.0, 80.0)
    stem = segment(12.9, 13.1, 12.0, 15.2, 3.6)
    dot = circle(12.0, 20.3, 2.3)
    c.fill(hook | stem | dot, solid("#3a77c0"))
    return make_picture("faq_xpm", c, 2, 1, palette=["#3a77c0"])


def draw_about():
    c = Canvas(24, 24, ss=8)
    disc = circle(12.0, 12.0, 11.0)
    letter = circle(12.0, 6.4, 2.0) | rect(10.2, 10.0, 13.8, 18.8, 0.4)
    c.fill(disc - letter, solid("#3465a4"))
    return make_picture("about_xpm", c, 2, 1, palette=["#3465a4"])


def draw_exit():
    c = Canvas(24, 24)
    frame = rect(3.0, 1.5, 15.5, 22.5)
    c.fill(frame, solid("#4a2f02"))
    c.fill(frame.grow(-1.0), linear(4, 2, "#1c1f1e", 14, 22, "#3a3d38"))
    # The door, swung open towards the viewer on its left hinge.
    door = polygon([(3.5, 2.0), (10.0, 4.0), (10.0, 23.5), (3.5, 22.0)])
    c.fill(door.grow(0.5), solid("#4a2f02"))
    c.fill(door.grow(-0.5), linear(4, 2, "#e9b96e", 10, 22, "#8f5902"))
    c.fill(circle(8.5, 13.0, 0.9), solid("#fce94f"))
    # The arrow on its way out.
    arrow = polygon([(11.0, 10.5), (17.0, 10.5), (17.0, 7.0), (23.0, 12.5), (17.0, 18.0), (17.0, 14.5),
                     (11.0, 14.5)])
    c.fill(arrow.grow(0.6), solid("#2c5a04"))
    c.fill(arrow, linear(11, 8, "#8ae234", 20, 17, "#4e9a06"))
    c.fill(segment(11.8, 11.3, 17.6, 11.3, 0.8) | segment(17.8, 8.6, 21.6, 12.2, 0.8), solid("#8ae234"))
    return make_picture("exit_xpm", c, 13, 1,
                        palette=["#4a2f02", "#1c1f1e", "#2e312f", "#3a3d38", "#e9b96e", "#c17d11",
                                 "#8f5902", "#fce94f", "#2c5a04", "#4e9a06", "#73d216", "#8ae234"])


# The strip's lettering: a 5 x 9 pixel font (cap height 7, two rows of
# descender), one string per row.
FONT = {
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#....", ".....", "....."],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", ".....", "....."],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", ".....", "....."],
    "l": ["##...", ".#...", ".#...", ".#...", ".#...", ".#...", "..##.", ".....", "....."],
    "-": [".....", ".....", ".....", ".....", ".###.", ".....", ".....", ".....", "....."],
    "q": [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", ".....", "....."],
    "v": [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#..", ".....", "....."],
    "#": [".....", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".....", ".....", "....."],
    "!": ["..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#..", ".....", "....."],
}


def text_cells(text):
    """Lit cells (column, row) of text set in FONT, one blank column between
    letters."""
    cells = []
    for i, ch in enumerate(text):
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "#":
                    cells.append((i * 6 + col, row))
    return cells


def draw_deco():
    W, H = 60, 436
    c = Canvas(W, H, ss=3)

    def background(x, y):
        t = y / H
        base = stops(t, [(0.0, "#14102e"), (0.45, "#23205a"), (0.8, "#143f63"), (1.0, "#0b2436")])
        # Faint diagonal weave and a lighter band down the middle.
        weave = 0.5 + 0.5 * math.sin((x + y) * 0.55) * math.sin((x - y) * 0.55)
        band = math.exp(-((x - W / 2) / 18) ** 2)
        return mix(mix(base, hexc("#3a4a9a"), 0.18 * band), hexc("#000000"), 0.12 * weave)

    c.paint_all(background)

    # Edge rules with a chain of small diamonds.
    for x in (4.5, W - 4.5):
        c.fill(rect(x - 0.6, 8.0, x + 0.6, H - 8.0), linear(0, 0, "#c4a000", 0, H, "#8f5902"), 0.8)
        for y in range(96, H - 60, 14):
            d = polygon([(x, y - 3.0), (x + 2.6, y), (x, y + 3.0), (x - 2.6, y)])
            c.fill(d, radial(x, y, 3.0, "#fff1a8", "#c17d11"))

    # The emblem at the top: "#!" in a gold ring.
    cx, cy, r = W / 2, 44.0, 21.0
    c.fill(circle(cx, cy, r + 2.5), radial(cx, cy, r + 2.5, "#000000", "#000000"), 0.35)
    c.fill(circle(cx, cy, r - 1), radial(cx - 6, cy - 8, r * 1.6, "#4b46a8", "#120e30"))
    c.fill(ring(cx, cy, r, 2.6), lambda x, y: mix(hexc("#fff1a8"), hexc("#c17d11"), (y - cy + r) / (2 * r)))
    c.fill(ring(cx, cy, r - 3.6, 0.8), solid("#c4a000"), 0.7)
    mark = text_cells("#!")
    s = 2.6
    tx = cx - (11 * s) / 2
    ty = cy - (7 * s) / 2 + 0.3
    for col, row in mark:
        x0, y0 = tx + col * s, ty + row * s
        c.fill(rect(x0 + 0.8, y0 + 0.8, x0 + s + 0.8, y0 + s + 0.8), solid("#000000"), 0.5)
    for col, row in mark:
        x0, y0 = tx + col * s, ty + row * s
        c.fill(rect(x0, y0, x0 + s, y0 + s, 0.3), linear(0, ty, "#fffbe0", 0, ty + 7 * s, "#f5a623"))

    # The name, reading upwards, in glowing gold.
    name = text_cells("Perl-qorver")
    s = 4.0
    length = (len("Perl-qorver") * 6 - 1) * s
    bottom = (80 + 372) / 2 + length / 2
    left = (W - 9 * s) / 2 + 2.0
    boxes = []
    for col, row in name:
        x0 = left + row * s
        y1 = bottom - col * s
        boxes.append((x0, y1 - s, x0 + s, y1))

    # Glow: a soft halo from the distance to the nearest lit cell.
    gx0 = min(b[0] for b in boxes) - 8
    gx1 = max(b[2] for b in boxes) + 8
    gy0 = min(b[1] for b in boxes) - 8
    gy1 = max(b[3] for b in boxes) + 8
    centres = [((b[0] + b[2]) / 2, (b[1] + b[3]) / 2) for b in boxes]

    def halo(x, y):
        best = min((x - px) ** 2 + (y - py) ** 2 for px, py in centres)
        a = 0.55 * math.exp(-best / 30.0)
        return hexc("#ff9a1f") + (a,)

    c.fill(rect(gx0, gy0, gx1, gy1), halo)
    for (x0, y0, x1, y1) in boxes:
        c.fill(rect(x0 + 1.2, y0 + 1.2, x1 + 1.2, y1 + 1.2), solid("#000000"), 0.55)
    for (col, row), (x0, y0, x1, y1) in zip(name, boxes):
        c.fill(rect(x0, y0, x1, y1),
               lambda x, y: stops((x - left) / (9 * s), [(0.0, "#fffbe0"), (0.45, "#ffd45c"),
                                                        (1.0, "#d9710a")]))

    # A spark at the foot of the strip.
    sx, sy = W / 2, H - 34.0
    c.fill(circle(sx, sy, 14.0), lambda x, y: hexc("#ffd45c") + (0.45 * clamp(1 - math.hypot(x - sx, y - sy) / 14.0),))
    sp = star(sx, sy, 13.0, 2.6, 4) | star(sx, sy, 7.5, 2.2, 4, turn=-45.0)
    c.fill(sp.grow(0.8), solid("#8f3e00"))
    c.fill(sp, radial(sx, sy, 12.0, "#fffbe0", "#f57900"))
    return make_picture("deco_xpm", c, 256, 2, transparent=False)


DRAWINGS = [draw_deco, draw_new, draw_open, draw_save, draw_cut, draw_copy, draw_paste, draw_compile,
            draw_manual, draw_faq, draw_about, draw_exit]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default="src/ui/icons_xpm.cpp")
    ap.add_argument("--preview", metavar="DIR")
    ap.add_argument("--only", help="draw only this picture (with --preview, for quick looks)")
    args = ap.parse_args()
    drawings = [d for d in DRAWINGS if not args.only or d.__name__ == "draw_" + args.only]
    pictures = [d() for d in drawings]
    if args.preview:
        write_previews(pictures, args.preview)
    if not args.only:
        with open(args.out, "w") as f:
            f.write(cpp_source(pictures))
    return 0


if __name__ == "__main__":
    sys.exit(main())
