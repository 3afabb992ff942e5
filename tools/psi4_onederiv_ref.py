#!/usr/bin/python3
"""Reference figures of the one-electron gradient terms, from Debian's psi4
1.3.2 (run by hand, never by a test):

    /usr/bin/python3 tools/psi4_onederiv_ref.py [OUTDIR]

For each molecule: a converged SCF (RHF, or UHF for the CH3 doublet) on
cartesian functions, then

    g(A, x) = sum P dH/dA_x - sum W dS/dA_x

with psi4's derivative integrals (MintsHelper.ao_oei_deriv1 of OVERLAP,
KINETIC and POTENTIAL; H = T + V), P the total density and W the
energy-weighted density (RHF: 2 sum_occ e C C'; UHF: the alpha and beta parts
summed).  It prints the one-electron gradient and psi4's SCF gradient, and
writes the densities to OUTDIR (default abinitio/deriv/testdata) as
MOLECULE.onedens in the engine's cartesian numbering: an sp shell s, x, y, z;
a p shell without its s partner keeps an empty s slot; d components xx, yy,
zz, xy, xz, yz, each normalised (psi4 normalises xy, xz, yz like xx, so they
are scaled by 1/sqrt(3) here).  File layout: a line "nbf N open K", then
sections "alpha" (the total density for a closed shell), "beta" (open shell
only) and "energy-weighted", each the lower triangle by rows, one value a line.

Geometries in bohr at 0.529177249 Angstrom per bohr.
"""
import atexit
import math
import os
import shutil
import sys
import tempfile

import numpy as np

# psi4 writes scratch and timer files into the current folder: run it in a
# folder of its own, removed at the end (registered before psi4's own handler).
SCRATCH = tempfile.mkdtemp(prefix="psi4_onederiv_")
atexit.register(shutil.rmtree, SCRATCH, True)
sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

BOHR = 0.529177249
MOLECULES = {
    "water_sto3g": ("sto-3g", 0, 1, [("O", 0, 0, 0), ("H", 0, 0.757, 0.587), ("H", 0, -0.757, 0.587)]),
    "water_631gs": ("6-31g*", 0, 1, [("O", 0, 0, 0), ("H", 0, 0.757, 0.587), ("H", 0, -0.757, 0.587)]),
    "water_631gss": ("6-31g**", 0, 1, [("O", 0, 0, 0), ("H", 0, 0.757, 0.587), ("H", 0, -0.757, 0.587)]),
    "nh3_631g": ("6-31g", 0, 1, [("N", 0, 0, 0), ("H", 0.9377, 0, -0.3816), ("H", -0.46885, 0.8120720211, -0.3816),
                                ("H", -0.46885, -0.8120720211, -0.3816)]),
    "ch3_631g": ("6-31g", 0, 2, [("C", 0, 0, 0), ("H", 1.079, 0, 0), ("H", -0.5395, 0.9344414107, 0),
                                ("H", -0.5395, -0.9344414107, 0)]),
}


def engine_map(basis):
    """psi4 AO index -> (engine cartesian index, scale), and the engine size."""
    out, pos = [], 0
    prev = None
    # psi4's cartesian d order xx, xy, xz, yy, yz, zz -> engine xx, yy, zz, xy, xz, yz
    d_slot = [0, 3, 4, 1, 5, 2]
    for s in range(basis.nshell()):
        sh = basis.shell(s)
        am = sh.am
        exps = [sh.exp(k) for k in range(sh.nprimitive)]
        if am == 0:
            out.append((pos, 1.0))
            pos += 1
        elif am == 1:
            paired = prev is not None and prev[0] == 0 and prev[1] == exps and prev[2] == sh.ncenter
            if paired:  # the p part of an sp shell: slots after its s
                for k in range(3):
                    out.append((pos + k, 1.0))
                pos += 3
            else:  # a p shell: an empty s slot first
                for k in range(3):
                    out.append((pos + 1 + k, 1.0))
                pos += 4
        elif am == 2:
            for k in range(6):
                out.append((pos + d_slot[k], 1.0 if k in (0, 3, 5) else 1.0 / math.sqrt(3.0)))
            pos += 6
        else:
            raise SystemExit("only s, p and d shells")
        prev = (am, exps, sh.ncenter)
    return out, pos


