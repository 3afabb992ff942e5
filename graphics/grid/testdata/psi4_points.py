#!/usr/bin/python3
# Reference densities at the six points of points.txt, run once by hand with
# Debian's psi4 1.3.2 (1:1.3.2+dfsg-5):
#   /usr/bin/python3 psi4_points.py > psi4_points.txt
# Geometries are the ones the engine wrote into its archives (bohr): water
# STO-3G, formaldehyde 6-31G* (Cartesian and pure d) and the methyl radical
# UHF STO-3G.  The points are read in Angstrom, turned into bohr with
# 1.8897259885789233 and rounded to single precision, as the graphics
# program stores them.  Values are psi4's basis functions at the points
# contracted with Da + Db ("density") and, for open shells, Da - Db
# ("spin"); they are printed with "%.9e", one line per molecule and kind.
# With first derivatives of the functions (set_deriv(1)) the script also
# prints, for the closed shells, |grad rho| ("densityg"), the absolute value
# of the highest occupied orbital ("homo"; psi4's signs are its own) and the
# average local ionisation energy sum_q 2 |e_q| psi_q^2 27.212 / rho in eV
# ("locali"), and the orbital energies ("energies").  H2 STO-3G is the
# engine's archive geometry H (0, 0, +-0.6999545) bohr.
# "elpot" is the electrostatic potential in hartree of a unit positive
# charge: the nuclei plus tr((Da + Db) V) with V the potential matrix of a
# unit charge at the point (psi4.core.ExternalPotential; psi4's cube "esp"
# task crashes in this version).
# "polpot" (closed shells) is the second-order polarization energy of that
# unit charge, 2 sum_i sum_a (C_a^T V C_i)^2 / (e_i - e_a) over the occupied
# orbitals i and the virtual orbitals a of psi4's canonical orbitals, with
# the same potential matrix V.
import os
import sys

import numpy as np

sys.path.insert(0, "/usr/lib/x86_64-linux-gnu")  # where Debian installs the module
import psi4  # noqa: E402

BOHR_PER_ANGSTROM = 1.8897259885789233

psi4.set_output_file("/dev/null", False)
psi4.set_memory("500 MB")
COMMON = {
    "scf_type": "pk",
    "e_convergence": 1e-12,
    "d_convergence": 1e-10,
    "guess": "core",
}

MOLECULES = [
    ("water", "rhf", "sto-3g", False, """
0 1
O 0.0 0.0 -0.7395128
H 0.0 1.4305226 0.3697564
H 0.0 -1.4305226 0.3697564
"""),
    ("formaldehyde", "rhf", "6-31g*", False, """
0 1
C 0.0 0.0 -0.0140785
O 0.0 0.0 2.2630414
H 0.0 1.7719961 -1.1244814
H 0.0 -1.7719961 -1.1244814
"""),
    ("formaldehyde_pured", "rhf", "6-31g*", True, None),
    ("h2", "rhf", "sto-3g", False, """
0 1
H 0.0 0.0 -0.6999545
H 0.0 0.0 0.6999545
"""),
    ("methyl", "uhf", "sto-3g", False, """
0 2
C 0.0 0.0 0.0
H 2.0390143 0.0 0.0
H -1.0195072 1.7658382 0.0
H -1.0195072 -1.7658382 0.0
"""),
]


def read_points():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "points.txt")) as f:
        count = int(f.readline())  # the point list's count line
        rows = [[float(v) for v in f.readline().split()[:3]] for _ in range(count)]
    return np.array(rows)


def functions_at(wfn, points):
    """psi4's basis functions and their x, y, z derivatives at the points,
    as (n, nbf) arrays in psi4's function order."""
    basis = wfn.basisset()
    n = points.shape[0]
    vec = []
    for column in range(3):
        v = psi4.core.Vector(n)
        for i in range(n):
            v.set(i, float(points[i, column]))
        vec.append(v)
    weights = psi4.core.Vector(n)
    extents = psi4.core.BasisExtents(basis, 0.0)
    block = psi4.core.BlockOPoints(vec[0], vec[1], vec[2], weights, extents)
    functions = psi4.core.BasisFunctions(basis, n, basis.nbf())
    functions.set_deriv(1)  # without a derivative level compute_functions crashes
    functions.compute_functions(block)
    local = list(block.functions_local_to_global())
    out = []
    for key in ("PHI", "PHI_X", "PHI_Y", "PHI_Z"):
        rows = np.array(functions.basis_values()[key])[:n, :len(local)]
        full = np.zeros((n, basis.nbf()))
        full[:, local] = rows
        out.append(full)
    return out


