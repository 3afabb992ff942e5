#!/bin/sh
# Reference MMFF94 energies and the gauche dihedral of the butane conformers
# of docs/conformers.md, Open Babel 3.1.1 (Debian openbabel), run once by
# hand after the guide's example (DIR holds butane.Conformer.N.ovinput).
# Each geometry is written as xyz, minimised by Open Babel's own program and
# its energy taken:
#   obminimize -ff MMFF94 -sd -newton -c 1e-12 -n 20000 -oxyz N.xyz
#   obenergy -ff MMFF94
# Results (kcal/mol; obenergy on the search's own geometries gives the same
# figures): anti -5.07598, gauche -4.29380; the C1-C2-C3-C4 dihedral of
# Open Babel's gauche minimum 65.2968 degrees (torsifind: -5.0759756383,
# -4.2937981991, 65.296493 by magnitude).
DIR=${1:-butane}
for f in "$DIR"/butane.Conformer.*.ovinput; do
  awk 'f && /^ENDCART/ {exit} f {print ($1 == 6 ? "C" : "H"), $2, $3, $4} /^0 1$/ {f = 1}' "$f" > /tmp/bu.body
  { wc -l < /tmp/bu.body; echo; cat /tmp/bu.body; } > /tmp/bu.xyz
  obminimize -ff MMFF94 -sd -newton -c 1e-12 -n 20000 -oxyz /tmp/bu.xyz > /tmp/bu.min.xyz 2>/dev/null
  echo "$f $(obenergy -ff MMFF94 /tmp/bu.min.xyz 2>/dev/null | grep 'TOTAL ENERGY') own: $(obenergy -ff MMFF94 /tmp/bu.xyz 2>/dev/null | grep 'TOTAL ENERGY')"
  # The C1-C2-C3-C4 dihedral of the minimised geometry, degrees.
  /usr/bin/python3 -c '
import math, sys
p = [list(map(float, l.split()[1:4])) for l in open(sys.argv[1]).read().split("\n")[2:6]]
d = lambda a, b: [x - y for x, y in zip(a, b)]
c = lambda a, b: [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
s = lambda a, b: sum(x * y for x, y in zip(a, b))
b1, b2, b3 = d(p[1], p[0]), d(p[2], p[1]), d(p[3], p[2])
n1, n2 = c(b1, b2), c(b2, b3)
m = c(n1, [x / math.sqrt(s(b2, b2)) for x in b2])
print("  dihedral 1-2-3-4 %.4f" % abs(math.degrees(math.atan2(s(m, n2), s(n1, n2)))))' /tmp/bu.min.xyz
done
