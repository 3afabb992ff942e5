#!/usr/bin/python3
"""Writes a synthetic numerical basis file (DFT99.ovp) for H and C.

The file layout is the graphics program's: per element a record body (16-byte
label, Z, free-atom energy, diadl, a reserved real, npts, the radial points,
then blocks of radial functions) followed by a 24-byte trailer (Z, begin,
end), every integer 32-bit and every real IEEE 64-bit, most significant byte
first.  The functions are closed forms, so tests can check the reader and the
radial preparation against them:

H (Z = 1): the hydrogen eigenfunctions u = r R(r): 1s (occ 1, e = -1/2) in the
  first block, then 2s and 2p, then 3d and 3s (occ 0).  The free-atom table is
  -(r + 1) exp(-2r) + r v_xc(exp(-2r)/pi): the preparation subtracts r v_xc of
  the free-atom density exp(-2r)/pi and leaves r times the potential energy of
  an electron in the field of a hydrogen atom, -(r + 1) exp(-2r).
C (Z = 6): normalised Slater functions, 1s, 2s (orthogonalised to the 1s)
  and 2p with occ 2 in the first block, then seven pure basis functions with L = 0, 1, 0, 1, 0, 2, 2 (the
  ninth function is a d function), in two blocks.  Its table is built the
  same way from -6 (1 + 2.5 r) exp(-5 r).

Grids are logarithmic, r_k = r0 exp(k / diadl), 300 points.

usage: dftbasis.py [--variant NAME] OUTPUT
       dftbasis.py --archive NAME OUTPUT
The variants write the damaged files the reader's tests need (see VARIANTS).
With --archive the script writes a job archive of one hydrogen atom instead
(see ARCHIVES): basis word "DN*", a UHF doublet with the two functions that
type takes (1s and 2s), and a POTENTIAL section on the grid mapping of the
graphics program's potential (nused = npts = 40), whose radial charge
components are closed forms too.
"""

import argparse
import math
import struct
import sys

NPTS = 300


def lda_vxc(density):
    """Slater exchange plus Hedin-Lundqvist correlation potential, hartree
    (L. Hedin and B. I. Lundqvist, J. Phys. C 4, 2064 (1971): mu_c = -C ln(1 +
    A/rs) rydberg with C = 0.045, A = 21)."""
    if density <= 0:
        return 0.0
    rs = (3.0 / (4.0 * math.pi * density)) ** (1.0 / 3.0)
    vx = -((3.0 * density / math.pi) ** (1.0 / 3.0))
    vc = -0.0225 * math.log(1.0 + 21.0 / rs)
    return vx + vc


def log_grid(r0, diadl, npts):
    return [r0 * math.exp(k / diadl) for k in range(npts)]


def slater(n, zeta):
    norm = (2.0 * zeta) ** (n + 0.5) / math.sqrt(math.factorial(2 * n))
    return lambda r: norm * r**n * math.exp(-zeta * r)


def hydrogen_functions():
    """(n, L, occ, e, u) of the hydrogen atom, in file order."""
    return [
        (1, 0, 1.0, -0.5, lambda r: 2.0 * r * math.exp(-r)),
        (2, 0, 0.0, -0.125, lambda r: (r / math.sqrt(2.0)) * (1.0 - r / 2.0) * math.exp(-r / 2.0)),
        (2, 1, 0.0, -0.125, lambda r: r * r * math.exp(-r / 2.0) / (2.0 * math.sqrt(6.0))),
        (3, 2, 0.0, -1.0 / 18.0, lambda r: 4.0 * r**3 * math.exp(-r / 3.0) / (81.0 * math.sqrt(30.0))),
        (3, 0, 0.0, -1.0 / 18.0,
         lambda r: (2.0 / (81.0 * math.sqrt(3.0))) * r * (27.0 - 18.0 * r + 2.0 * r * r) * math.exp(-r / 3.0)),
    ]


def orthogonal_2s(zeta1, zeta2):
    """The 2s Slater function of zeta2 orthogonalised to the 1s of zeta1, with
    the closed-form overlap N1 N2 3!/(zeta1 + zeta2)^4."""
    s1, s2 = slater(1, zeta1), slater(2, zeta2)
    n1 = (2.0 * zeta1) ** 1.5 / math.sqrt(2.0)
    n2 = (2.0 * zeta2) ** 2.5 / math.sqrt(24.0)
    overlap = n1 * n2 * 6.0 / (zeta1 + zeta2) ** 4
    norm = math.sqrt(1.0 - overlap * overlap)
    return lambda r: (s2(r) - overlap * s1(r)) / norm


