#!/bin/sh
# Reference MMFF94 minima of butane from Open Babel 3.1.1 (Debian openbabel), run once by hand:
#   obminimize -ff MMFF94 -sd -newton -c 1e-12 -n 20000 -oxyz START.xyz > MIN.xyz
#   obenergy -ff MMFF94 MIN.xyz
# Results (kcal/mol), also in reference.txt:
#   anti   -5.07598
#   gauche -4.29380
for s in anti gauche; do
  obminimize -ff MMFF94 -sd -newton -c 1e-12 -n 20000 -oxyz butane_$s.xyz > /tmp/min_$s.xyz 2>/dev/null
  echo "$s $(obenergy -ff MMFF94 /tmp/min_$s.xyz 2>/dev/null | grep 'TOTAL ENERGY')"
done
