#!/usr/bin/env bash
# molprobe on the core library's fixtures (outside/davizo/testdata): what it
# reads, what obabel (an independent reader) makes of the files it writes,
# the engine run on an input it wrote, and the files it must refuse.
# usage: molprobe_test.sh MOLPROBE SOURCE_DIR BUILD_DIR
set -u
probe=$1
src=$2
build=$3
data=$src/outside/davizo/testdata
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
check() { if ! eval "$1"; then echo "failed: $2"; fail=1; fi; }
has() { printf '%s\n' "$out" | grep -qxF -- "$1"; }

# 1. What it reads.
out=$("$probe" read "$data/water.mol2")
check 'has "atoms 3" && has "bonds 2" && has "charges file"' "water.mol2: $out"
check 'has "1 O 8 0.0000 0.0000 0.1170 -0.8340" && has "2 H 1 0.0000 0.7570 -0.4680 0.4170"' "water.mol2 atoms: $out"

out=$("$probe" read "$data/water2.pdb" --model 2 2>"$scratch/stderr")
check 'has "models 2" && has "1 O 8 0.0000 0.0000 0.2170 none" && has "bonds 2" && has "charges none"' \
  "water2.pdb model 2: $out"
check '[ ! -s "$scratch/stderr" ]' "water2.pdb: standard error: $(cat "$scratch/stderr")"

out=$("$probe" read "$src/examples/water.ovinput")
check 'has "atoms 3" && has "title Water" && has "charge 0" && has "multiplicity 1" && has "keywords RHF STO-3G"' \
  "water.ovinput: $out"

out=$("$probe" read "$data/water_au.ovinput")
check 'has "1 O 8 0.0000 0.0000 0.5292 none"' "water_au.ovinput: $out"

# 2. obabel reads what it writes.
"$probe" convert "$data/water.mol2" "$scratch/out.mo2"
check '[ $? -eq 0 ]' "convert water.mol2 out.mo2"
xyz=$(obabel -imol2 "$scratch/out.mo2" -oxyz 2>/dev/null)
want="O 0 0 0.117
H 0 0.757 -0.468
H 0 -0.757 -0.468"
check 'printf "%s\n" "$xyz" | tail -n 3 | paste - <(printf "%s\n" "$want") |
       awk "{ if (\$1 != \$5) bad = 1; for (k = 2; k <= 4; k++) { d = \$k - \$(k + 4); if (d > 1e-4 || d < -1e-4) bad = 1 } }
            END { exit bad }"' "obabel's xyz of out.mo2: $xyz"
mol2=$(obabel -imol2 "$scratch/out.mo2" -omol2 2>/dev/null)
check 'printf "%s\n" "$mol2" | grep -q -- " -0.8340$" && printf "%s\n" "$mol2" | grep -q -- " 0.4170$"' \
  "obabel's mol2 of out.mo2 keeps the charges: $mol2"

"$probe" convert "$data/water2.pdb" "$scratch/out.pdb" && "$probe" convert "$data/water2.pdb" "$scratch/out.sdf"
check '[ $? -eq 0 ]' "convert water2.pdb to out.pdb and out.sdf"
check '[ "$(obabel -ipdb "$scratch/out.pdb" -oxyz 2>/dev/null | head -n 1)" = 3 ]' "obabel reads 3 atoms from out.pdb"
check '[ "$(head -c 5 "$scratch/out.pdb")" != MODEL ]' "out.pdb begins with $(head -n 1 "$scratch/out.pdb")"
counts=$(obabel -isdf "$scratch/out.sdf" -osdf 2>/dev/null | sed -n 4p)
check '[ "$(echo "$counts" | awk "{ print \$1, \$2 }")" = "3 2" ]' "obabel's counts line of out.sdf: $counts"

# 3. The engine reads an input it wrote.
"$probe" convert "$src/examples/water.ovinput" "$scratch/out.ovinput"
check '[ $? -eq 0 ]' "convert water.ovinput out.ovinput"
mkdir -p "$scratch/tmp"
run=$(TMPDIR=$scratch/tmp ORVANE_BUILD=$build bash "$src/examples/run-example.sh" "$scratch/out.ovinput")
check 'printf "%s\n" "$run" | grep -qxF "  E(HF)  =     -74.9630631 a.u."' "the engine on out.ovinput: $run"

# 4. Files it must refuse, each with its message and exit status 1.
: >"$scratch/empty.pdb"
/usr/bin/python3 -c 'import random, sys; random.seed(300); sys.stdout.buffer.write(bytes(random.randrange(256) for _ in range(300)))' \
  >"$scratch/noise.pdb"
for f in "$scratch/empty.pdb" "$scratch/noise.pdb" "$data/short.mol2" "$data/symbol_qq.ovinput" \
         "$data/no_endcart.ovinput"; do
  "$probe" read "$f" >"$scratch/out" 2>"$scratch/err"
  code=$?
  check '[ $code -eq 1 ] && grep -q "^molprobe: cannot read $f: ." "$scratch/err" && [ ! -s "$scratch/out" ]' \
    "refusing $f: exit $code, $(cat "$scratch/err")"
done
check 'grep -qF "Unable to identify atom type QQ" <("$probe" read "$data/symbol_qq.ovinput" 2>&1)' "the QQ message"

exit "$fail"
