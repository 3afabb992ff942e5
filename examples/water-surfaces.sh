#!/usr/bin/env bash
# Computes the water example with the engine, then asks the graphics program
# isosurf for two surfaces of its archive: the electron density surface at
# 0.002 electrons/bohr^3, and the same surface with the electrostatic
# potential (kcal/mol) mapped onto it (the density's default value).  Each request also writes its points
# as a text list (water_rho.sur, water_mep.sur).  Prints the graphics part of
# the output, the result files and a summary of each list.
# The work folder is WORK when given (made when missing), else a fresh
# temporary folder.  usage: water-surfaces.sh [WORK]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD:-$top/build}
if [ $# -ge 1 ]; then
  mkdir -p "$1"
  work=$(cd "$1" && pwd)
else
  work=$(mktemp -d)
fi
base=$work/water
rm -f "$base".* "$base"_*

# The engine's run: water.txt (output) and water.ovarchive (the wave function).
cp "$top/examples/water.ovinput" "$base.ovinput"
"$build/bin/orbitalis" "*PATH*${base// /*}"

# A request file <base>_<tag>.ovgraphic: the signature "Quorvel PC", 20 zero
# bytes, then the request text padded with zero bytes to 150 bytes.
request() {
  local tag=$1 text=$2
  if [ "${#text}" -gt 120 ]; then
    echo "water-surfaces.sh: a request text holds at most 120 characters" >&2
    exit 1
  fi
  { printf 'Quorvel PC'; head -c 20 /dev/zero; printf '%s' "$text"; head -c $((120 - ${#text})) /dev/zero; } \
    > "${base}_$tag.ovgraphic"
}
request 1 "Density: surface=density value=0.002 writesurface=rho_ascii pending"
request 2 "Potential: surface=density property=elpot writesurface=mep_ascii pending"

set +e
"$build/bin/isosurf" "*PATH*${base// /*}"
code=$?
set -e
# isosurf appends to the engine's output; its part starts at its banner.
sed -n '/^Orvane Isosurf/,$p' "$base.txt"
echo "isosurf exit status: $code"
# Each request file now holds its result, its first 10 bytes the kind.
for f in "$base"_1.ovgraphic "$base"_2.ovgraphic; do
  printf '%s: %s bytes, kind "%s"\n' "${f##*/}" "$(wc -c < "$f")" "$(head -c 10 "$f")"
done
# A text point list: the point count, then "x y z value" a line (Angstrom).
for f in "$base"_rho.sur "$base"_mep.sur; do
  awk -v name="${f##*/}" 'NR == 1 { n = $1; next }
    NR == 2 { for (k = 1; k <= 4; ++k) lo[k] = hi[k] = $k }
    { for (k = 1; k <= 4; ++k) { if ($k < lo[k]) lo[k] = $k; if ($k > hi[k]) hi[k] = $k } }
    END { printf "%s: %d points, x %.3f to %.3f, y %.3f to %.3f, z %.3f to %.3f Angstrom, values %.3f to %.3f\n",
          name, n, lo[1], hi[1], lo[2], hi[2], lo[3], hi[3], lo[4], hi[4] }' "$f"
done
echo "work folder: $work"
