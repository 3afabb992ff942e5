#!/usr/bin/python3
"""Reference one-electron integrals for the oneint tests, computed once by
Debian's psi4 1.3.2 (run by hand; no test calls it):

    /usr/bin/python3 psi4_oneint.py

writes water_631gs_cart.txt and water_631gs_pure.txt beside this script and
prints the H2 STO-3G figures that oneint_test.cpp holds.

Each matrix comes from MintsHelper ao_overlap, ao_kinetic and ao_potential,
with units bohr, no_reorient, no_com, symmetry c1, and puream false (the
Cartesian file) or true (the pure file).  psi4's functions are re-ordered
and scaled into the engine's: Cartesian d xx, xy, xz, yy, yz, zz becomes
xx, yy, zz, xy, xz, yz, and the xy, xz, yz rows and columns are multiplied by
sqrt(3) (psi4 gives every Cartesian d component the x^2 normalisation; the
engine's mixed components are normalised); pure p z, x, y becomes x, y, z;
pure d z2, xz, yz, x2-y2, xy becomes z2, x2-y2, xy, xz, yz.  The s and p
parts of psi4's SP shells already follow each other as in the engine.

File lines: "i j S T V" for i >= j (1-based, engine order), repr floats.
"""

import math
import os
import sys

sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import psi4  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

WATER = """
0 1
O 0.0  0.0           0.2216648745
H 0.0  1.4309006222 -0.8866594981
H 0.0 -1.4309006222 -0.8866594981
units bohr
no_reorient
no_com
symmetry c1
"""

H2 = """
0 1
H 0.0 0.0 0.0
H 0.0 0.0 1.4
units bohr
no_reorient
no_com
symmetry c1
"""

R3 = math.sqrt(3.0)


def engine_order(basis, puream):
    """(psi4 index, scale) of every engine function, in engine order."""
    out = []
    for i in range(basis.nshell()):
        sh = basis.shell(i)
        first, am = sh.function_index, sh.am
        if am == 0:
            out.append((first, 1.0))
        elif am == 1:
            order = [1, 2, 0] if puream else [0, 1, 2]
            out += [(first + k, 1.0) for k in order]
        elif am == 2 and puream:
            out += [(first + k, 1.0) for k in [0, 3, 4, 1, 2]]
        elif am == 2:
            out += [(first + k, s) for k, s in zip([0, 3, 5, 1, 2, 4], [1, 1, 1, R3, R3, R3])]
        else:
            raise RuntimeError("unexpected shell")
    return out


def integrals(geometry, basis_name, puream):
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.set_options({"basis": basis_name, "puream": puream})
    mol = psi4.geometry(geometry)
    wfn = psi4.core.Wavefunction.build(mol, psi4.core.get_global_option("basis"))
    mints = psi4.core.MintsHelper(wfn.basisset())
    mats = [m.np for m in (mints.ao_overlap(), mints.ao_kinetic(), mints.ao_potential())]
    order = engine_order(wfn.basisset(), puream)
    n = len(order)
    assert n == wfn.basisset().nbf()

    def el(m, i, j):
        (pi, si), (pj, sj) = order[i], order[j]
        return si * sj * m[pi][pj]

    return n, [[[el(m, i, j) for j in range(n)] for i in range(n)] for m in mats]


def write(path, geometry, puream, comment):
    n, (s, t, v) = integrals(geometry, "6-31g*", puream)
    with open(path, "w") as f:
        f.write("# " + comment + "\n")
        f.write("# psi4 1.3.2 (Debian) MintsHelper ao_overlap, ao_kinetic, ao_potential; made by psi4_oneint.py\n")
        f.write("# O (0, 0, 0.2216648745), H (0, +-1.4309006222, -0.8866594981) bohr; i j S T V, i >= j\n")
        f.write("nbf %d\n" % n)
        for i in range(n):
            for j in range(i + 1):
                f.write("%d %d %r %r %r\n" % (i + 1, j + 1, s[i][j], t[i][j], v[i][j]))
    print(path, "nbf", n, "trace T", sum(t[i][i] for i in range(n)), "trace V", sum(v[i][i] for i in range(n)))


def main():
    psi4.core.set_output_file(os.devnull, False)
    write(os.path.join(HERE, "water_631gs_cart.txt"), WATER, False, "water 6-31G*, Cartesian d (puream false)")
    write(os.path.join(HERE, "water_631gs_pure.txt"), WATER, True, "water 6-31G*, pure d (puream true)")
    n, (s, t, v) = integrals(H2, "sto-3g", False)
    print("H2 STO-3G S12 %.10f T11 %.10f T12 %.10f V11 %.10f V12 %.10f" % (s[0][1], t[0][0], t[0][1], v[0][0], v[0][1]))


if __name__ == "__main__":
    main()
