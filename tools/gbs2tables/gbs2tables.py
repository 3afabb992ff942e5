#!/usr/bin/env python3
"""Converts psi4's STO-3G, 3-21G, 6-31G and 6-311G basis files into the
built-in basis tables of the engine (abinitio/basis/basis_data.cpp).

    gbs2tables.py [-o OUTPUT] [--psi4-version VERSION] BASIS_DIR

BASIS_DIR holds sto-3g.gbs, 3-21g.gbs, 6-31g.gbs and 6-311g.gbs (Debian's
psi4 installs them in /usr/share/psi4/basis).  Each element is checked
against the shell pattern its builder walks; any difference stops the
conversion with a message naming the family and the element, so a changed
library can never slip in shells the builders would read wrongly.

Standard library only.  The output is deterministic: re-running the
converter on the same files gives the same bytes.
"""

import argparse
import os
import re
import subprocess
import sys

SYMBOLS = (
    "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co "
    "Ni Cu Zn Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te "
    "I Xe Cs"
).split()
Z_OF = {s: i + 1 for i, s in enumerate(SYMBOLS)}


class ConversionError(Exception):
    pass


# ---------------------------------------------------------------- reading


def parse_gbs(text, source):
    """Element symbol -> list of shells (type, [(literal strings...)]) in file
    order.  Each primitive is a tuple of decimal literals: exponent, then the
    coefficients as written."""
    elements = {}
    lines = text.splitlines()
    i = 0
    current = None

    def fail(msg):
        raise ConversionError("%s:%d: %s" % (source, i + 1, msg))

    # Header lines ("cartesian"/"spherical") and comments come first; element
    # blocks are separated by "****".
    while i < len(lines):
        raw = lines[i].strip()
        if not raw or raw.startswith("!"):
            i += 1
            continue
        if raw.startswith("****"):
            current = None
            i += 1
            # The line after a separator is an element header or the end.
            while i < len(lines) and (not lines[i].strip() or lines[i].strip().startswith("!")):
                i += 1
            if i >= len(lines):
                break
            words = lines[i].split()
            if len(words) != 2 or words[1] != "0" or words[0] not in Z_OF:
                fail("expected an element header, found %r" % lines[i])
            current = words[0]
            if current in elements:
                fail("element %s appears twice" % current)
            elements[current] = []
            i += 1
            continue
        if current is None:
            if raw.lower() in ("cartesian", "spherical"):
                i += 1
                continue
            fail("unexpected line %r" % lines[i])
        words = raw.split()
        if len(words) != 3 or not re.fullmatch(r"[A-Z]+", words[0]):
            fail("expected a shell line, found %r" % lines[i])
        stype, n, scale = words[0], int(words[1]), words[2]
        if float(scale) != 1.0:
            fail("shell scale factor %s is not 1.00" % scale)
        ncoef = {"S": 1, "P": 1, "D": 1, "F": 1, "SP": 2}.get(stype)
        if ncoef is None:
            fail("unknown shell type %s" % stype)
        prims = []
        for _ in range(n):
            i += 1
            if i >= len(lines):
                fail("file ends inside a shell")
            vals = lines[i].split()
            if len(vals) != 1 + ncoef:
                fail("expected %d numbers, found %r" % (1 + ncoef, lines[i]))
            for v in vals:
                try:
                    float(v.replace("D", "E").replace("d", "e"))
                except ValueError:
                    fail("not a number: %r" % v)
            prims.append(tuple(vals))
        elements[current].append((stype, prims))
        i += 1
    return elements


def literal(text):
    """A decimal of the file as a C++ float literal, written canonically."""
    t = text.replace("D", "E").replace("d", "e")
    m = re.fullmatch(r"([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?", t)
    if not m:
        raise ConversionError("not a decimal: %r" % text)
    sign, whole, frac, exp = m.groups()
    whole = whole.lstrip("0") or "0"
    frac = (frac or "").rstrip("0") or "0"
    sign = "-" if sign == "-" else ""
    if sign and whole == "0" and frac == "0" and not exp:
        sign = ""
    out = "%s%s.%s" % (sign, whole, frac)
    if exp:
        out += "e%d" % int(exp)
    return out + "f"


# ---------------------------------------------------------------- patterns
#
# A pattern lists the psi4 shells of one element in file order as
# (type, counts, label): counts (3,) is one shell of three primitives,
# (2, 1) an inner shell of two primitives followed by an outer shell of one,
# which the tables keep together under one label.


def shells(*items):
    return list(items)


