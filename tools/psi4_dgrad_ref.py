#!/usr/bin/python3
"""Writes the reference figures of the d-shell gradient probe
(tools/dgrad2e), computed once by Debian's psi4 1.3.2, into
tools/dgrad2e/testdata/.

    /usr/bin/python3 tools/psi4_dgrad_ref.py [OUTPUT_DIR [NAME ...]]

Run by hand once; no test calls it.  Shares the geometry and block writers
of tools/psi4_deriv_ref.py.

For every molecule NAME (bohr positions, given to psi4 in bohr) in 6-31G*
with cartesian d (puream false): psi4's ao_eri and ao_tei_deriv1 over the
same functions as the engine, reordered into the engine's order (per atom
1s, then each s/p pair of equal exponents as one sp shell s, x, y, z, then
d xx, yy, zz, xy, xz, yz) with xy, xz and yz scaled by 1.73205080756888
(psi4 normalises every cartesian d component like xx), and the model
density P(m, n) = 1 / (1 + |m - n|) in that order.  NAME.ref holds "#"
comment lines, "nbf n", "E2(d) value" = 1/2 sum Gamma (mn|ls) over the
quartets touching a d function, Gamma = P P - 1/4 [P P + P P] (xfac 1), and
the block "d-shell two-electron": one line "atom x y z" per atom, the
derivative of the same sum.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import psi4_deriv_ref as base  # noqa: E402  (sets psi4 up and its scratch)

np = base.np
psi4 = base.psi4

SQRT3 = 1.73205080756888

# Positions in bohr.
MOLECULES = {
    "h2o2": [("O", 0.0, 1.38, 0.0), ("O", 0.1, -1.39, 0.05), ("H", 1.6, 1.62, 0.85), ("H", -1.5, -1.65, 0.9)],
    "formaldehyde": [("C", 0.0, 0.0, 0.0), ("O", 0.0, -1.14, 1.974537920629),
                     ("H", 1.663255938791, 1.074270694925, -0.649940117320),
                     ("H", -1.663255938791, 0.025729305075, -1.255315771006)],
}


def engine_order(bs):
    """psi4 function index and scale of each engine function, and the d flags."""
    index, scale, is_d = [], [], []
    # psi4's cartesian d order: xx, xy, xz, yy, yz, zz.
    d_from = {"xx": 0, "xy": 1, "xz": 2, "yy": 3, "yz": 4, "zz": 5}
    s = 0
    while s < bs.nshell():
        sh = bs.shell(s)
        start = sh.function_index
        if sh.am == 0:
            nxt = bs.shell(s + 1) if s + 1 < bs.nshell() else None
            pair = (nxt is not None and nxt.am == 1 and nxt.ncenter == sh.ncenter and nxt.nprimitive == sh.nprimitive
                    and all(abs(nxt.exp(k) - sh.exp(k)) < 1e-12 for k in range(sh.nprimitive)))
            index.append(start)
            scale.append(1.0)
            is_d.append(False)
            if pair:
                for c in range(3):
                    index.append(nxt.function_index + c)
                    scale.append(1.0)
                    is_d.append(False)
                s += 1
        elif sh.am == 2:
            for comp in ("xx", "yy", "zz", "xy", "xz", "yz"):
                index.append(start + d_from[comp])
                scale.append(1.0 if comp in ("xx", "yy", "zz") else SQRT3)
                is_d.append(True)
        else:
            raise RuntimeError("a p shell without its s partner")
        s += 1
    return np.array(index), np.array(scale), np.array(is_d)


def to_engine(t, index, scale):
    t = t[np.ix_(index, index, index, index)]
    return np.einsum("p,q,r,s,pqrs->pqrs", scale, scale, scale, scale, t)


def run(name, atoms, outdir):
    psi4.core.clean()
    psi4.core.set_output_file(os.path.join(base.SCRATCH, name + ".out"), False)
    lines = ["0 1"] + ["%s %.15f %.15f %.15f" % a for a in atoms]
    lines += ["units bohr", "symmetry c1", "no_reorient", "no_com"]
    mol = psi4.geometry("\n".join(lines))
    psi4.set_options({"basis": "6-31g*", "puream": False})
    bs = psi4.core.BasisSet.build(mol, "ORBITAL", "6-31G*", puream=False)
    mints = psi4.core.MintsHelper(bs)
    index, scale, is_d = engine_order(bs)
    n = len(index)
    P = np.array([[1.0 / (1.0 + abs(m - k)) for k in range(n)] for m in range(n)])
    gamma = np.einsum("pq,rs->pqrs", P, P) - 0.25 * (np.einsum("pr,qs->pqrs", P, P) + np.einsum("ps,qr->pqrs", P, P))
    nd = (~is_d).astype(float)
    touch = 1.0 - np.einsum("p,q,r,s->pqrs", nd, nd, nd, nd)
    weight = 0.5 * gamma * touch
    eri = to_engine(mints.ao_eri().to_array(), index, scale)
    e2d = float(np.sum(weight * eri))
    grad = np.zeros((mol.natom(), 3))
    for a in range(mol.natom()):
        d = mints.ao_tei_deriv1(a)
        for q in range(3):
            grad[a, q] = np.sum(weight * to_engine(d[q].to_array().reshape(n, n, n, n), index, scale))
    out = ["# Debian psi4 %s, 6-31G*, puream false, c1; ao_eri and ao_tei_deriv1, model density" % psi4.__version__,
           "# geometry (bohr): " + "; ".join("%s %.12g %.12g %.12g" % a for a in atoms),
           "nbf %d" % n, "E2(d) %r" % e2d]
    out += base.block("d-shell two-electron", grad)
    with open(os.path.join(outdir, name + ".ref"), "w") as f:
        f.write("\n".join(out) + "\n")
    print(name, n, e2d)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "dgrad2e", "testdata")
    outdir = os.path.abspath(outdir)
    os.makedirs(outdir, exist_ok=True)
    os.chdir(base.SCRATCH)
    psi4.set_memory("1000 MB")
    names = sys.argv[2:]
    for name, atoms in MOLECULES.items():
        if not names or name in names:
            run(name, atoms, outdir)


if __name__ == "__main__":
    main()
