#!/bin/sh
# Reference MMFF94 energies of the pentane conformers, Open Babel 3.1.1
# (Debian openbabel), run once by hand.  DIR holds the conformer inputs
# pentane.Conformer.N.ovinput of a systematic search of pentane.ovinput with
# "MMFF94 CONFANAL PRINTLEV=2 WINDOW=20"; each geometry is written as xyz,
# minimised by Open Babel's own program and its energy taken:
#   obminimize -ff MMFF94 -sd -newton -c 1e-12 -n 20000 -oxyz N.xyz
#   obenergy -ff MMFF94
# Results (kcal/mol; obenergy on the search's own geometries gives the same
# five figures):
#   tt  -5.27176   tg  -4.44187   g+g+  -3.84869   g+g- (skewed)  -1.57180
DIR=${1:-.}
for f in "$DIR"/pentane.Conformer.*.ovinput; do
  awk 'f && /^ENDCART/ {exit} f {print ($1 == 6 ? "C" : "H"), $2, $3, $4} /^0 1$/ {f = 1}' "$f" > /tmp/pc.body
  { wc -l < /tmp/pc.body; echo; cat /tmp/pc.body; } > /tmp/pc.xyz
  obminimize -ff MMFF94 -sd -newton -c 1e-12 -n 20000 -oxyz /tmp/pc.xyz > /tmp/pc.min.xyz 2>/dev/null
  echo "$f $(obenergy -ff MMFF94 /tmp/pc.min.xyz 2>/dev/null | grep 'TOTAL ENERGY')"
done
