#!/usr/bin/python3
"""Writes the density files and the reference gradient parts of the s/sp
derivative checks, computed once by Debian's psi4 1.3.2, into
abinitio/deriv/testdata/.

    /usr/bin/python3 tools/psi4_deriv_ref.py [OUTPUT_DIR [NAME ...]]

With names, only those runs are made.

Run by hand once; no test calls it.  psi4's Python module lives in
/usr/lib/x86_64-linux-gnu; NumPy comes with the system Python.

Settings: scf_type pk, e_convergence 1e-12, d_convergence 1e-10, guess core,
symmetry c1, no_reorient, no_com, puream false, basis 6-31G; coordinates
given in bohr, from the angstrom values at 0.529177249 angstrom per bohr.

For every run NAME it writes
  NAME.dens     "RHF n" or "UHF n", then "i j P W" or "i j Pa Pb W" for
                i >= j (1-based, psi4's function order, which for s and sp
                shells is the engine's Cartesian order: s, x, y, z);
                P the total density (RHF) or the spin densities, W the
                energy-weighted density summed over spins;
  NAME.ref      "# comment" lines, then one block per part, a title line and
                one line "atom x y z" per atom (hartree/bohr):
                  twoe   1/2 sum D D d(mn|ls) - 1/4 xfac sum D D d(ml|ns)
                         (open shell: total density for Coulomb, -1/2 xfac
                         per spin for exchange), from ao_tei_deriv1;
                  overlap, kinetic, potential: -sum W dS, sum D dT, sum D dV
                         from ao_oei_deriv1 (for the later checks);
                  nuclear: the nuclear repulsion gradient;
                  scf:   psi4's SCF gradient.
"""

import atexit
import os
import shutil
import sys
import tempfile

SCRATCH = tempfile.mkdtemp(prefix="psi4_deriv_")
atexit.register(shutil.rmtree, SCRATCH, True)

sys.path.insert(1, "/usr/lib/x86_64-linux-gnu")
import numpy as np  # noqa: E402
import psi4  # noqa: E402

BOHR = 0.529177249
H4 = [("H", 0.0, 0.0, 0.0), ("H", 0.74, 0.0, 0.0), ("H", 0.3, 1.1, 0.2), ("H", 0.9, 1.3, 0.9)]
NH3 = [("N", 0.0, 0.0, 0.1), ("H", 0.94, 0.0, -0.25), ("H", -0.47, 0.814, -0.25), ("H", -0.47, -0.814, -0.25)]
# The molecules of the probe and symmetry checks of classes 4-6.
NH3E = [("N", 0.0, 0.0, 0.0), ("H", 0.9377, 0.0, -0.3816), ("H", -0.46885, 0.8120720211, -0.3816),
        ("H", -0.46885, -0.8120720211, -0.3816)]
CH3 = [("C", 0.0, 0.0, 0.0), ("H", 1.079, 0.0, 0.0), ("H", -0.5395, 0.9344414107, 0.0),
       ("H", -0.5395, -0.9344414107, 0.0)]
H2O2 = [("O", 0.0, 0.0, 0.7375), ("O", 0.0, 0.0, -0.7375), ("H", 0.9467, 0.0, 0.8170), ("H", -0.3470, 0.8808, -0.8170)]
HO2 = [("O", 0.0, 0.0, 0.0), ("O", 0.3, 0.5, 1.2), ("H", 0.9, -0.3, -0.2)]
# water_g1 of the engine's tests, given in bohr: O 0 0 0; H +-1.43 0 1.11.
WATER = [("O", 0.0, 0.0, 0.0), ("H", 1.43 * BOHR, 0.0, 1.11 * BOHR), ("H", -1.43 * BOHR, 0.0, 1.11 * BOHR)]

RUNS = [
    # name, atoms, charge, multiplicity, reference, xfac values of the twoe part
    ("h4_rhf", H4, 0, 1, "rhf", (1.0, 0.5)),
    ("h4_uhf", H4, 0, 3, "uhf", (1.0,)),
    ("nh3_rhf", NH3, 0, 1, "rhf", (1.0,)),
    ("nh3e_rhf", NH3E, 0, 1, "rhf", (1.0, 0.5)),
    ("ch3_uhf", CH3, 0, 2, "uhf", (1.0,)),
    ("h2o2_rhf", H2O2, 0, 1, "rhf", (1.0,)),
    ("ho2_uhf", HO2, 0, 2, "uhf", (1.0,)),
    ("water_rhf", WATER, 0, 1, "rhf", (1.0,)),
]


