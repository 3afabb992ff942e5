#!/usr/bin/python3
"""Writes the MP2 benchmark inputs from the SCF benchmark's geometries
(bench/scf/make_inputs.py): the engine's (Angstrom, Cartesian 6-31G*) and
psi4's and NWChem's with the same nuclei in bohr at the engine's
0.529177249 Angstrom per bohr.  Run from bench/mp2/; the files it writes are
committed beside it.

Energies correlate the valence electrons (the engine's MP2, psi4's
freeze_core, NWChem's freeze atomic: one 1s orbital per carbon), gradients
every electron (MP2=FU on the engine).  Every SCF converges to 1e-8 in the
RMS density change or its peer's like (psi4 d_convergence 1e-8, NWChem
thresh 1e-8)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scf"))
from make_inputs import MOLECULES, bohr_lines, cartesian, write  # noqa: E402

WANTED = ("benzene", "naphthalene")
# The engine's runs: name, keyword line.  MEMORY=100 (megabytes) holds five
# naphthalene orbitals per direct batch; the default of 15 holds none.
ENGINE = [
    ("energy_incore", "MP2 6-31G* INCORE"),
    ("energy_default", "MP2 6-31G*"),
    ("energy_direct", "MP2 6-31G* DIRECT MEMORY=100"),
    ("energy_hybrid", "MP2 6-31G* HYBRIDSCF MEMORY=100"),
    ("gradient_incore", "MP2=FU 6-31G* GRADIENT INCORE"),
]


def main():
    os.makedirs("inputs", exist_ok=True)
    os.makedirs("peers", exist_ok=True)
    for name, title, atoms in MOLECULES:
        if name not in WANTED:
            continue
        cart = cartesian(atoms)
        for run, keys in ENGINE:
            write("inputs/%s_%s.ovinput" % (name, run), "%s\n%s\n0 1\n%sENDCART\n" % (keys, title, cart))
        bohr = bohr_lines(atoms)
        for kind, task, fc in (("energy", "energy", True), ("gradient", "gradient", False)):
            write("peers/%s_%s.psi4" % (name, kind),
                  "# psi4 -n 1 %s_%s.psi4: MP2/6-31G* Cartesian d, conventional integrals, %s\n"
                  "memory 16 gb\nmolecule {\n0 1\n%sunits bohr\nno_reorient\nno_com\n}\n"
                  "set {\n  basis 6-31G*\n  puream false\n  scf_type pk\n  mp2_type conv\n"
                  "  freeze_core %s\n  e_convergence 1e-10\n  d_convergence 1e-8\n}\n"
                  "%s('mp2')\n" % (name, kind, "frozen core" if fc else "all electrons", bohr,
                                   "true" if fc else "false", task))
            write("peers/%s_%s.nw" % (name, kind),
                  "# nwchem %s_%s.nw: MP2/6-31G* Cartesian d, one process, %s\n"
                  "start %s_%s\nmemory total 4000 mb\n"
                  "geometry units bohr noautoz nocenter\n%send\n"
                  "basis cartesian\n  * library 6-31G*\nend\n"
                  "scf\n  rhf\n  singlet\n  thresh 1e-8\nend\n"
                  "%s"
                  "task mp2 %s\n" % (name, kind, "frozen core" if fc else "all electrons", name, kind, bohr,
                                     "mp2\n  freeze atomic\nend\n" if fc else "", task))


if __name__ == "__main__":
    main()
