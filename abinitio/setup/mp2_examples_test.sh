#!/usr/bin/env bash
# MP2 optimisations and frequencies as a new user runs them, the archives
# read back by archinfo and compared with psi4's all-electron MP2 figures of
# abinitio/setup/testdata/mp2_derivatives.txt (mp2_derivatives.psi4): the
# water 6-31G* minimum (bonds within 1e-4 Angstrom, the angle within 0.01
# degree, E(MP2) within 1e-6 hartree) and its frequencies (within 2 cm^-1),
# a frequency run stopped by a termination request and restarted, the HCN
# saddle at 3-21G, the H2 STO-3G minimum; and the MP2 jobs that stop or
# skip their frequencies.
# usage: mp2_examples_test.sh ORBITALIS ARCHINFO SOURCE_DIR
set -u
. "$(dirname "${BASH_SOURCE[0]}")/examples_testing.sh" "$@"
refs=$src/abinitio/setup/testdata/mp2_derivatives.txt

# job NAME FIRSTLINE INPUT: INPUT with its first line replaced, in a folder
# of its own (a .ovprevarc put there first is kept).
job() {
  mkdir -p "$work/$1"
  sed "1c\\
$2" "$3" >"$work/$1/job.ovinput"
}
# run NAME: runs the job of job NAME; sets code.
run() {
  (cd "$work/$1" && "$orb" "*PATH*$work/$1/job" >/dev/null 2>&1)
  code=$?
}
ref() { awk -v k="$1" '$1 == k { for (i = 4; i <= NF; ++i) printf "%s ", $i }' "$refs"; }
# The printed energies of the report, and the archive's two (D19.10 each).
printed() { awk -v k="$2" 'index($0, k) == 1 { print $3 }' "$(out "$1")" | tail -1; }
archived() {
  awk -v k="$2" '/^ENERGY/ { getline; v = substr($0, 1 + 19 * (k - 1), 19); gsub(/D/, "E", v); printf "%.10f\n", v; exit }' \
    "$(arc "$1")"
}
# geometry NAME: the archive's geometry as Cartesian lines (bohr).
geometry() {
  awk 'BEGIN { split("H He Li Be B C N O", sym, " ") }
       NR == 3 { n = substr($0, 1, 4) + 0 }
       /^GEOMETRY/ { for (i = 0; i < n; ++i) { getline; printf "%s %s %s %s\n", sym[substr($0, 1, 3) + 0],
                     substr($0, 4, 14), substr($0, 18, 14), substr($0, 32, 14) } }' "$(arc "$1")"
}
# at NAME TITLE CHARGEMULT: an input file at the archive's geometry.
at() { printf 'X\n%s\n%s\n%s\nENDCART\n' "$2" "$3" "$(geometry "$1")"; }

water=$src/examples/water.ovinput
methyl=$src/examples/methyl.ovinput

# 1. The water minimum: geometry, E(MP2) in the report, the cycle listing
# and the archive, E(HF) beside it.
job opt "MP2=FU 6-31G* OPT INCORE TOLG=0.00001 NOSUFF" "$water"
run opt
[ "$code" -eq 0 ] || say "opt: exit status $code"
has opt "  Reason for exit: Successful completion"
read -r e_ref r_ref a_ref <<<"$(awk '$1 == "min" && $2 == "water" { print $4, $5, $6 }' "$refs")"
info=$("$archinfo" "$(arc opt)" DIST 1 2 DIST 1 3 ANGLE 2 1 3) || say "opt: archinfo failed"
for r in $(echo "$info" | awk '$1 == "DIST" { print $4 }'); do
  within "$r" "$r_ref" 1e-4 || say "opt: r(OH) $r, psi4 $r_ref"
done
got=$(echo "$info" | awk '$1 == "ANGLE" { print $5 }')
within "$got" "$a_ref" 0.01 || say "opt: angle $got, psi4 $a_ref"
emp2=$(printed opt "  E(MP2) = ")
within "$emp2" "$e_ref" 1e-6 || say "opt: E(MP2) $emp2, psi4 $e_ref"
within "$(archived opt 2)" "$e_ref" 1e-6 || say "opt: archived E(MP2) $(archived opt 2), psi4 $e_ref"
ehf=$(printed opt "  E(HF)  = ")
within "$(archived opt 1)" "$ehf" 1e-7 || say "opt: archived E(HF) $(archived opt 1), printed $ehf"
within "$(echo "$info" | awk '$1 == "ENERGY" { print $2 }')" "$ehf" 1e-7 || say "opt: archinfo ENERGY is not E(HF)"
last=$(awk '/^Cycle +Energy/ { on = 1; next } on && /^ +[0-9]+ +-[0-9]/ { e = $2 } END { print e }' "$(out opt)")
within "$last" "$emp2" 1e-7 || say "opt: last cycle row energy $last, E(MP2) $emp2"

