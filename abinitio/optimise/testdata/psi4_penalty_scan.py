# Relaxed scan of water RHF/STO-3G over the H-O-H angle (106.5 ... 109.5
# degrees, O-H relaxed, gau_verytight), the reference of the penalty
# optimum: E(theta) fitted by a quartic, then E'(theta) + sigma (theta -
# theta0) = 0 solved with theta0 = 109.5 degrees and sigma = 1.0 Eh/rad^2.
# Run with Debian's psi4 1.3.2:  psi4 psi4_penalty_scan.py
import math
import numpy as np
import psi4

psi4.set_options({"basis": "sto-3g", "scf_type": "pk", "e_convergence": 1e-11, "d_convergence": 1e-10,
                  "g_convergence": "gau_verytight", "frozen_bend": "2 1 3", "geom_maxiter": 100})
rows = []
for k in range(7):
    theta = 106.5 + 0.5 * k
    mol = psi4.geometry(f"""
0 1
O
H 1 0.99
H 1 0.99 2 {theta}
symmetry c1
""")
    e = psi4.optimize("scf", molecule=mol)
    g = mol.geometry().np * psi4.constants.bohr2angstroms
    r = float(np.linalg.norm(g[1] - g[0]))
    u, v = g[1] - g[0], g[2] - g[0]
    ang = math.degrees(math.acos(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v)))
    rows.append((ang, e, r))
    print(f"SCAN {ang:.6f} {e:.10f} {r:.8f}", flush=True)

t = np.radians([x[0] for x in rows])
E = np.array([x[1] for x in rows])
R = np.array([x[2] for x in rows])
t0, sigma = math.radians(109.5), 1.0
for deg in (4, 3):
    p = np.polyfit(t, E, deg)
    dp = np.polyder(p)
    f = np.poly1d(dp) + np.poly1d([sigma, -sigma * t0])
    roots = [x.real for x in f.roots if abs(x.imag) < 1e-12 and t[0] - 0.1 < x.real < t[-1] + 0.1]
    th = roots[0]
    rfit = np.polyval(np.polyfit(t, R, 3), th)
    print(f"FIT deg {deg}: theta* = {math.degrees(th):.6f}  E = {np.polyval(p, th):.10f}  r(O-H) = {rfit:.8f}")

# Output (psi4 1.3.2): angle (degrees), E (hartree), O-H (Angstrom)
# SCAN 106.500000 -74.9640963730 0.98596583
# SCAN 107.000000 -74.9638123488 0.98570956
# SCAN 107.500000 -74.9635084598 0.98545399
# SCAN 108.000000 -74.9631848859 0.98519899
# SCAN 108.500000 -74.9628418081 0.98494441
# SCAN 109.000000 -74.9624794088 0.98469012
# SCAN 109.500000 -74.9620978717 0.98443599
# FIT deg 4: theta* = 107.452299  E = -74.9635383037  r(O-H) = 0.98547835
# FIT deg 3: theta* = 107.452295  E = -74.9635383064  r(O-H) = 0.98547835
