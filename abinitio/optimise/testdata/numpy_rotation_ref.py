#!/usr/bin/python3
# Writes rotation.ref, the reference of the frame-rotation tests: a proper
# rotation R (axis (1, 2, 2)/3, angle 0.7 rad, column order), a symmetric
# 6 x 6 Hessian B of two atoms and two per-atom vector sets v and w (seeded
# random numbers), and numpy's R B R^T block by block and R v, R w atom by
# atom.  Run once by hand: /usr/bin/python3 numpy_rotation_ref.py
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
rng = np.random.default_rng(20261227)

axis = np.array([1.0, 2.0, 2.0]) / 3.0
angle = 0.7
K = np.array([[0.0, -axis[2], axis[1]], [axis[2], 0.0, -axis[0]], [-axis[1], axis[0], 0.0]])
R = np.cos(angle) * np.eye(3) + (1.0 - np.cos(angle)) * np.outer(axis, axis) + np.sin(angle) * K

natoms = 2
n = 3 * natoms
B = rng.uniform(-1.0, 1.0, (n, n))
B = 0.5 * (B + B.T)
v = rng.uniform(-1.0, 1.0, n)
w = rng.uniform(-1.0, 1.0, n)

Bt = np.zeros_like(B)
for i in range(natoms):
    for j in range(natoms):
        Bt[3 * i:3 * i + 3, 3 * j:3 * j + 3] = R @ B[3 * i:3 * i + 3, 3 * j:3 * j + 3] @ R.T
vt = np.concatenate([R @ v[3 * a:3 * a + 3] for a in range(natoms)])
wt = np.concatenate([R @ w[3 * a:3 * a + 3] for a in range(natoms)])


def line(key, values):
    return key + " " + " ".join("%.17g" % x for x in values) + "\n"


with open(os.path.join(HERE, "rotation.ref"), "w") as f:
    f.write("# numpy_rotation_ref.py: matrices in column order\n")
    f.write(line("R", R.flatten(order="F")))
    f.write(line("B", B.flatten(order="F")))
    f.write(line("v", v))
    f.write(line("w", w))
    f.write(line("RBRt", Bt.flatten(order="F")))
    f.write(line("Rv", vt))
    f.write(line("Rw", wt))