STO3G = [
    (range(1, 3), shells(("S", (3,), "1S"))),
    (range(3, 11), shells(("S", (3,), "1S"), ("SP", (3,), "2SP"))),
    (range(11, 19), shells(("S", (3,), "1S"), ("SP", (3,), "2SP"), ("SP", (3,), "3SP"))),
    (range(19, 21), shells(("S", (3,), "1S"), ("SP", (3,), "2SP"), ("SP", (3,), "3SP"),
                           ("SP", (3,), "4SP"))),
    (range(21, 37), shells(("S", (3,), "1S"), ("SP", (3,), "2SP"), ("SP", (3,), "3SP"),
                           ("SP", (3,), "4SP"), ("D", (3,), "3D"))),
    (range(37, 39), shells(("S", (3,), "1S"), ("SP", (3,), "2SP"), ("SP", (3,), "3SP"),
                           ("SP", (3,), "4SP"), ("SP", (3,), "5SP"), ("D", (3,), "3D"))),
    (range(39, 54), shells(("S", (3,), "1S"), ("SP", (3,), "2SP"), ("SP", (3,), "3SP"),
                           ("SP", (3,), "4SP"), ("SP", (3,), "5SP"), ("D", (3,), "3D"),
                           ("D", (3,), "4D"))),
]

_B321_CORE3 = [("S", (3,), "1S"), ("SP", (3,), "2SP"), ("SP", (3,), "3SP")]
B321 = [
    (range(1, 3), shells(("S", (2, 1), "1S"))),
    (range(3, 11), shells(("S", (3,), "1S"), ("SP", (2, 1), "2SP"))),
    (range(11, 19), shells(("S", (3,), "1S"), ("SP", (3,), "2SP"), ("SP", (2, 1), "3SP"))),
    (range(19, 21), _B321_CORE3 + [("SP", (2, 1), "4SP")]),
    (range(21, 31), _B321_CORE3 + [("SP", (2, 1), "4SP"), ("D", (2, 1), "3D")]),
    (range(31, 37), _B321_CORE3 + [("SP", (2, 1), "4SP"), ("D", (3,), "3D")]),
    (range(37, 39), _B321_CORE3 + [("SP", (3,), "4SP"), ("SP", (2, 1), "5SP"), ("D", (3,), "3D")]),
    (range(39, 49), _B321_CORE3 + [("SP", (3,), "4SP"), ("SP", (2, 1), "5SP"), ("D", (3,), "3D"),
                                   ("D", (2, 1), "4D")]),
    (range(49, 55), _B321_CORE3 + [("SP", (3,), "4SP"), ("SP", (2, 1), "5SP"), ("D", (3,), "3D"),
                                   ("D", (3,), "4D")]),
]

B631 = [
    (range(1, 3), shells(("S", (3, 1), "1S"))),
    (range(3, 11), shells(("S", (6,), "1S"), ("SP", (3, 1), "2SP"))),
    (range(11, 19), shells(("S", (6,), "1S"), ("SP", (6,), "2SP"), ("SP", (3, 1), "3SP"))),
]

# 6-311G is read record by record; only the shell sequence is checked.
B6311 = [
    (range(1, 3), ["S3", "S1", "S1"]),
    (range(3, 11), ["S6", "SP3", "SP1", "SP1"]),
    (range(11, 17), ["S6", "S3", "S1", "S1", "S1", "S1", "P4", "P2", "P1", "P1", "P1"]),
    (range(17, 19), ["S6", "S3", "S1", "S1", "S1", "S1", "P5", "P2", "P1", "P1", "P1"]),
    (range(31, 37), ["S6", "S3"] + ["S1"] * 6 + ["P3", "P3", "P3"] + ["P1"] * 4 + ["D4", "D1"]),
]
RECORDS_6311 = 33


def describe(shell_list):
    return " ".join("%s%d" % (t, len(p)) for t, p in shell_list)


def expected_text(pattern):
    out = []
    for stype, counts, _ in pattern:
        out.extend("%s%d" % (stype, c) for c in counts)
    return " ".join(out)


def record(stype, prim):
    """(exponent, s, p, d) literals of one primitive of a psi4 shell."""
    e = literal(prim[0])
    zero = "0.0f"
    if stype == "S":
        return (e, literal(prim[1]), zero, zero)
    if stype == "P":
        return (e, zero, literal(prim[1]), zero)
    if stype == "SP":
        return (e, literal(prim[1]), literal(prim[2]), zero)
    if stype == "D":
        return (e, zero, zero, literal(prim[1]))
    raise ConversionError("shell type %s has no column" % stype)


def labelled_family(family, elements, patterns):
    """Rows (z, label, n, ninner, records) for every element the patterns
    name, in atomic-number order, labels in the file's order."""
    rows = []
    for zs, pattern in patterns:
        for z in zs:
            sym = SYMBOLS[z - 1]
            if sym not in elements:
                raise ConversionError("%s %s: element missing from the basis file" % (family, sym))
            found = elements[sym]
            if describe(found) != expected_text(pattern):
                raise ConversionError("%s %s: expected shells %s, found %s"
                                      % (family, sym, expected_text(pattern), describe(found)))
            k = 0
            for stype, counts, label in pattern:
                recs = []
                for _ in counts:
                    recs.extend(record(stype, p) for p in found[k][1])
                    k += 1
                rows.append((z, label, len(recs), counts[0], recs))
    return rows


