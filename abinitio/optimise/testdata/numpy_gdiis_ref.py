#!/usr/bin/python3
# Reference figures of one GDIIS step on the psi4 fixtures of
# psi4_gdiis_fixtures.py, computed independently of the engine with NumPy.
#
# Run once by hand with Debian's Python 3 and python3-numpy (1.24):
#   /usr/bin/python3 numpy_gdiis_ref.py
# It writes gdiis_water.ref beside this script.
#
# The Hessian at the last point is projected as numpy_step_ref.py does
# (translations and rotations removed) and its modes with |b| > 1e-8 give
# the inverse Hessian.  The subspace holds the last k = (n - 6)/2 + 1 points
# (the older ones lie within 0.3 bohr, so only the size limit drops them).
# The error vectors are H^-1 g; the bordered system
#   [B 1; 1 0] (c, -lambda) = (0, 1)
# is solved with numpy.linalg.solve, and the step is
#   sum c_i x_i - H^-1 sum c_i g_i - x_current.
import os

import numpy as np

from numpy_step_ref import HERE, projector, read_values, read_xyz

MINIMUM = np.array([0.0, 0.0, 0.134464837065,
                    0.0, 1.432564867298, -1.067027271306,
                    0.0, -1.432564867298, -1.067027271306])


def read_points(path):
    with open(path) as f:
        rows = [[float(v) for v in l.split()] for l in f if l.strip() and not l.startswith("#")]
    natoms = len(read_xyz(os.path.join(HERE, "gdiis_water.xyz"))) // 3
    pts = []
    for p in range(0, len(rows), natoms):
        block = np.array(rows[p:p + natoms])
        pts.append((block[:, 0:3].reshape(-1), block[:, 3:6].reshape(-1)))
    return pts


xyz = read_xyz(os.path.join(HERE, "gdiis_water.xyz"))
n = len(xyz)
H = read_values(os.path.join(HERE, "gdiis_water.hess")).reshape(n, n).T
P = projector(xyz)
b, V = np.linalg.eigh(P @ H @ P)
keep = np.abs(b) > 1e-8
Hinv = sum(np.outer(V[:, i], V[:, i]) / b[i] for i in np.nonzero(keep)[0])

k = (n - 6) // 2 + 1
pts = read_points(os.path.join(HERE, "gdiis_points.txt"))[-k:]
m = len(pts)
E = [Hinv @ g for _, g in pts]
B = np.zeros((m + 1, m + 1))
for i in range(m):
    for j in range(m):
        B[i, j] = E[i] @ E[j]
B[:m, m] = 1.0
B[m, :m] = 1.0
rhs = np.zeros(m + 1)
rhs[m] = 1.0
c = np.linalg.solve(B, rhs)[:m]
X = sum(ci * x for ci, (x, _) in zip(c, pts))
G = sum(ci * g for ci, (_, g) in zip(c, pts))
step = X - Hinv @ G - pts[-1][0]
new = pts[-1][0] + step

with open(os.path.join(HERE, "gdiis_water.ref"), "w") as f:
    f.write("# gdiis_water: numpy_gdiis_ref.py on gdiis_points.txt and gdiis_water.hess\n")
    f.write("k %d\n" % k)
    f.write("coefficients %s\n" % " ".join("%.17g" % v for v in c))
    f.write("step %s\n" % " ".join("%.17g" % v for v in step))
    f.write("length %.17g\n" % np.linalg.norm(step))
    f.write("last_to_minimum %.17g\n" % np.linalg.norm(pts[-1][0] - MINIMUM))
    f.write("new_to_minimum %.17g\n" % np.linalg.norm(new - MINIMUM))