def to_engine(m, amap, n):
    e = np.zeros((n, n))
    for i, (a, sa) in enumerate(amap):
        for j, (b, sb) in enumerate(amap):
            e[a, b] = m[i, j] * sa * sb
    return e


def run(name, basis, charge, mult, atoms, outdir):
    psi4.core.clean()
    psi4.core.be_quiet()
    geo = "\n".join("%s %.15f %.15f %.15f" % (el, x / BOHR, y / BOHR, z / BOHR) for el, x, y, z in atoms)
    mol = psi4.geometry("%d %d\n%s\nunits bohr\nno_com\nno_reorient\nsymmetry c1\n" % (charge, mult, geo))
    ref = "uhf" if mult > 1 else "rhf"
    psi4.set_options({"basis": basis, "puream": False, "reference": ref, "scf_type": "pk",
                      "e_convergence": 1e-12, "d_convergence": 1e-10, "guess": "core"})
    grad, wfn = psi4.gradient("scf", return_wfn=True)
    mints = psi4.core.MintsHelper(wfn.basisset())
    Ca, Cb = wfn.Ca().to_array(), wfn.Cb().to_array()
    ea, eb = wfn.epsilon_a().to_array(), wfn.epsilon_b().to_array()
    na, nb = wfn.nalpha(), wfn.nbeta()
    Da = Ca[:, :na] @ Ca[:, :na].T
    Db = Cb[:, :nb] @ Cb[:, :nb].T
    Wa = (Ca[:, :na] * ea[:na]) @ Ca[:, :na].T
    Wb = (Cb[:, :nb] * eb[:nb]) @ Cb[:, :nb].T
    P, W = Da + Db, Wa + Wb
    natoms = mol.natom()
    g = np.zeros((natoms, 3))
    for a in range(natoms):
        S = mints.ao_oei_deriv1("OVERLAP", a)
        T = mints.ao_oei_deriv1("KINETIC", a)
        V = mints.ao_oei_deriv1("POTENTIAL", a)
        for q in range(3):
            g[a, q] = np.sum(P * (T[q].to_array() + V[q].to_array())) - np.sum(W * S[q].to_array())
    print("%s (%s, %s): one-electron gradient, then psi4's SCF gradient" % (name, basis, ref))
    for a in range(natoms):
        print("  atom %d  % .10f % .10f % .10f" % ((a + 1,) + tuple(g[a])))
    G = grad.to_array()
    for a in range(natoms):
        print("  atom %d  % .10f % .10f % .10f" % ((a + 1,) + tuple(G[a])))
    amap, n = engine_map(wfn.basisset())
    sections = [("alpha", Da if mult > 1 else P)] + ([("beta", Db)] if mult > 1 else []) + [("energy-weighted", W)]
    with open(os.path.join(outdir, name + ".onedens"), "w") as f:
        f.write("nbf %d open %d\n" % (n, 1 if mult > 1 else 0))
        for label, m in sections:
            e = to_engine(m, amap, n)
            f.write(label + "\n")
            for i in range(n):
                for j in range(i + 1):
                    f.write("%.17g\n" % e[i, j])


def main():
    outdir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "abinitio", "deriv",
                                          "testdata"))
    os.chdir(SCRATCH)
    psi4.core.set_output_file(os.path.join(SCRATCH, "psi4.out"), False)
    for name, (basis, charge, mult, atoms) in MOLECULES.items():
        run(name, basis, charge, mult, atoms, outdir)


if __name__ == "__main__":
    main()