def carbon_functions():
    # The occupied functions of a free atom are orthonormal; the preparation
    # orthogonalises the later ones against them in one pass.
    return [
        (1, 0, 2.0, -11.2, slater(1, 5.67)),
        (2, 0, 2.0, -0.70, orthogonal_2s(5.67, 1.61)),
        (2, 1, 2.0, -0.43, slater(2, 1.57)),
        (3, 0, 0.0, 0.0, slater(2, 3.0)),
        (3, 1, 0.0, 0.0, slater(2, 3.2)),
        (3, 0, 0.0, 0.0, slater(2, 0.8)),
        (3, 1, 0.0, 0.0, slater(2, 0.8)),
        (4, 0, 0.0, 0.0, slater(3, 0.4)),
        (3, 2, 0.0, 0.0, slater(3, 1.5)),
        (4, 2, 0.0, 0.0, slater(3, 0.7)),
    ]


class Element:
    def __init__(self, label, z, energy, r0, diadl, functions, blocks, a):
        self.label = label
        self.z = z
        self.body_z = z
        self.energy = energy
        self.diadl = diadl
        self.reserved = 0.0
        self.r = log_grid(r0, diadl, NPTS)
        self.functions = functions
        self.blocks = blocks  # number of functions per block
        self.a = a            # the table's model: -Z (1 + a r) exp(-2 a r)
        self.extra = b""      # bytes after the body, inside the record
        self.cut = 0          # bytes cut from the end of the body
        self.counts = {}      # block index -> function count written in place of the true one

    def table(self):
        density_functions = [f for f in self.functions[: self.blocks[0]]]
        out = []
        for r in self.r:
            d = sum(occ * u(r) ** 2 for (_, _, occ, _, u) in density_functions) / (4.0 * math.pi)
            out.append(-self.z * (1.0 + self.a * r) * math.exp(-2.0 * self.a * r) + r * lda_vxc(d / (r * r)))
        return out

    def body(self):
        be = bytearray()
        be += self.label.encode("ascii").ljust(16, b"\0")[:16]
        be += struct.pack(">dddd", float(self.body_z), self.energy, self.diadl, self.reserved)
        be += struct.pack(">i", len(self.r))
        be += struct.pack(">%dd" % len(self.r), *self.r)
        first_table = self.table()
        k = 0
        for b, count in enumerate(self.blocks):
            be += struct.pack(">i", self.counts.get(b, count))
            table = first_table if b == 0 else [0.0] * len(self.r)
            be += struct.pack(">%dd" % len(self.r), *table)
            for (n, l, occ, e, u) in self.functions[k : k + count]:
                be += struct.pack(">iidd", n, l, occ, e)
                be += struct.pack(">%dd" % len(self.r), *[u(r) for r in self.r])
            k += count
            be += struct.pack(">i", 1 if b + 1 < len(self.blocks) else 0)
        if self.cut:
            be = be[: -self.cut]
        return bytes(be) + self.extra


def hydrogen():
    return Element("H", 1, -0.5, 1.0e-4, 22.0, hydrogen_functions(), [1, 2, 2], 1.0)


def carbon():
    return Element("C", 6, -37.47, 2.0e-5, 20.0, carbon_functions(), [3, 4, 3], 2.5)


def write_records(elements, trailer_edit=None):
    """Bodies and trailers in order; trailer_edit(index, begins, z, begin, end)
    may change a trailer."""
    out = bytearray()
    begins = []
    for i, el in enumerate(elements):
        begin = len(out)
        begins.append(begin)
        out += el.body()
        end = len(out) + 24
        z, b, e = float(el.z), float(begin), float(end)
        if trailer_edit:
            z, b, e = trailer_edit(i, begins, z, b, e)
        out += struct.pack(">ddd", z, b, e)
    return bytes(out)


def variant_default():
    return write_records([carbon(), hydrogen()])


def variant_h_first():
    return write_records([hydrogen(), carbon()])


def variant_no_carbon():
    return write_records([hydrogen()])


def variant_npts301():
    h = hydrogen()
    h.r = log_grid(1.0e-4, 22.0, NPTS + 1)
    return write_records([carbon(), h])


def variant_occ0():
    h = hydrogen()
    n, l, _, e, u = h.functions[0]
    h.functions[0] = (n, l, 0.0, e, u)
    return write_records([carbon(), h])


