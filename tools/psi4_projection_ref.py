#!/usr/bin/python3
"""Prints the reference figures of the archive-guess tests
(abinitio/scf/projection_test.cpp, archive_guess_test.cpp and
tools/archguess), computed once by Debian's psi4.

    /usr/bin/python3 tools/psi4_projection_ref.py

Run by hand once; no test calls it.  It needs the psi4 package (1.3.2 on
Debian 12), whose Python module lives in /usr/lib/x86_64-linux-gnu, and NumPy
for the system Python.

Molecule: water, O (0, 0, 0), H (0, +-0.757, 0.587) angstrom, converted at
the engine's 0.529177249 angstrom per bohr and given to psi4 in bohr;
symmetry c1, no reorientation, Cartesian functions (puream false).

1. Projection of the water STO-3G RHF orbitals onto 6-31G with psi4's
   Wavefunction.basis_projection, which forms S^-1 S12 A M^(-1/2) with
   M = (S^-1 S12 A)^T S (S^-1 S12 A); the script checks that against the
   same formula in NumPy.  Printed: D = C C^T over the five occupied
   columns (13 x 13) and tr(D S12 D_arch S12^T).
2. ao_overlap(6-31G, STO-3G), 13 x 7.
3. The minimal basis of an MNDO water archive with the exponents of
   abinitio/scf/testdata/MNDO.ovp (H zs 1.24; O zs = zp = 2.25; O 1s core
   7.66), each Slater function the three-term expansion of the engine's
   sto6g block.  psi4 computes the overlaps of the 21 primitives, each its
   own normalised shell; the contraction with the expansion coefficients
   (which belong to normalised primitives) gives S_min.  Printed: S_min,
   S_min^(-1/2), and the projection of S_min^(-1/2) (entries below 1e-4 set
   to 0, as the engine does), columns 1-5, onto STO-3G: D = C C^T.
4. The self-overlap of the 3d expansion (closed form, x^2 component).

Every psi4 Cartesian d function is normalised as x^2; none appears in the
printed matrices.
"""

import atexit
import os
import shutil
import sys
import tempfile

# psi4 writes scratch and timer files into the current folder, also at
# interpreter exit: the scratch folder and its removal come first.
SCRATCH = tempfile.mkdtemp(prefix="psi4_projection_")
atexit.register(shutil.rmtree, SCRATCH, True)

sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import numpy as np  # noqa: E402
import psi4  # noqa: E402

BOHR = 0.529177249

# sto6g block of the engine (abinitio/basis/sto6g.cpp): exponents and
# coefficients of the three-term expansions of Slater functions of exponent 1.
E1S = [2.227660584, 0.4057711562, 0.1098175104]
C1S = [0.1543289673, 0.5353281423, 0.4446345422]
E2S = [2.581578398, 0.1567622104, 0.06018332272]
C2S = [-0.05994474934, 0.5960385398, 0.4581786291]
E2P = [0.9192379002, 0.2359194503, 0.08009805746]
C2P = [0.1623948553, 0.5661708862, 0.4223071752]
E3D = [0.5229112225, 0.1639595876, 0.06386630021]
C3D = [0.168659606, 0.5847884817, 0.4056779523]


def water():
    y, z = 0.757 / BOHR, 0.587 / BOHR
    return psi4.geometry(f"""
0 1
O 0 0 0
H 0 {y!r} {z!r}
H 0 {-y!r} {z!r}
units bohr
symmetry c1
no_reorient
no_com
""")


def table(name, m):
    """A C++ initialiser of the matrix, row by row, 10 decimals."""
    rows, cols = m.shape
    print(f"// {name}: {rows} x {cols}, row by row")
    for i in range(rows):
        print("    " + ", ".join(f"{m[i, j]:.10f}" for j in range(cols)) + ",")


def orthonormalised_projection(S, S12, A):
    P = np.linalg.solve(S, S12 @ A)
    w, V = np.linalg.eigh(P.T @ S @ P)
    return P @ V @ np.diag(w ** -0.5) @ V.T