# The same minimum under the automatic model (direct for this basis) and
# the hybrid one, whose single-precision stage cannot reach the 1e-8 of an
# MP2 cycle by itself.
for m in auto HYBRIDSCF; do
  keys="MP2=FU 6-31G* OPT TOLG=0.00001 NOSUFF"
  [ "$m" = auto ] || keys="$keys $m"
  job "opt$m" "$keys" "$water"
  run "opt$m"
  [ "$code" -eq 0 ] || say "opt$m: exit status $code"
  for r in $("$archinfo" "$(arc "opt$m")" DIST 1 2 DIST 1 3 | awk '$1 == "DIST" { print $4 }'); do
    within "$r" "$r_ref" 1e-4 || say "opt$m: r(OH) $r, psi4 $r_ref"
  done
  got=$("$archinfo" "$(arc "opt$m")" ANGLE 2 1 3 | awk '$1 == "ANGLE" { print $5 }')
  within "$got" "$a_ref" 0.01 || say "opt$m: angle $got, psi4 $a_ref"
  within "$(printed "opt$m" "  E(MP2) = ")" "$e_ref" 1e-6 || say "opt$m: E(MP2) $(printed "opt$m" "  E(MP2) = ")"
done
has optauto "  Memory model: direct    3.5 Mb"

# H2 STO-3G from 0.9 Angstrom: one occupied and one virtual orbital, so
# the orbital response is a single unknown.
printf 'X\nH2\n0 1\nH 0 0 0\nH 0 0 0.9\nENDCART\n' >"$work/h2far.ovinput"
job h2min "MP2=FU STO-3G OPT INCORE TOLG=0.00001 NOSUFF" "$work/h2far.ovinput"
run h2min
[ "$code" -eq 0 ] || say "h2min: exit status $code"
read -r e_h2 r_h2 <<<"$(awk '$1 == "min" && $2 == "h2" { print $4, $5 }' "$refs")"
got=$("$archinfo" "$(arc h2min)" DIST 1 2 | awk '$1 == "DIST" { print $4 }')
within "$got" "$r_h2" 1e-4 || say "h2min: r(HH) $got, psi4 $r_h2"
within "$(printed h2min "  E(MP2) = ")" "$e_h2" 1e-6 || say "h2min: E(MP2) $(printed h2min "  E(MP2) = "), psi4 $e_h2"

# The penalty-constrained optimisation of the same water with the HOH
# angle held near 100 degrees: analytic MP2 gradients and central
# differences of MP2 energies reach the same point, and a frozen core
# (numerical gradients only) runs there too.
for v in OPT OPT=NUMERICAL; do
  job "pen$v" "MP2=FU 6-31G* $v INCORE CONSTRAIN=PENALTY TOLG=0.00001 NOSUFF" "$water"
  printf 'CONSTRAINT\n2 1 3 0 100.0\nENDCON\n' >>"$work/pen$v/job.ovinput"
  run "pen$v"
  [ "$code" -eq 0 ] || say "pen$v: exit status $code"
done
a=($("$archinfo" "$(arc penOPT)" DIST 1 2 ANGLE 2 1 3 | awk '$1 == "DIST" { print $4 } $1 == "ANGLE" { print $5 }'))
n=($("$archinfo" "$(arc penOPT=NUMERICAL)" DIST 1 2 ANGLE 2 1 3 | awk '$1 == "DIST" { print $4 } $1 == "ANGLE" { print $5 }'))
within "${n[0]:-}" "${a[0]:-x}" 1e-5 || say "penalty: r(OH) numerical ${n[0]:-}, analytic ${a[0]:-}"
within "${n[1]:-}" "${a[1]:-x}" 1e-3 || say "penalty: angle numerical ${n[1]:-}, analytic ${a[1]:-}"
within "$(printed penOPT=NUMERICAL "  E(MP2) = ")" "$(printed penOPT "  E(MP2) = ")" 1e-7 || say "penalty: E(MP2) differ"
job penfc "RMP2 6-31G* OPT INCORE CONSTRAIN=PENALTY" "$water"
printf 'CONSTRAINT\n2 1 3 0 100.0\nENDCON\n' >>"$work/penfc/job.ovinput"
run penfc
[ "$code" -eq 0 ] || say "penfc: exit status $code"
has penfc "  Model: RMP2(FC)/6-31G*         "
grep -q "^  E(MP2) = " "$(out penfc)" || say "penfc: no E(MP2)"

