#!/usr/bin/python3
"""Prints the closed-form figures the numerical-basis tests compare with.

Hydrogen atom (atomic units): rho = exp(-2r)/pi, psi_1s = exp(-r)/sqrt(pi),
psi_2s = (1 - r/2) exp(-r/2)/sqrt(8 pi); the electrostatic potential of the
atom (nucleus and electron) is (1 + 1/r) exp(-2r) hartree, its radial
derivative -exp(-2r)(2 + 2/r + 1/r^2).  A normalised Gaussian charge
(a/pi)^(3/2) exp(-a r^2) has the potential erf(sqrt(a) r)/r (math.erf).
Potentials in kcal/mol: hartree x 627.51.  The iso-density radius solves
exp(-2r)/pi = 0.002 (r = -ln(0.002 pi)/2), the area is 4 pi r^2 in Angstrom^2
(0.5291769937761905 Angstrom per bohr).

usage: closed_forms.py
"""

import math

KCAL = 627.51
ANGSTROM = 0.5291769937761905
A_GAUSS = 2.0


def rho(r):
    return math.exp(-2 * r) / math.pi


def phi1(r):
    return math.exp(-r) / math.sqrt(math.pi)


def phi2(r):
    return (1 - r / 2) * math.exp(-r / 2) / math.sqrt(8 * math.pi)


def main():
    points = [0.5, 1.0, 2.0, 3.0]
    print("density", " ".join("%.8e" % rho(r) for r in points))
    print("density gradient", " ".join("%.8e" % (2 * rho(r)) for r in points))
    print("mo1", " ".join("%.8e" % phi1(r) for r in points))
    print("mixed (0.6, 0.8)", " ".join("%.8e" % (0.6 * phi1(r) + 0.8 * phi2(r)) ** 2 for r in [0.5, 1.0, 2.0]))
    print("elpot", " ".join("%.6f" % (KCAL * (1 + 1 / r) * math.exp(-2 * r)) for r in points))
    print("gaussian charge", " ".join("%.6f" % (KCAL * math.erf(math.sqrt(A_GAUSS) * r) / r) for r in points))
    print("elpot with the gaussian charge",
          " ".join("%.6f" % (KCAL * ((1 + 1 / r) * math.exp(-2 * r) - math.erf(math.sqrt(A_GAUSS) * r) / r))
                   for r in points))
    print("elpot slope", " ".join("%.5f" % (-KCAL * math.exp(-2 * r) * (2 + 2 / r + 1 / r**2)) for r in [0.5, 1.0, 2.0]))
    print("nuclei alone slope", " ".join("%.5f" % (-KCAL / r**2) for r in [0.5, 1.0, 2.0]))
    r_iso = -math.log(0.002 * math.pi) / 2
    print("iso radius (bohr) %.6f area (Angstrom^2) %.4f" % (r_iso, 4 * math.pi * (r_iso * ANGSTROM) ** 2))


if __name__ == "__main__":
    main()
