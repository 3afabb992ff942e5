#!/usr/bin/python3
# Reference figures of one eigenvector-following step on the psi4 fixtures
# of psi4_step_fixtures.py, computed independently of the engine with NumPy.
#
# Run once by hand with Debian's Python 3 and python3-numpy (1.24):
#   /usr/bin/python3 numpy_step_ref.py
# It writes NAME.stepref beside this script for each case below.
#
# The projection is the engine's: unweighted centre and inertia-like tensor,
# its eigenvectors as axes, three translations and three rotations, each
# normalised when its squared norm exceeds 1e-8, P = 1 - sum t t^T, H -> PHP.
# Modes with |b| > 1e-8 are kept.  The shift of the minimised modes solves
# lambda = sum F_i^2 / (lambda - b_i) exactly, by bisection below the lowest
# minimised eigenvalue (the engine iterates instead); the maximised mode of a
# transition-state step takes lambda_p = (b_1 + sqrt(b_1^2 + 4 F_1^2)) / 2.
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def read_values(path):
    with open(path) as f:
        return np.array([float(line) for line in f if line.strip()])


def read_xyz(path):
    with open(path) as f:
        lines = f.read().splitlines()
    n = int(lines[0])
    return np.array([[float(v) for v in l.split()[1:4]] for l in lines[2:2 + n]]).reshape(-1)


def projector(xyz):
    atoms = xyz.reshape(-1, 3)
    natoms = len(atoms)
    d = atoms - atoms.mean(axis=0)
    t = np.zeros((3, 3))
    for p in d:
        t += np.dot(p, p) * np.eye(3) - np.outer(p, p)
    _, axes = np.linalg.eigh(t)
    vec = np.zeros((3 * natoms, 6))
    for a in range(natoms):
        vec[3 * a:3 * a + 3, 0:3] = np.eye(3)
        p = axes.T @ d[a]
        vec[3 * a:3 * a + 3, 3] = p[1] * axes[:, 2] - p[2] * axes[:, 1]
        vec[3 * a:3 * a + 3, 4] = p[2] * axes[:, 0] - p[0] * axes[:, 2]
        vec[3 * a:3 * a + 3, 5] = p[0] * axes[:, 1] - p[1] * axes[:, 0]
    for k in range(6):
        nn = vec[:, k] @ vec[:, k]
        if nn > 1e-8:
            vec[:, k] /= np.sqrt(nn)
    return np.eye(3 * natoms) - vec @ vec.T


def shift_below(b, F, top):
    """The root of lambda = sum F^2 / (lambda - b) below top, by bisection."""
    f = lambda x: x - np.sum(F * F / (x - b))
    hi = top
    lo = top - 1.0
    while f(lo) > 0:
        lo = top - 2.0 * (top - lo)
    for _ in range(300):
        mid = 0.5 * (lo + hi)
        if mid == lo or mid == hi:
            break
        if f(mid) > 0:
            hi = mid
        else:
            lo = mid
    return 0.5 * (lo + hi)


def step(name, ts, maxstep):
    xyz = read_xyz(os.path.join(HERE, name + ".xyz"))
    g = read_values(os.path.join(HERE, name + ".grad"))
    n = len(g)
    H = read_values(os.path.join(HERE, name + ".hess")).reshape(n, n).T  # column order
    P = projector(xyz)
    Hp = P @ H @ P
    b_all, V_all = np.linalg.eigh(Hp)
    keep = np.abs(b_all) > 1e-8
    b, V = b_all[keep], V_all[:, keep]
    F = V.T @ g
    lam = np.zeros(len(b))
    out = {"eigenvalues": b, "projected_eigenvalues": np.linalg.eigvalsh(Hp)}
    if ts:
        lp = 0.5 * (b[0] + np.sqrt(b[0] ** 2 + 4 * F[0] ** 2))
        ln = shift_below(b[1:], F[1:], b[1])
        lam[0] = lp
        lam[1:] = ln
        out["lambda_p"] = [lp]
        out["lambda_n"] = [ln]
    else:
        ln = shift_below(b, F, b[0])
        lam[:] = ln
        out["lambda_n"] = [ln]
    s = V @ (F / (lam - b))
    length = np.linalg.norm(s)
    scale = 1.0
    if maxstep is not None and length > maxstep:
        scale = maxstep / length
        s *= scale
        length = maxstep
    pred = scale * np.sum(F * F * (lam - b / 2) / (lam - b) ** 2) / (1 + length ** 2)
    out["scale"] = [scale]
    out["length"] = [length]
    out["predicted"] = [pred]
    out["step"] = s
    return out


CASES = [("water", "water", False, None), ("hcn", "hcn", True, None), ("hcn_maxstep", "hcn", True, 0.1)]

for ref, name, ts, maxstep in CASES:
    out = step(name, ts, maxstep)
    with open(os.path.join(HERE, ref + ".stepref"), "w") as f:
        f.write("# %s: numpy_step_ref.py on %s.xyz/.hess/.grad (%s%s)\n"
                % (ref, name, "P-RFO" if ts else "RFO", ", MAXSTEP %g" % maxstep if maxstep else ""))
        for key, vals in out.items():
            f.write("%s %s\n" % (key, " ".join("%.17g" % v for v in np.atleast_1d(vals))))