def variant_too_many():
    h = hydrogen()
    h.functions.append((3, 1, 0.0, -1.0 / 18.0, lambda r: r * r * (1.0 - r / 6.0) * math.exp(-r / 3.0)))
    h.blocks = [1, 2, 3]
    return write_records([carbon(), h])


def variant_fewer():
    h = hydrogen()
    h.functions = h.functions[:4]
    h.blocks = [1, 2, 1]
    return write_records([carbon(), h])


def variant_reject():
    h = hydrogen()
    h.functions[1] = (2, 0, 0.0, -0.125, h.functions[0][4])
    return write_records([carbon(), h])


def variant_npts1():
    h = hydrogen()
    h.r = h.r[:1]
    return write_records([carbon(), h])


def variant_negative_count():
    h = hydrogen()
    h.counts = {1: -1}
    return write_records([carbon(), h])


def variant_l3():
    # The 3d written with L = 3: "DN**" takes it into the basis.
    h = hydrogen()
    n, _, occ, e, u = h.functions[3]
    h.functions[3] = (n, 3, occ, e, u)
    return write_records([carbon(), h])


def variant_two_h():
    old = hydrogen()
    old.label = "H old"
    old.energy = -0.25
    return write_records([carbon(), old, hydrogen()])


def variant_z_mismatch():
    h = hydrogen()
    h.body_z = 2
    return write_records([carbon(), h])


def variant_short():
    h = hydrogen()
    h.cut = 800
    return write_records([carbon(), h])


def variant_padded():
    h = hydrogen()
    h.extra = b"\0" * 8
    return write_records([carbon(), h])


def variant_loop():
    # Carbon's trailer names nitrogen and points at the hydrogen record, so a
    # walk that trusted it would read the same trailer for ever.
    data = bytearray(write_records([carbon(), hydrogen()]))
    c_trailer = len(carbon().body())
    h_begin = c_trailer + 24
    data[c_trailer : c_trailer + 24] = struct.pack(">ddd", 7.0, float(h_begin), float(h_begin))
    return bytes(data)


def variant_end_past_file():
    def edit(i, begins, z, b, e):
        return (z, b, e + 8.0) if i == 1 else (z, b, e)

    return write_records([carbon(), hydrogen()], edit)


# The hydrogen job archive.

POTENTIAL_POINTS = 40
GAUSS_EXPONENT = 2.0


def potential_alpha(nused):
    """The mapping's alpha: 2.7 below 20 points, 2.2 above 60, linear between."""
    if nused < 20:
        return 2.7
    if nused > 60:
        return 2.2
    return 2.7 - 0.0125 * (nused - 20)


def potential_grid(nused):
    """R(j) = (alpha t^4 + 0.0002) / (t^3 + 1.5), t = sqrt(x / (1 - x)), x = j / nused."""
    alpha = potential_alpha(nused)
    out = []
    for j in range(nused):
        x = j / nused
        t = math.sqrt(x / (1.0 - x))
        out.append((alpha * t**4 + 0.0002) / (t**3 + 1.5))
    return out


def gaussian_component(a):
    """r^2 times a normalised Gaussian charge, (a/pi)^(3/2) exp(-a r^2): its
    potential is erf(sqrt(a) r)/r."""
    return lambda r: r * r * (a / math.pi) ** 1.5 * math.exp(-a * r * r)


def fortran_real(v):
    """A real as the archive writes it: 1.0000000000D+00 (C's %.10E with D)."""
    return ("%.10E" % v).replace("E", "D")


def block(values):
    """Four numbers a line, each in 19 columns."""
    lines = []
    for k in range(0, len(values), 4):
        lines.append("".join("%19s" % fortran_real(v) for v in values[k : k + 4]))
    return "\n".join(lines) + "\n"


