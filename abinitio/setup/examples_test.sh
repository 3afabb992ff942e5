#!/usr/bin/env bash
# Runs the engine on copies of the examples, as the job driver starts it,
# and checks each run's end and the energy of its archive against the psi4
# figures of abinitio/testdata/hf_energies.txt (the examples use STO-3G),
# as written and with the DIRECT and HYBRIDSCF memory keywords.
# usage: examples_test.sh ORBITALIS SOURCE_DIR
set -u
orb=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
for run in water ammonia methyl water:DIRECT ammonia:DIRECT methyl:DIRECT water:HYBRIDSCF ammonia:HYBRIDSCF \
           methyl:HYBRIDSCF; do
  mol=${run%%:*}
  key=${run#"$mol"}
  key=${key#:}
  name=$mol${key:+_$key}
  # The keyword joins the first (keyword) line of the example.
  sed "1s/\$/ $key/" "$src/examples/$mol.ovinput" >"$work/$name.ovinput"
  ORVANE_STATUS_FILE="$work/$name.status" "$orb" "*PATH*$work/$name" >/dev/null 2>&1
  code=$?
  if [ "$code" -ne 0 ]; then
    echo "$name: exit status $code"
    fail=1
    continue
  fi
  if ! grep -qx "  Reason for exit: Successful completion" "$work/$name.txt"; then
    echo "$name: no successful completion in the output"
    fail=1
  fi
  if [ "$(cat "$work/$name.status")" != "0xA3000000" ]; then
    echo "$name: status file holds $(cat "$work/$name.status")"
    fail=1
  fi
  want=$(awk -v m="$mol" '$1 == m && $2 == "STO-3G" { print $4 }' "$src/abinitio/testdata/hf_energies.txt")
  got=$(awk '/^ENERGY/ { getline; v = substr($0, 1, 19); gsub(/D/, "E", v); printf "%.10f\n", v + 0; exit }' \
        "$work/$name.ovarchive" 2>/dev/null)
  if ! awk -v g="${got:-nan}" -v w="$want" 'BEGIN { d = g - w; if (d < 0) d = -d; exit !(g != "nan" && d <= 1e-6) }'; then
    echo "$name: archive energy ${got:-missing}, psi4 $want"
    fail=1
  fi
done
exit $fail