def density_at(wfn, points, matrix):
    phi = functions_at(wfn, points)[0]
    return np.einsum("pi,ij,pj->p", phi, matrix, phi)


def density_gradient_at(wfn, points, matrix):
    phi, *d = functions_at(wfn, points)
    g = [2 * np.einsum("pi,ij,pj->p", phi, matrix, dk) for dk in d]
    return np.sqrt(g[0] ** 2 + g[1] ** 2 + g[2] ** 2)


def orbitals_at(wfn, points):
    phi = functions_at(wfn, points)[0]
    return phi @ wfn.Ca().to_array()


def potential_matrices(wfn, points):
    basis = wfn.basisset()
    for p in points:
        ext = psi4.core.ExternalPotential()
        ext.addCharge(1.0, float(p[0]), float(p[1]), float(p[2]))
        yield ext.computePotentialMatrix(basis).to_array()


def polpot_at(wfn, points):
    occupied = wfn.nalpha()
    c = wfn.Ca().to_array()
    e = wfn.epsilon_a().to_array()
    gaps = e[:occupied, None] - e[None, occupied:]
    values = []
    for v in potential_matrices(wfn, points):
        m = c[:, :occupied].T @ v @ c[:, occupied:]
        values.append(2.0 * float(np.sum(m * m / gaps)))
    return np.array(values)


def elpot_at(wfn, points, matrix):
    basis = wfn.basisset()
    mol = wfn.molecule()
    values = []
    for p in points:
        ext = psi4.core.ExternalPotential()
        ext.addCharge(1.0, float(p[0]), float(p[1]), float(p[2]))
        v = ext.computePotentialMatrix(basis).to_array()
        nuclear = 0.0
        for a in range(mol.natom()):
            d = np.linalg.norm(np.array([mol.x(a), mol.y(a), mol.z(a)]) - p)
            nuclear += mol.Z(a) / d
        values.append(nuclear + float(np.sum(matrix * v)))
    return np.array(values)


points = (read_points() * BOHR_PER_ANGSTROM).astype(np.float32).astype(np.float64)
geometry = None
for name, reference, basis, pure, text in MOLECULES:
    geometry = text or geometry
    psi4.core.clean()
    psi4.set_options(dict(COMMON, basis=basis, reference=reference, puream=pure))
    psi4.geometry(geometry + "units bohr\nno_reorient\nno_com\nsymmetry c1\n")
    energy, wfn = psi4.energy("scf", return_wfn=True)
    da = wfn.Da().to_array()
    db = wfn.Db().to_array()
    print("%s energy %.8f" % (name, energy))
    kinds = [("density", da + db)] + ([("spin", da - db)] if reference == "uhf" else [])
    for kind, matrix in kinds:
        values = density_at(wfn, points, matrix)
        print("%s %s %s" % (name, kind, " ".join("%.9e" % v for v in values)))
    if reference == "rhf":
        occupied = wfn.nalpha()
        energies = wfn.epsilon_a().to_array()
        psi = orbitals_at(wfn, points)
        rho = density_at(wfn, points, da + db)
        local_ip = 27.212 * np.einsum("q,pq->p", 2 * np.abs(energies[:occupied]), psi[:, :occupied] ** 2) / rho
        rows = [
            ("densityg", density_gradient_at(wfn, points, da + db)),
            ("homo", np.abs(psi[:, occupied - 1])),
            ("locali", local_ip),
            ("energies", energies[:occupied]),
        ]
        for kind, values in rows:
            print("%s %s %s" % (name, kind, " ".join("%.9e" % v for v in values)))
    values = elpot_at(wfn, points, da + db)
    print("%s elpot %s" % (name, " ".join("%.9e" % v for v in values)))
    if reference == "rhf":
        values = polpot_at(wfn, points)
        print("%s polpot %s" % (name, " ".join("%.9e" % v for v in values)))
