#!/usr/bin/python3
"""Independent figures for the scattered-data interpolator's tests, from
scipy (Debian 12's python3-scipy 1.10.1, numpy 1.24.2), run once by hand:

    /usr/bin/python3 scipy_reference.py              # writes the figures
    /usr/bin/python3 scipy_reference.py --fixtures   # rewrites the fixtures

Fixtures (x y [z] per line, made by --fixtures from fixed seeds):
  nodes40.txt   40 scattered nodes in [0, 10] x [0, 8]
  plane25.txt   25 scattered points of z = 2x - 3y + 1

Figures:
  scipy_neighbours.txt  per node of nodes40.txt: whether its Voronoi cell
      (scipy.spatial.Voronoi) is bounded and lies strictly inside the
      interpolator's rectangle (the points' box, 5 % larger each way), and
      its Delaunay neighbours (scipy.spatial.Delaunay) anticlockwise.
  scipy_sibson.txt      at 10 points whose own cell among the nodes lies
      inside the rectangle: the Sibson coordinates, area(cell of P among
      nodes + P, cut by the half-planes nearer node i than each other node)
      / area(cell of P), the cells from scipy.spatial.Voronoi and clipped by
      half-planes here.
  scipy_plane25_linear.txt  scipy.interpolate.griddata(method="linear") of
      plane25.txt on the 7 x 7 grid over the points' box, NaN outside the
      convex hull.  It is piecewise linear, so it equals the interpolator
      only for a plane.

No scipy method is Sibson's C1 interpolant; these figures check the
structure, the coordinates and the plane only.
"""

import os
import sys

import numpy as np
import scipy
from scipy.interpolate import griddata
from scipy.spatial import Delaunay, Voronoi

HERE = os.path.dirname(os.path.abspath(__file__))


def read(name):
    rows = []
    with open(os.path.join(HERE, name)) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                rows.append([float(w) for w in line.split()])
    return np.array(rows)


def region(points):
    x0, y0 = points.min(axis=0)
    x1, y1 = points.max(axis=0)
    mx, my = (x1 - x0) * 0.05, (y1 - y0) * 0.05
    return x0 - mx, x1 + mx, y0 - my, y1 + my


def clip(poly, a, b, c):
    """The part of a convex polygon where a x + b y + c <= 0."""
    out = []
    n = len(poly)
    for i in range(n):
        p, q = poly[i], poly[(i + 1) % n]
        fp, fq = a * p[0] + b * p[1] + c, a * q[0] + b * q[1] + c
        if fp <= 0:
            out.append(p)
        if (fp <= 0) != (fq <= 0):
            t = fp / (fp - fq)
            out.append((p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])))
    return out


def area(poly):
    s = 0.0
    for i in range(len(poly)):
        p, q = poly[i], poly[(i + 1) % len(poly)]
        s += p[0] * q[1] - p[1] * q[0]
    return s / 2


def nearer(p, q):
    """Half-plane of points nearer p than q, as (a, b, c) with a x + b y + c <= 0."""
    a, b = q[0] - p[0], q[1] - p[1]
    return a, b, -(a * (p[0] + q[0]) + b * (p[1] + q[1])) / 2


def inside(box, pts):
    x0, x1, y0, y1 = box
    return all(x0 < x < x1 and y0 < y < y1 for x, y in pts)


def ordered_cell(vor, k):
    """Vertices of a bounded Voronoi region, anticlockwise, or None."""
    reg = vor.regions[vor.point_region[k]]
    if not reg or -1 in reg:
        return None
    v = vor.vertices[reg]
    c = v.mean(axis=0)
    order = np.argsort(np.arctan2(v[:, 1] - c[1], v[:, 0] - c[0]))
    return [tuple(v[i]) for i in order]


def delaunay_neighbours(points):
    tri = Delaunay(points)
    indptr, indices = tri.vertex_neighbor_vertices
    result = []
    for k in range(len(points)):
        nb = indices[indptr[k]:indptr[k + 1]]
        ang = np.arctan2(points[nb, 1] - points[k, 1], points[nb, 0] - points[k, 0])
        result.append([int(nb[i]) for i in np.argsort(ang)])
    return result


def write_fixtures():
    rng = np.random.default_rng(20240611)
    nodes = np.round(rng.uniform([0, 0], [10, 8], size=(40, 2)), 6)
    with open(os.path.join(HERE, "nodes40.txt"), "w") as f:
        f.write("# 40 nodes, x y: scipy_reference.py --fixtures (numpy default_rng(20240611))\n")
        for x, y in nodes:
            f.write("%.6f %.6f\n" % (x, y))
    rng = np.random.default_rng(31)  # a draw with no node in mode 3
    pts = np.round(rng.uniform([0, 0], [4, 3], size=(25, 2)), 3)
    with open(os.path.join(HERE, "plane25.txt"), "w") as f:
        for x, y in pts:
            f.write("%.3f %.3f %.17g\n" % (x, y, 2 * x - 3 * y + 1))


def write_figures():
    stamp = "# scipy %s, numpy %s: scipy_reference.py\n" % (scipy.__version__, np.__version__)
    nodes = read("nodes40.txt")[:, :2]
    box = region(nodes)
    vor = Voronoi(nodes)
    neighbours = delaunay_neighbours(nodes)
    with open(os.path.join(HERE, "scipy_neighbours.txt"), "w") as f:
        f.write(stamp)
        f.write("# node (1-based), 1 when its Voronoi cell lies inside the rectangle, Delaunay neighbours anticlockwise\n")
        for k in range(len(nodes)):
            cell = ordered_cell(vor, k)
            flag = 1 if cell is not None and inside(box, cell) else 0
            f.write("%d %d %s\n" % (k + 1, flag, " ".join(str(n + 1) for n in neighbours[k])))

    rng = np.random.default_rng(7)
    found = []
    while len(found) < 10:
        p = rng.uniform([box[0], box[2]], [box[1], box[3]])
        both = np.vstack([nodes, p])
        cell = ordered_cell(Voronoi(both), len(nodes))
        if cell is None or not inside(box, cell):
            continue
        whole = area(cell)
        coords = []
        for i in delaunay_neighbours(both)[len(nodes)]:
            piece = cell
            for j in range(len(nodes)):
                if j != i:
                    piece = clip(piece, *nearer(nodes[i], nodes[j]))
            coords.append((i + 1, area(piece) / whole))
        found.append((p, coords))
    with open(os.path.join(HERE, "scipy_sibson.txt"), "w") as f:
        f.write(stamp)
        f.write("# x y, then pairs of node (1-based) and Sibson coordinate, anticlockwise\n")
        for p, coords in found:
            f.write("%.17g %.17g %s\n" % (p[0], p[1], " ".join("%d %.17g" % c for c in coords)))

    plane = read("plane25.txt")
    x0, y0 = plane[:, :2].min(axis=0)
    x1, y1 = plane[:, :2].max(axis=0)
    grid = [(x0 + i * (x1 - x0) / 6, y0 + j * (y1 - y0) / 6) for j in range(7) for i in range(7)]
    z = griddata(plane[:, :2], plane[:, 2], np.array(grid), method="linear")
    with open(os.path.join(HERE, "scipy_plane25_linear.txt"), "w") as f:
        f.write(stamp)
        f.write("# 7 x 7 grid over the box of plane25.txt, x varying fastest: x y z (nan outside the hull)\n")
        for (x, y), v in zip(grid, z):
            f.write("%.17g %.17g %.17g\n" % (x, y, v))


if __name__ == "__main__":
    if "--fixtures" in sys.argv[1:]:
        write_fixtures()
    else:
        write_figures()
