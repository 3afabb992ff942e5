#!/usr/bin/env bash
# Runs examples/run-document.sh on the water document as a new user runs it,
# with a monitor table, settings and temporary folder of its own, and checks
# the document it leaves with olefile, an independent reader.  The energy is
# psi4's (abinitio/testdata/hf_energies.txt).
# usage: run_document_test.sh SOURCE_DIR BUILD_DIR OLEFILE_DUMP
set -u
src=$1
export ORVANE_BUILD=$2
dump=$3
scratch=$(mktemp -d)
tag=rundoc$$
export ORVANE_MONITOR_TAG=$tag XDG_CONFIG_HOME=$scratch/config TMPDIR=$scratch/tmp
mkdir -p "$XDG_CONFIG_HOME" "$TMPDIR"
cleanup() {
  rm -rf "$scratch" "${doc%/*}"
  rm -f "/dev/shm/CALVERIN_MONITOR_BUFFER_V2.$(id -u).$tag" "/dev/shm/CALVERIN_MONITOR_MUTEX_V2.$(id -u).$tag"
}
doc=/nonexistent/x
trap cleanup EXIT
fail=0
check() { if ! eval "$1"; then echo "failed: $2"; fail=1; fi; }

out=$(bash "$src/examples/run-document.sh" "$src/examples/water-doc")
code=$?
echo "$out"
doc=$(printf '%s\n' "$out" | sed -n 's/^document: //p')
check '[ "$code" -eq 0 ]' "run-document.sh exit status $code"
check 'printf "%s\n" "$out" | grep -qxF "  E(HF)  =     -74.9630631 a.u."' "energy line"
check 'printf "%s\n" "$out" | grep -qxF "  Reason for exit: Successful completion"' "reason for exit"
check 'printf "%s\n" "$out" | grep -qxF "JobLog of Water: 0xa3000000"' "JobLog"
check 'printf "%s\n" "$out" | grep -qxF "$(printf "0\t0\t0x40\t\t%s\t\t0" "$doc")"' "finished record"
check '[ -z "$(ls "$TMPDIR/orvane-$(id -u)" | grep "^QV")" ]' "work bases left in the temporary folder"

listing=$(/usr/bin/python3 "$dump" "$doc" "$scratch/ole")
for s in Input Commands Output Archive JobLog; do
  check 'printf "%s\n" "$listing" | grep -q "^S Molecules/Water/$s "' "olefile lists Molecules/Water/$s"
done
check 'cmp -s "$scratch/ole/Molecules/Water/Input" "$src/examples/water.ovinput"' "Input unchanged"
check '[ "$(od -An -tx1 "$scratch/ole/Molecules/Water/JobLog" | tr -d " ")" = 000000a3 ]' "JobLog bytes"
want=$(awk '$1 == "water" && $2 == "STO-3G" { print $4 }' "$src/abinitio/testdata/hf_energies.txt")
got=$(awk '/^ENERGY/ { getline; v = substr($0, 1, 19); gsub(/D/, "E", v); printf "%.10f\n", v + 0; exit }' \
      "$scratch/ole/Molecules/Water/Archive")
check 'awk -v g="${got:-nan}" -v w="$want" "BEGIN { d = g - w; if (d < 0) d = -d; exit !(g != \"nan\" && d <= 1e-6) }"' \
      "archive energy ${got:-missing}, psi4 $want"
exit $fail