def projection_631g(mol):
    e, wfn = psi4.energy("scf", return_wfn=True)
    print(f"water STO-3G RHF energy {e!r}")
    sto = wfn.basisset()
    bs = psi4.core.BasisSet.build(mol, "ORBITAL", "6-31G", puream=False)
    Cocc = wfn.Ca_subset("AO", "OCC")
    C = np.asarray(wfn.basis_projection(Cocc, wfn.nalphapi(), sto, bs))
    mints = psi4.core.MintsHelper(bs)
    S = np.asarray(mints.ao_overlap())
    S12 = np.asarray(mints.ao_overlap(bs, sto))
    A = np.asarray(Cocc)
    mine = orthonormalised_projection(S, S12, A)
    print(f"basis_projection against S^-1 S12 A M^(-1/2): max |dC| {np.abs(mine - C).max():.1e}")
    D = C @ C.T
    print(f"D(1,1) {D[0, 0]:.10f}  D(2,2) {D[1, 1]:.10f}  D(1,6) {D[0, 5]:.10f}")
    print(f"tr(D S12 Darch S12^T) {np.trace(D @ S12 @ (A @ A.T) @ S12.T):.10f}")
    table("D over 6-31G", D)
    table("ao_overlap(6-31G, STO-3G)", S12)
    return sto


def primitive_basis(mol, shells_o, shells_h):
    """Every primitive its own normalised shell."""
    def block(shells):
        return "".join(f"{l} 1 1.00\n  {a!r} 1.0\n" for l, ex, _ in shells for a in ex)
    psi4.basis_helper(f"""
assign primitives
[primitives]
cartesian
****
O 0
{block(shells_o)}****
H 0
{block(shells_h)}****
""", name="primitives", key="BASIS", set_option=True)
    return psi4.core.Wavefunction.build(mol, psi4.core.get_global_option("BASIS")).basisset()


def minimal_basis(mol, sto):
    z_o1s, z_o, z_h = 7.66, 2.25, 1.24
    shells_o = [("S", [z_o1s ** 2 * e for e in E1S], C1S), ("S", [z_o ** 2 * e for e in E2S], C2S),
                ("P", [z_o ** 2 * e for e in E2P], C2P)]
    shells_h = [("S", [z_h ** 2 * e for e in E1S], C1S)]
    prim = primitive_basis(mol, shells_o, shells_h)
    # primitive order: O 1s x3, O 2s x3, O 2p x3 (x, y, z each), H1 x3, H2 x3
    T = np.zeros((prim.nbf(), 7))
    r = 0
    for col, coef in ((0, C1S), (1, C2S)):
        for c in coef:
            T[r, col] = c
            r += 1
    for c in C2P:
        for d in range(3):
            T[r, 2 + d] = c
            r += 1
    for col in (5, 6):
        for c in C1S:
            T[r, col] = c
            r += 1
    Sp = np.asarray(psi4.core.MintsHelper(prim).ao_overlap())
    Smin = T.T @ Sp @ T
    w, V = np.linalg.eigh(Smin)
    X = V @ np.diag(w ** -0.5) @ V.T
    print(f"S_min(1,2) {Smin[0, 1]:.10f}  S_min(2,6) {Smin[1, 5]:.10f}")
    print(f"S_min^(-1/2)(1,1) {X[0, 0]:.10f}  (6,7) {X[5, 6]:.10f}")
    table("S_min", Smin)
    table("S_min^(-1/2)", X)
    A = X.copy()
    A[np.abs(A) < 1e-4] = 0.0
    mints = psi4.core.MintsHelper(sto)
    S = np.asarray(mints.ao_overlap())
    S12 = np.asarray(mints.ao_overlap(sto, prim)) @ T
    C = orthonormalised_projection(S, S12, A[:, :5])
    D = C @ C.T
    print(f"minimal -> STO-3G: D(1,1) {D[0, 0]:.10f}  D(2,2) {D[1, 1]:.10f}  D(1,2) {D[0, 1]:.10f}")
    table("D over STO-3G from the minimal basis", D)


def d_self_overlap():
    s = sum(ca * cb * (2 * np.sqrt(a * b) / (a + b)) ** 3.5 for a, ca in zip(E3D, C3D) for b, cb in zip(E3D, C3D))
    print(f"3d expansion self-overlap {s:.10f}")


def main():
    os.chdir(SCRATCH)
    psi4.core.set_output_file(SCRATCH + "/output.dat", False)
    psi4.core.IOManager.shared_object().set_default_path(SCRATCH)
    psi4.set_options({"basis": "sto-3g", "scf_type": "pk", "puream": False, "e_convergence": 1e-12,
                      "d_convergence": 1e-10})
    mol = water()
    sto = projection_631g(mol)
    minimal_basis(mol, sto)
    d_self_overlap()


if __name__ == "__main__":
    main()