def records_6311(elements):
    table = {}
    for zs, pattern in B6311:
        for z in zs:
            sym = SYMBOLS[z - 1]
            if sym not in elements:
                raise ConversionError("6-311G %s: element missing from the basis file" % sym)
            found = elements[sym]
            if describe(found) != " ".join(pattern):
                raise ConversionError("6-311G %s: expected shells %s, found %s"
                                      % (sym, " ".join(pattern), describe(found)))
            recs = [record(t, p) for t, prims in found for p in prims]
            if len(recs) > RECORDS_6311:
                raise ConversionError("6-311G %s: %d records, more than %d"
                                      % (sym, len(recs), RECORDS_6311))
            table[z] = recs
    return table


# ---------------------------------------------------------------- writing


def write_family(out, name, title, rows):
    out.append("// %s: primitives of every labelled shell, element by element." % title)
    out.append("const Primitive %s_primitives[] = {" % name)
    first = 0
    index = []
    last_z = None
    for z, label, n, ninner, recs in rows:
        if z != last_z:
            out.append("    // %s" % SYMBOLS[z - 1])
            last_z = z
        for r in recs:
            out.append("    {%s, %s, %s, %s}," % r)
        index.append((z, label, n, ninner, first))
        first += n
    out.append("};")
    out.append("")
    out.append("const LabelledShell %s_shells[] = {" % name)
    for z, label, n, ninner, f in index:
        out.append('    {%d, "%s", %d, %d, %d},' % (z, label, n, ninner, f))
    out.append("};")
    out.append("")
    return len(index)


def generate(basis_dir, version):
    sources = ["sto-3g.gbs", "3-21g.gbs", "6-31g.gbs", "6-311g.gbs"]
    parsed = {}
    for s in sources:
        path = os.path.join(basis_dir, s)
        try:
            with open(path, encoding="ascii") as f:
                parsed[s] = parse_gbs(f.read(), s)
        except OSError as e:
            raise ConversionError("cannot read %s: %s" % (path, e.strerror))

    sto = labelled_family("STO-3G", parsed["sto-3g.gbs"], STO3G)
    b321 = labelled_family("3-21G", parsed["3-21g.gbs"], B321)
    b631 = labelled_family("6-31G", parsed["6-31g.gbs"], B631)
    t6311 = records_6311(parsed["6-311g.gbs"])

    out = [
        "// Generated by tools/gbs2tables/gbs2tables.py from the basis files of",
        "// Debian's psi4 package %s: %s." % (version, ", ".join(sources)),
        "// Generated, do not edit.",
        "//",
        "// Float literals only: each value is the nearest single-precision number",
        "// of the decimal in the basis file.  Exponents are psi4's, scale factors",
        "// already applied.",
        '#include "abinitio/basis/basis_data.h"',
        "",
        "namespace ov::basis::data {",
        "namespace {",
        "",
    ]
    counts = {}
    counts["sto3g"] = write_family(out, "sto3g", "STO-3G (sto-3g.gbs)", sto)
    counts["b321"] = write_family(out, "b321", "3-21G (3-21g.gbs)", b321)
    counts["b631"] = write_family(out, "b631", "6-31G (6-31g.gbs)", b631)
    out.append("}  // namespace")
    out.append("")
    for name in ("sto3g", "b321", "b631"):
        out.append("const Family %s = {%s_shells, %d, %s_primitives};"
                   % (name, name, counts[name], name))
    out.append("")
    out.append("// 6-311G (6-311g.gbs): %d records per element in file order, Z 1 to 36;"
               % RECORDS_6311)
    out.append("// elements the builder does not accept are empty.")
    out.append("const Primitive b6311_records[36][%d] = {" % RECORDS_6311)
    for z in range(1, 37):
        recs = t6311.get(z)
        if not recs:
            out.append("    {},  // %s" % SYMBOLS[z - 1])
            continue
        out.append("    {")
        out.append("        // %s" % SYMBOLS[z - 1])
        for r in recs:
            out.append("        {%s, %s, %s, %s}," % r)
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("}  // namespace ov::basis::data")
    return "\n".join(out) + "\n"


def psi4_version():
    try:
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "psi4"],
                           capture_output=True, text=True, check=True)
        return r.stdout.strip() or None
    except (OSError, subprocess.CalledProcessError):
        return None


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, "..", "..", "abinitio", "basis",
                                                "basis_data.cpp"))
    ap = argparse.ArgumentParser(description="psi4 basis files to the engine's basis tables")
    ap.add_argument("basis_dir")
    ap.add_argument("-o", "--output", default=default_out)
    ap.add_argument("--psi4-version", help="package version named in the header "
                    "(default: dpkg's psi4 version)")
    args = ap.parse_args(argv)
    version = args.psi4_version or psi4_version()
    if not version:
        print("gbs2tables: psi4 package version unknown; give --psi4-version", file=sys.stderr)
        return 2
    try:
        text = generate(args.basis_dir, version)
    except ConversionError as e:
        print("gbs2tables: %s" % e, file=sys.stderr)
        return 1
    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
