#!/usr/bin/env python3
"""Reads an Orvane graphics result file with the standard library only.

Usage: read_gfile.py FILE

Decodes the three result kinds ("su_marchPC" surface, "mo_marchPC" two-sign
surface, "volume  PC" volume), all big-endian, and prints the counts; for
each surface the area, whether it is closed (after welding bit-identical
points, every edge in exactly two triangles), V - E + F and the enclosed
volume; for a volume the grid and the value range.
"""
import math
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def ints(self, n):
        v = struct.unpack_from(">%di" % n, self.data, self.at)
        self.at += 4 * n
        return list(v)

    def reals(self, n):
        v = struct.unpack_from(">%df" % n, self.data, self.at)
        self.at += 4 * n
        return list(v)

    def raw(self, n):
        v = self.data[self.at:self.at + n]
        self.at += n
        return v


def read_head(r):
    signature = r.raw(10).decode("latin-1")
    r.raw(20)
    title = r.raw(120).split(b"\0")[0].decode("latin-1")
    atoms = r.ints(1)[0]
    numbers = r.ints(atoms)
    coords = r.reals(3 * atoms)
    return signature, title, numbers, coords


def read_lobe(r, with_values):
    meshes = r.ints(1)[0]
    if meshes == 0 and not with_values:
        return None
    sizes = r.ints(meshes)
    points = r.ints(1)[0]
    xyz = r.reals(3 * points)
    normals = r.reals(3 * points)
    values = r.reals(points) if with_values else []
    return {"sizes": sizes, "points": points, "xyz": xyz, "normals": normals, "values": values}


def shape(lobe):
    """Area, closedness, Euler characteristic and volume of strip meshes."""
    data = lobe["xyz"]
    ids = {}
    index = []
    pos = []
    for p in range(lobe["points"]):
        key = struct.pack(">3f", *data[3 * p:3 * p + 3])  # bit-identical welding
        if key not in ids:
            ids[key] = len(pos)
            pos.append(data[3 * p:3 * p + 3])
        index.append(ids[key])
    triangles = []
    first = 0
    for n in lobe["sizes"]:
        for t in range(n - 2):
            a, b, c = index[first + t], index[first + t + 1], index[first + t + 2]
            if t % 2:
                a, b = b, a
            if a != b and b != c and c != a:  # a point on a grid corner flattens some
                triangles.append([a, b, c])
        first += n
    uses = {}
    for i, (a, b, c) in enumerate(triangles):
        for u, v in ((a, b), (b, c), (c, a)):
            uses.setdefault((min(u, v), max(u, v)), []).append(i)
    closed = bool(uses) and all(len(t) == 2 for t in uses.values())
    area = 0.0
    for a, b, c in triangles:
        area += 0.5 * norm(cross(sub(pos[b], pos[a]), sub(pos[c], pos[a])))
    volume = None
    if closed:
        orient(triangles, uses)
        volume = 0.0
        for a, b, c in triangles:
            volume += dot(pos[a], cross(pos[b], pos[c])) / 6.0
        volume = abs(volume)
    euler = len(pos) - len(uses) + len(triangles)
    return area, closed, euler, volume, len(pos)


def orient(triangles, uses):
    """Makes neighbouring triangles run their shared edge in opposite senses."""
    seen = [False] * len(triangles)
    for start in range(len(triangles)):
        if seen[start]:
            continue
        seen[start] = True
        stack = [start]
        while stack:
            i = stack.pop()
            t = triangles[i]
            for u, v in ((t[0], t[1]), (t[1], t[2]), (t[2], t[0])):
                for j in uses[(min(u, v), max(u, v))]:
                    if j == i or seen[j]:
                        continue
                    s = triangles[j]
                    if (u, v) in ((s[0], s[1]), (s[1], s[2]), (s[2], s[0])):
                        s[0], s[1] = s[1], s[0]
                    seen[j] = True
                    stack.append(j)


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def norm(a):
    return math.sqrt(dot(a, a))


def describe(path):
    """The lines read_gfile prints for one file."""
    with open(path, "rb") as f:
        data = f.read()
    r = Reader(data)
    signature, title, numbers, _ = read_head(r)
    out = ["kind %s" % signature, "title %s" % title, "atoms %d" % len(numbers)]
    if signature == "volume  PC":
        nx, ny, nz = r.ints(3)
        x0, y0, z0, step = r.reals(4)
        values = r.reals(nx * ny * nz)
        finite = [v for v in values if v == v]
        out.append("grid %d x %d x %d origin %.6f %.6f %.6f step %.6f" % (nx, ny, nz, x0, y0, z0, step))
        if finite:
            out.append("values %.6e .. %.6e" % (min(finite), max(finite)))
        lobes = []
    elif signature == "su_marchPC":
        lobes = [("surface", read_lobe(r, True))]
    elif signature == "mo_marchPC":
        lobes = [("positive", read_lobe(r, False)), ("negative", read_lobe(r, False))]
    else:
        raise ValueError("not a graphics result file: %r" % signature)
    for name, lobe in lobes:
        if lobe is None:
            out.append("%s none" % name)
            continue
        area, closed, euler, volume, vertices = shape(lobe)
        out.append("%s meshes %d points %d vertices %d" % (name, len(lobe["sizes"]), lobe["points"], vertices))
        out.append("%s area %.4f closed %s euler %d volume %s" % (
            name, area, "yes" if closed else "no", euler, "-" if volume is None else "%.4f" % volume))
    if r.at != len(data):
        out.append("trailing bytes %d" % (len(data) - r.at))
    return out


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: read_gfile.py FILE\n")
        return 2
    for line in describe(argv[1]):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
