# Reference gradient of water 3-21G at examples/water's geometry (O at the
# origin), converted to bohr with the engine's 0.529177249 Angstrom per bohr.
# Run with Debian's psi4 1.3.2:  psi4 psi4_numgrad_ref.py
import psi4
A = 0.529177249
y, z = 0.757 / A, 0.587 / A
mol = psi4.geometry(f"""
units bohr
no_com
no_reorient
symmetry c1
0 1
O 0.0 0.0 0.0
H 0.0 {y:.12f} {z:.12f}
H 0.0 {-y:.12f} {z:.12f}
""")
psi4.set_options({"basis": "3-21G", "scf_type": "pk", "e_convergence": 1e-12, "d_convergence": 1e-10,
                  "puream": False})
g = psi4.gradient("scf")
e = psi4.variable("SCF TOTAL ENERGY")
print(f"E = {e:.10f}")
for i in range(3):
    print("G %2d %14.10f %14.10f %14.10f" % (i + 1, g.get(i, 0), g.get(i, 1), g.get(i, 2)))

# Output (psi4 1.3.2):
# E = -75.5854013663
# G  1  -0.0000000000  -0.0000000000   0.0027951150
# G  2  -0.0000000000  -0.0136036727  -0.0013975575
# G  3   0.0000000000   0.0136036727  -0.0013975575