# 2. Frequencies at that minimum against psi4's, with and without
# symmetry, then a run stopped by a termination request and restarted from
# its checkpoint.
at opt Water "0 1" >"$work/minimum.ovinput"
job freq "MP2=FU 6-31G* FREQ INCORE UNITS=AU" "$work/minimum.ovinput"
run freq
[ "$code" -eq 0 ] || say "freq: exit status $code"
has freq " Hessian Estimation Complete"
freq_ref=$(ref freq)
compare freq "$(freqs freq)" "$freq_ref" 2.0
within "$(printed freq "  E(MP2) = ")" "$e_ref" 1e-6 || say "freq: E(MP2) $(printed freq "  E(MP2) = ")"
job freqhyb "MP2=FU 6-31G* FREQ HYBRIDSCF UNITS=AU" "$work/minimum.ovinput"
run freqhyb
[ "$code" -eq 0 ] || say "freqhyb: exit status $code"
compare "hybrid" "$(freqs freqhyb)" "$(freqs freq)" 0.05
# The step error: the same Hessian from half the step.
job freqh "MP2=FU 6-31G* FREQ INCORE UNITS=AU FD=0.0025" "$work/minimum.ovinput"
run freqh
[ "$code" -eq 0 ] || say "freqh: exit status $code"
compare "step halved" "$(freqs freqh)" "$(freqs freq)" 0.5
echo "MP2 water frequencies, step 0.005: $(freqs freq); step 0.0025: $(freqs freqh); psi4: $freq_ref"

# The request goes once the run has printed its heading, which it does
# before the first displacement; without symmetry every atom is displaced,
# six MP2 gradients each.  The run ends after the checkpoint of the atom it
# is on (code 14), or, on a machine slow enough, finishes: every ending is
# legal, and a checkpoint of any atom must restart to the same frequencies.
job nosym "MP2=FU 6-31G* FREQ INCORE UNITS=AU NOSYMTRY" "$work/minimum.ovinput"
run nosym
[ "$code" -eq 0 ] || say "nosym: exit status $code"
compare "no symmetry" "$(freqs nosym)" "$(freqs freq)" 0.01
job stop "MP2=FU 6-31G* FREQ INCORE UNITS=AU NOSYMTRY" "$work/minimum.ovinput"
(cd "$work/stop" && exec "$orb" "*PATH*$work/stop/job" >/dev/null 2>&1) &
pid=$!
deadline=$((SECONDS + 600))
until grep -qF " Estimating Force Constant Matrix by" "$(out stop)" 2>/dev/null; do
  kill -0 "$pid" 2>/dev/null || break
  [ "$SECONDS" -lt "$deadline" ] || break
done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
code=$?
if [ "$code" -eq 14 ]; then
  has stop "  Reason for exit: User Termination"
  done_atoms=$(sed -n 3p "$(arc stop)" | cut -c29-32)
  echo "stop: checkpoint after atom $((done_atoms)) of 3"
  job restart "MP2=FU 6-31G* FREQ INCORE UNITS=AU NOSYMTRY RESTART" "$work/minimum.ovinput"
  cp "$(arc stop)" "$work/restart/job.ovprevarc"
  run restart
  [ "$code" -eq 0 ] || say "restart: exit status $code"
  grep -qF "  Restarting frequency at atom  $((done_atoms + 1)) of  3" "$(out restart)" ||
    say "restart: no restart line at atom $((done_atoms + 1))"
  compare restart "$(freqs restart)" "$(freqs nosym)" 0.01
else
  [ "$code" -eq 0 ] || say "stop: exit status $code"
  echo "stop: the run ended before the termination request reached it; no restart to check"
fi

# 3. MP2 jobs that stop, MP2 frequencies that are not computed among them.
# stops NAME CODE "LINE" FIRSTLINE INPUT: the job ends with the code after
# the line, with no energy and no "Successful completion".
stops() {
  job "$1" "$4" "$5"
  run "$1"
  [ "$code" -eq "$2" ] || say "$1: exit status $code, want $2"
  has "$1" "$3"
  hasnt "$1" "Successful completion"
  hasnt "$1" "  E(HF)"
}
stops direct 1 " DIRECT MP2 Frequencies are not supported at this time" "MP2=FU 6-31G* FREQ" "$water"
stops ump2 1 " UMP2 Frequencies are not supported at this time" "UMP2 6-31G* FREQ INCORE" "$methyl"
stops umpopt 26 "  Reason for exit: Open-shell MP2 gradients not yet implemented" "UMP2 6-31G* OPT INCORE" "$methyl"
numerical="  ***ERROR*** Numerical MP2 gradients are only available in constrained optimizations"
frozen="  ***ERROR*** Frozen-core MP2 frequencies are not computed: give THAW (or MP2=FU)"
stops fcfreq 1 "$frozen" "MP2 6-31G* FREQ INCORE" "$water"
stops rmpfreq 1 "$frozen" "RMP2 6-31G* FREQ INCORE" "$water"
stops rmpopt 1 "$numerical" "RMP2 6-31G* OPT INCORE" "$water"
stops directopt 1 "$numerical" "MP2 6-31G* OPT DIRECT" "$water"
stops stepline 1 "  Line Search/Step Reduction not available with Analytical MP2 Gradients" \
  "MP2=FU 6-31G* OPT INCORE STEP=LINE" "$water"