def geometry(atoms, charge, mult):
    lines = ["%d %d" % (charge, mult)]
    for el, x, y, z in atoms:
        lines.append("%s %.15f %.15f %.15f" % (el, x / BOHR, y / BOHR, z / BOHR))
    lines += ["units bohr", "symmetry c1", "no_reorient", "no_com"]
    return "\n".join(lines)


def weighted(C, eps, nocc):
    Co = C[:, :nocc]
    return Co @ np.diag(eps[:nocc]) @ Co.T


def block(title, g):
    out = [title]
    for a, row in enumerate(g):
        out.append("%d %s" % (a + 1, " ".join(repr(float(v)) for v in row)))
    return out


def run(name, atoms, charge, mult, reference, xfacs, outdir):
    psi4.core.clean()
    psi4.core.set_output_file(os.path.join(SCRATCH, name + ".out"), False)
    mol = psi4.geometry(geometry(atoms, charge, mult))
    psi4.set_options({"basis": "6-31g", "scf_type": "pk", "e_convergence": 1e-12, "d_convergence": 1e-10,
                      "guess": "core", "puream": False, "reference": reference})
    energy, wfn = psi4.energy("scf", return_wfn=True, molecule=mol)
    n = wfn.nso()
    Da, Db = wfn.Da().to_array(), wfn.Db().to_array()
    Wa = weighted(wfn.Ca().to_array(), wfn.epsilon_a().to_array(), wfn.nalpha())
    Wb = weighted(wfn.Cb().to_array(), wfn.epsilon_b().to_array(), wfn.nbeta())
    W = Wa + Wb
    Dt = Da + Db
    open_shell = reference == "uhf"
    with open(os.path.join(outdir, name + ".dens"), "w") as f:
        f.write("%s %d\n" % ("UHF" if open_shell else "RHF", n))
        for i in range(n):
            for j in range(i + 1):
                if open_shell:
                    f.write("%d %d %r %r %r\n" % (i + 1, j + 1, Da[i, j], Db[i, j], W[i, j]))
                else:
                    f.write("%d %d %r %r\n" % (i + 1, j + 1, Dt[i, j], W[i, j]))

    mints = psi4.core.MintsHelper(wfn.basisset())
    natom = mol.natom()
    parts = {}
    for xfac in xfacs:
        parts["twoe xfac=%g" % xfac] = np.zeros((natom, 3))
    for key in ("overlap", "kinetic", "potential"):
        parts[key] = np.zeros((natom, 3))
    for a in range(natom):
        tei = mints.ao_tei_deriv1(a)
        S = mints.ao_oei_deriv1("OVERLAP", a)
        T = mints.ao_oei_deriv1("KINETIC", a)
        V = mints.ao_oei_deriv1("POTENTIAL", a)
        for q in range(3):
            d = tei[q].to_array().reshape(n, n, n, n)
            coul = 0.5 * np.einsum("pq,rs,pqrs->", Dt, Dt, d)
            if open_shell:
                exch = 0.5 * (np.einsum("pr,qs,pqrs->", Da, Da, d) + np.einsum("pr,qs,pqrs->", Db, Db, d))
            else:
                exch = 0.25 * np.einsum("pr,qs,pqrs->", Dt, Dt, d)
            for xfac in xfacs:
                parts["twoe xfac=%g" % xfac][a, q] = coul - xfac * exch
            parts["overlap"][a, q] = -np.einsum("pq,pq->", W, S[q].to_array())
            parts["kinetic"][a, q] = np.einsum("pq,pq->", Dt, T[q].to_array())
            parts["potential"][a, q] = np.einsum("pq,pq->", Dt, V[q].to_array())
    parts["nuclear"] = mol.nuclear_repulsion_energy_deriv1().to_array()
    parts["scf"] = psi4.gradient("scf", molecule=mol).to_array()
    lines = ["# Debian psi4 %s, %s, 6-31G, scf_type pk, guess core, puream false, c1" % (psi4.__version__,
                                                                                        reference.upper()),
             "# geometry (angstrom, /0.529177249 to bohr): " +
             "; ".join("%s %.10g %.10g %.10g" % a for a in atoms),
             "# scf energy %r" % energy]
    for title, g in parts.items():
        lines += block(title, g)
    with open(os.path.join(outdir, name + ".ref"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print(name, energy)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "abinitio", "deriv", "testdata")
    os.makedirs(outdir, exist_ok=True)
    os.chdir(SCRATCH)
    psi4.set_memory("500 MB")
    names = sys.argv[2:]
    for r in RUNS:
        if not names or r[0] in names:
            run(*r, outdir)


if __name__ == "__main__":
    main()
