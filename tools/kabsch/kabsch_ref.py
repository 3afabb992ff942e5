#!/usr/bin/python3
"""Reference figures of the alignment library's fit (outside/qvaux/align.cpp).

An independent least-squares rigid fit: Kabsch's SVD form (proper rotations
only, the sign of the last singular vector fixed by the determinant), by
numpy, on the cases that outside/qvaux/align_test.cpp and the document's
alignment tests check.  Run with Debian's python3 (numpy 1.24):

    /usr/bin/python3 tools/kabsch/kabsch_ref.py

and compare with the figures committed at the end of this file.
"""
import numpy as np


def rot(axis, degrees):
    """Textbook right-handed rotation (column vectors) about a unit axis."""
    a = np.asarray(axis, float)
    a = a / np.linalg.norm(a)
    t = np.radians(degrees)
    k = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
    return np.eye(3) + np.sin(t) * k + (1 - np.cos(t)) * k @ k


def kabsch(moving, target):
    """R, t with target ~ R moving + t (rows are points)."""
    cm, ct = moving.mean(0), target.mean(0)
    h = (moving - cm).T @ (target - ct)
    u, _, vt = np.linalg.svd(h)
    d = np.sign(np.linalg.det(vt.T @ u.T))
    r = vt.T @ np.diag([1, 1, d]) @ u.T
    return r, ct - r @ cm


def rmsd(a, b):
    return np.sqrt(((a - b) ** 2).sum(1).mean())


def report(name, moving, target):
    r, t = kabsch(moving, target)
    fitted = moving @ r.T + t
    print(f"{name}: rmsd {rmsd(fitted, target):.10f} det {np.linalg.det(r):+.15f}")
    print("  centroid difference", np.abs(fitted.mean(0) - target.mean(0)).max())
    return r


water = np.array([[0, 0, 0.1173], [0, 0.7569503273, -0.4685822766], [0, -0.7569503273, -0.4685822766]])
report("water turned 30 about z and shifted (1,2,3)", water @ rot([0, 0, 1], 30).T + [1, 2, 3], water)

four = np.array([[1, 1, 0.3], [1, -1, -0.3], [-1, 1, -0.3], [-1, -1, 0.3]])
c = four.mean(0)
copy = ((four - c) * 1.1 + c) @ rot([1, 1, 1], 40).T + [0.5, -1.5, 2.0]
r = report("four points scaled 1.1, turned 40 about (1,1,1), shifted", copy, four)
print("  closed form 0.1*sqrt(2.09) =", f"{0.1 * np.sqrt(2.09):.10f}")
print("  fitted rotation undoes the turn:", np.abs(r - rot([1, 1, 1], -40)).max() < 1e-12)

bcf = np.array([[0, 0, 0], [0, 0, 1.09], [1.3, 0, -0.45], [-0.85, 1.45, -0.6], [-0.9, -1.6, -0.7]])
report("bromochlorofluoromethane onto its mirror image (x -> -x)", bcf * [-1, 1, 1], bcf)

# Figures printed on 2026-12-28:
# water turned 30 about z and shifted (1,2,3): rmsd 0.0000000000 det +1.000000000000000
#   centroid difference 3.3306690738754696e-16
# four points scaled 1.1, turned 40 about (1,1,1), shifted: rmsd 0.1445683229 det +1.000000000000000
#   centroid difference 1.1102230246251565e-16
#   closed form 0.1*sqrt(2.09) = 0.1445683229
#   fitted rotation undoes the turn: True
# bromochlorofluoromethane onto its mirror image (x -> -x): rmsd 1.2477445711 det +1.000000000000000
#   centroid difference 4.163336342344337e-17
