#!/usr/bin/env bash
# benchdoc writes a document file and reads it back as a user runs it; the
# file is checked with olefile (Debian's python3-olefile, an independent
# reader); broken files are refused with the program's message.
# usage: benchdoc_document_test.sh BENCHDOC ORVDOC SOURCE_DIR OLEFILE_DUMP
set -u
benchdoc=$1
orvdoc=$2
src=$3
dump=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"
T=$scratch/T
mkdir -p "$T"
fail=0
check() { if ! eval "$1"; then echo "failed: $2"; fail=1; fi; }
olefile() { /usr/bin/python3 "$dump" "$@"; }

# The round trip.
"$benchdoc" new addfile "$src/examples/water.ovinput" addfile "$src/examples/ammonia.ovinput" \
  switch GlobalModel 0 column 0 E=@energy cell 1 0 3.5 summary 0 Totals=@sum save "$T/a.orvane" 2>"$scratch/err"
code=$?
check '[ "$code" -eq 0 ]' "save exit status $code: $(cat "$scratch/err")"
out=$("$benchdoc" open "$T/a.orvane" names switches sheet title 2>"$scratch/err")
code=$?
check '[ "$code" -eq 0 ]' "open exit status $code: $(cat "$scratch/err")"
want='Molecule001 Molecule002 Molecule003
Coupled=1 GlobalSurfaces=1 GlobalCalculations=1 GlobalModel=0
column 0 "E"=@energy
summary 0 "Totals"=@sum
cell 1 "Molecule002" "E"=3.5
a:Molecule001'
check '[ "$out" = "$want" ]' "open printed:
$out"

# olefile: the class id, the elements, the settings stream.
listing=$(olefile "$T/a.orvane" "$scratch/ole")
check '[ $? -eq 0 ]' "olefile reads a.orvane"
check '[ "$(printf "%s\n" "$listing" | head -1)" = "clsid 704806109e8311d1811f00a0244a1bc8" ]' \
  "class id: $(printf "%s\n" "$listing" | head -1)"
for e in "S Document" "D Sheet" "S Sheet/Titles" "S Sheet/Labels" "S Sheet/Calculator" "D Charts" \
         "S Charts/Plots" "D Molecules" "D Molecules/Molecule001" "D Molecules/Molecule002" "D Molecules/Molecule003"; do
  check 'printf "%s\n" "$listing" | grep -q "^$e\( \|$\)"' "olefile lists $e"
done
document=$(od -An -tx1 -v "$scratch/ole/Document" | tr -d ' \n')
check '[ "$document" = 400100bd080000000100010001000000ffffffbd00000000 ]' "Document stream $document"

# A deleted molecule's storage goes with the next save.
"$benchdoc" open "$T/a.orvane" delete 1 ok save "$T/a.orvane" >/dev/null 2>"$scratch/err"
check '[ $? -eq 0 ]' "delete and save: $(cat "$scratch/err")"
listing=$(olefile "$T/a.orvane")
check '! printf "%s\n" "$listing" | grep -q "Molecule002"' "Molecule002 still listed"
check 'printf "%s\n" "$listing" | grep -qx "D Molecules/Molecule003"' "Molecule003 not listed"
check '[ "$("$benchdoc" open "$T/a.orvane" names 2>/dev/null)" = "Molecule001 Molecule003" ]' "names after delete"

# Broken files: a text file, a document cut to 1000 bytes, one without Molecules.
printf 'RHF STO-3G\nWater\n' >"$T/x.orvane"
head -c 1000 "$T/a.orvane" >"$T/cut.orvane"
mkdir -p "$scratch/tree/Other"
printf 'x' >"$scratch/tree/Other/S"
"$orvdoc" pack "$scratch/tree" "$T/nomolecules.orvane"
for f in x cut nomolecules; do
  out=$("$benchdoc" open "$T/$f.orvane" names 2>"$scratch/err")
  code=$?
  check '[ "$code" -eq 1 ]' "$f.orvane: exit status $code"
  check '[ "$out" = "box: Cannot open the Document." ]' "$f.orvane printed: $out"
  check 'grep -qxF "benchdoc: $T/$f.orvane: Cannot open the Document." "$scratch/err"' \
    "$f.orvane: $(cat "$scratch/err")"
done
exit $fail