# 4. An energy rise on cycle 2 that switches the automatic line search on:
# H2 3-21G stretched to 1.0 Angstrom, started from the Hessian of that
# geometry (soft, near the inflection of the bond) with a step limit of 1
# bohr, overshoots onto the repulsive wall.  The Hartree-Fock run searches
# along the step; the MP2 run ends there with code 68.
printf 'X\nH2\n0 1\nH 0 0 0\nH 0 0 1.0\nENDCART\n' >"$work/h2.ovinput"
for m in RHF MP2=FU; do
  job "h2freq$m" "$m 3-21G FREQ INCORE" "$work/h2.ovinput"
  run "h2freq$m"
  [ "$code" -eq 0 ] || say "h2freq$m: exit status $code"
  job "h2opt$m" "$m 3-21G OPT INCORE HESS=READ MAXSTEP=1.0" "$work/h2.ovinput"
  cp "$(arc "h2freq$m")" "$work/h2opt$m/job.ovprevarc"
  run "h2opt$m"
done
[ "$code" -eq 68 ] || say "h2optMP2=FU: exit status $code, want 68"
grep -qzF $'\n\n  Line Search/Step Reduction not available with Analytical MP2 Gradients\n\n' "$(out h2optMP2=FU)" ||
  say "h2optMP2=FU: no line-search text between empty lines"
has h2optMP2=FU "  Reason for exit: Line search/step reduction not available with analytical MP2 gradients"
hasnt h2optMP2=FU "Successful completion"
grep -qE '^ +2 +-[0-9.]+ +0\.00000 +[0-9.]+ +0 LineSearch  [12]$' "$(out h2optRHF)" || say "h2optRHF: no line-search row"
has h2optRHF "  Reason for exit: Successful completion"

# 5. The HCN-HNC saddle: the MP2 Hessian of a rough start, TSOPT from it,
# then frequencies at the saddle with one imaginary mode.
printf 'X\nHCN HNC\n0 1\nC 0 0 0\nN 1.20 0 0\nH 0.40 1.15 0\nENDCART\n' >"$work/hcn.ovinput"
job tsa "MP2=FU 3-21G FREQ INCORE" "$work/hcn.ovinput"
run tsa
[ "$code" -eq 0 ] || say "tsa: exit status $code"
job tsb "MP2=FU 3-21G TSOPT INCORE TOLG=0.00001 NOSUFF" "$work/hcn.ovinput"
cp "$(arc tsa)" "$work/tsb/job.ovprevarc"
run tsb
[ "$code" -eq 0 ] || say "tsb: exit status $code"
read -r e rcn rch rnh ang <<<"$(awk '$1 == "ts" && $2 == "hcn" { print $4, $5, $6, $7, $8 }' "$refs")"
within "$(printed tsb "  E(MP2) = ")" "$e" 1e-6 || say "tsb: E(MP2) $(printed tsb "  E(MP2) = "), psi4 $e"
got=($("$archinfo" "$(arc tsb)" DIST 1 2 DIST 1 3 DIST 2 3 ANGLE 3 1 2 | awk '$1 == "DIST" { print $4 } $1 == "ANGLE" { print $5 }'))
within "${got[0]}" "$rcn" 1e-4 || say "tsb: CN ${got[0]}, psi4 $rcn"
within "${got[1]}" "$rch" 1e-4 || say "tsb: CH ${got[1]}, psi4 $rch"
within "${got[2]}" "$rnh" 1e-4 || say "tsb: NH ${got[2]}, psi4 $rnh"
within "${got[3]}" "$ang" 0.01 || say "tsb: angle ${got[3]}, psi4 $ang"
at tsb "HCN HNC" "0 1" >"$work/saddle.ovinput"
job tsf "MP2=FU 3-21G FREQ INCORE UNITS=AU" "$work/saddle.ovinput"
run tsf
[ "$code" -eq 0 ] || say "tsf: exit status $code"
tsf=$(freqs tsf)
neg=$(echo "$tsf" | tr ' ' '\n' | grep -c '^-')
[ "$neg" -eq 1 ] || say "tsf: $neg imaginary frequencies ($tsf)"
compare tsf "$tsf" "$(ref tsfreq)" 2.0
echo "MP2 HCN saddle frequencies: $tsf; psi4: $(ref tsfreq)"

exit $fail