class HydrogenArchive:
    def __init__(self):
        self.alpha = [(1.0, 0.0), (0.0, 1.0)]
        self.beta = [(1.0, 0.0), (0.0, 1.0)]
        self.energies = [-0.5, -0.125]
        self.components = []      # functions of r, one per stored component
        self.section = True       # write the POTENTIAL section
        self.section_atoms = 1    # atom count of the section
        self.npts = POTENTIAL_POINTS
        self.nused = POTENTIAL_POINTS
        self.grid_edit = None     # grid -> grid
        self.cut = 0              # characters cut from the end of the file

    def text(self):
        out = "ORVANE 'Synthetic numerical-basis job".ljust(62) + "build  001\n"
        out += "HYDROGEN ATOM DN*\n"
        out += "   1   2   0   0   0   2   2   0 UB3LYP   DN*             NOOPT         KH\n"
        out += "GEOMETRY\n  1     0.0000000     0.0000000     0.0000000\n"
        out += "BASIS\nENERGY\n" + block([-0.49, 0.0])
        out += "WAVEFUNC    DN*\n" + block(self.energies)
        for orbital in self.alpha:
            out += block(list(orbital))
        out += "BETA\n" + block(self.energies)
        for orbital in self.beta:
            out += block(list(orbital))
        if self.section:
            grid = self.grid()
            out += "POTENTIAL\n%d %d\n" % (0, self.section_atoms)
            out += "%d %d %d\n" % (len(self.components), self.npts, self.nused)
            out += reals(grid)
            for f in self.components:
                out += reals([f(r) for r in grid])
        if self.cut:
            out = out[: -self.cut]
        return out

    def grid(self):
        """npts points: the mapping of nused points, continued beyond it by the
        same formula of npts points where npts is larger (only the first nused
        are checked and used)."""
        grid = potential_grid(self.nused)
        if self.npts > self.nused:
            grid = grid + [grid[-1] * (1.1 ** (k + 1)) for k in range(self.npts - self.nused)]
        if self.grid_edit:
            grid = self.grid_edit(grid)
        return grid


def reals(values):
    """Free-format reals, four a line, with full precision."""
    lines = []
    for k in range(0, len(values), 4):
        lines.append(" ".join("%.17e" % v for v in values[k : k + 4]))
    return "\n".join(lines) + "\n"


def archive_plain():
    return HydrogenArchive()


def archive_mixed():
    a = HydrogenArchive()
    a.alpha = [(0.6, 0.8), (0.8, -0.6)]
    return a


def archive_gauss():
    a = HydrogenArchive()
    a.components = [gaussian_component(GAUSS_EXPONENT)]
    return a


def archive_extra():
    # Five components where the atom expands in four (l = 0, 1): the fifth,
    # a large one, must be dropped.
    a = archive_gauss()
    zero = lambda r: 0.0
    a.components += [zero, zero, zero, lambda r: 1.0e3]
    return a


def archive_moved():
    a = HydrogenArchive()

    def edit(grid):
        grid = list(grid)
        grid[7] += 1.0e-6
        return grid

    a.grid_edit = edit
    return a


def archive_no_section():
    a = HydrogenArchive()
    a.section = False
    return a


def archive_two_atoms():
    a = HydrogenArchive()
    a.section_atoms = 2
    return a


def archive_cut():
    # The file ends in the middle of the component.
    a = archive_gauss()
    a.cut = 200
    return a


def archive_nused(n):
    def make():
        a = HydrogenArchive()
        a.nused = n
        a.npts = n + 4
        return a

    return make


ARCHIVES = {
    "plain": archive_plain,
    "mixed": archive_mixed,
    "gauss": archive_gauss,
    "extra": archive_extra,
    "moved": archive_moved,
    "no-section": archive_no_section,
    "two-atoms": archive_two_atoms,
    "cut": archive_cut,
    "nused20": archive_nused(20),
    "nused60": archive_nused(60),
}


VARIANTS = {
    "default": variant_default,
    "h-first": variant_h_first,
    "no-carbon": variant_no_carbon,
    "npts301": variant_npts301,
    "occ0": variant_occ0,
    "too-many": variant_too_many,
    "fewer": variant_fewer,
    "reject": variant_reject,
    "npts1": variant_npts1,
    "negative-count": variant_negative_count,
    "l3": variant_l3,
    "two-h": variant_two_h,
    "z-mismatch": variant_z_mismatch,
    "short": variant_short,
    "padded": variant_padded,
    "loop": variant_loop,
    "end-past-file": variant_end_past_file,
}


def main():
    parser = argparse.ArgumentParser(description="Writes a synthetic numerical basis file.")
    parser.add_argument("--variant", default="default", choices=sorted(VARIANTS))
    parser.add_argument("--archive", choices=sorted(ARCHIVES))
    parser.add_argument("output")
    args = parser.parse_args()
    if args.archive:
        data = ARCHIVES[args.archive]().text().encode("ascii")
    else:
        data = VARIANTS[args.variant]()
    with open(args.output, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
