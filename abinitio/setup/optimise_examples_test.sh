#!/usr/bin/env bash
# Geometry optimisations of the examples, run as a new user runs them, with
# the archives read back by archinfo and compared with the psi4 minima of
# abinitio/optimise/testdata/psi4_opt_refs.txt: bonds within 1e-4
# Angstrom, angles within 0.01 degrees, energies within 1e-6 hartree.  Also
# the listings, the checkpoint copies of OPTLOG, the failure endings and the
# step variants on water.
# usage: optimise_examples_test.sh ORBITALIS ARCHINFO SOURCE_DIR
set -u
. "$(dirname "${BASH_SOURCE[0]}")/examples_testing.sh" "$@"
refs=$src/abinitio/optimise/testdata/psi4_opt_refs.txt

# run NAME MOLECULE BASIS KEYWORDS...: the example with the basis and the
# keywords on its first line, in a folder of its own; sets code.
run() {
  local name=$1 mol=$2 basis=$3
  shift 3
  mkdir -p "$work/$name"
  sed "1s/STO-3G/$basis/; 1s/\$/ $*/" "$src/examples/$mol.ovinput" >"$work/$name/job.ovinput"
  engine "$name"
}

# check_minimum NAME MOLECULE BASIS: the archive against the psi4 table.
check_minimum() {
  local name=$1 mol=$2 basis=$3
  [ "$code" -eq 0 ] || say "$name: exit status $code"
  has "$name" "  Reason for exit: Successful completion"
  local ref
  ref=$(awk -v m="$mol" -v b="$basis" '$1 == m && $2 == b' "$refs")
  local e_ref r12 r13 ang bonds angle
  e_ref=$(echo "$ref" | awk '{ print $3 }')
  case $mol in
    water) bonds="1 2,1 3"; angle="2 1 3" ;;
    ammonia) bonds="1 2,1 3,1 4"; angle="2 1 3" ;;
    formaldehyde) bonds="1 2,1 3,1 4"; angle="3 1 4" ;;
  esac
  local args="" b
  IFS=, read -ra list <<<"$bonds"
  for b in "${list[@]}"; do args="$args DIST $b"; done
  local info
  info=$("$archinfo" "$(arc "$name")" $args ANGLE $angle) || { say "$name: archinfo failed"; return; }
  local e
  e=$(echo "$info" | awk '$1 == "ENERGY" { print $2 }')
  within "$e" "$e_ref" 1e-6 || say "$name: energy $e, psi4 $e_ref"
  # psi4's columns after the energy: the bonds in order, then the angle.
  local k=0 got want
  for b in "${list[@]}"; do
    k=$((k + 1))
    got=$(echo "$info" | awk -v n=$k '$1 == "DIST" { if (++c == n) print $4 }')
    want=$(echo "$ref" | awk -v n=$k '{ print $(3 + 2 * n) }')
    within "$got" "$want" 1e-4 || say "$name: bond $b $got, psi4 $want"
  done
  got=$(echo "$info" | awk '$1 == "ANGLE" { print $5 }')
  want=$(echo "$ref" | awk -v n=$((k + 1)) '{ print $(3 + 2 * n) }')
  within "$got" "$want" 0.01 || say "$name: angle $got, psi4 $want"
  # Equivalent bonds: the hydrogens of each molecule.
  local hs
  hs=$(echo "$info" | awk '$1 == "DIST" && $2 == 1 && $3 >= (m == "formaldehyde" ? 3 : 2) { print $4 }' m="$mol" | sort -u |
       awk 'NR == 1 { lo = $1 } { hi = $1 } END { print hi - lo }')
  within "$hs" 0 1e-6 || say "$name: equivalent bonds differ by $hs"
  local flag order
  flag=$(sed -n 3p "$(arc "$name")" | cut -c29-32)
  [ "$flag" = "   0" ] || say "$name: job line flag \"$flag\""
  order=$(awk '/^HESSIAN/ { getline; print $1 + 0; exit }' "$(arc "$name")")
  local nvar=9
  [ "$mol" = water ] || nvar=12
  [ "$order" = "$nvar" ] || say "$name: HESSIAN order ${order:-missing}"
}

# 1, 2: the six minima, and water without symmetry.
for mol in water ammonia formaldehyde; do
  for basis in STO-3G 3-21G; do
    run "${mol}_$basis" "$mol" "$basis" OPT TOLG=0.00001 NOSUFF
    check_minimum "${mol}_$basis" "$mol" "$basis"
  done
done
for basis in STO-3G 3-21G; do
  run "water_${basis}_nosym" water "$basis" OPT TOLG=0.00001 NOSUFF NOSYMTRY
  check_minimum "water_${basis}_nosym" water "$basis"
done

# 3: the listing of water STO-3G at print level 1 and 2.
name=water_STO-3G
rows=$(awk '/^Cycle Energy/ { on = 1; next } on && /^   [ 0-9][ 0-9][0-9] / { n++ } END { print n + 0 }' "$(out $name)")
[ "$rows" -ge 2 ] || say "$name: $rows cycle rows"
grep -qx "                        Max.      Max.     Neg.    " "$(out $name)" || say "$name: no first header line"
last=$(awk '/^Cycle Energy/ { on = 1; next } on && /^   [ 0-9][ 0-9][0-9] / { e = substr($0, 7, 15) } END { print e }' \
       "$(out $name)")
grep -qxF "  E(HF)  = $last a.u." "$(out $name)" || say "$name: last row energy $last is not the energy report"
has $name "  Trying to read from nonexistent archive (2)"
run water_print2 water STO-3G OPT TOLG=0.00001 NOSUFF PRINTLEV=2
[ "$code" -eq 0 ] || say "water_print2: exit status $code"
steps=$(grep -c "^    Optimization Step:" "$(out water_print2)")
tables=$(grep -c "^                                RMS      Maximum   Tolerance   Cnvged?" "$(out water_print2)")
[ "$steps" -ge 2 ] && [ "$steps" = "$tables" ] || say "water_print2: $steps steps, $tables criteria tables"
[ "$(grep -cxF " **  CONVERGENCE CRITERIA APPARENTLY SATISFIED  **" "$(out water_print2)")" = 1 ] ||
  say "water_print2: convergence line not printed once"

# 4: OPTLOG writes one numbered copy per cycle row into the engine's folder.
run water_optlog water STO-3G OPT TOLG=0.00001 NOSUFF OPTLOG
[ "$code" -eq 0 ] || say "water_optlog: exit status $code"
k=$(awk '/^Cycle Energy/ { on = 1; next } on && /^   [ 0-9][ 0-9][0-9] / { n++ } END { print n + 0 }' \
    "$(out water_optlog)")
for c in $(seq 1 "$k"); do
  copy=$(printf "%s/water_optlog/min_archive.%04d" "$work" "$c")
  if [ ! -f "$copy" ]; then
    say "water_optlog: no $copy"
    continue
  fi
  [ "$(sed -n "1s/ *$//p" "$copy")" = "  INTERMEDIATE ARCHIVE FILE" ] || say "$copy: first title"
  [ "$(sed -n "2s/ *$//p" "$copy")" = "  GEOMETRY OPTIMIZATION:  CHECKPOINT" ] || say "$copy: second title"
  cyc=$(awk '/^OPTCYC/ { getline; print $1 + 0 }' "$copy")
  [ "$cyc" = "$c" ] || say "$copy: OPTCYC cycle ${cyc:-missing}"
done
[ -f "$(printf "%s/water_optlog/min_archive.%04d" "$work" $((k + 1)))" ] && say "water_optlog: a copy beyond $k"

# 5: failure endings.
status_of() { cat "$work/$1/status" 2>/dev/null; }
for extra in "" NOSYMTRY; do
  name=water_cycles${extra:+_$extra}
  run "$name" water STO-3G OPT TOLG=0.00001 OPTCYCLE=2 $extra
  [ "$code" -eq 2 ] || say "$name: exit status $code"
  has "$name" "  Optimization has exceeded    2 steps - stop"
  has "$name" "  Reason for exit: Geometry Optimization Ran Out Of Cycles"
  [ "$(sed -n 3p "$(arc "$name")" | cut -c29-32)" = "  -1" ] || say "$name: archive flag not -1"
  name=water_scf${extra:+_$extra}
  run "$name" water STO-3G OPT MAXCYCLE=2 $extra
  [ "$code" -eq 22 ] || say "$name: exit status $code"
  has "$name" "  SCF did not converge - abort optimization"
  has "$name" "  Reason for exit: SCF failed to converge"
done
run water_numerical water STO-3G OPT=NUMERICAL
[ "$code" -eq 1 ] || say "water_numerical: exit status $code"
has water_numerical " NUMERICAL GRADIENTS NOT SUPPORTED ....STOP"
[ "$(status_of water_numerical)" = "0xA3000001" ] || say "water_numerical: status file $(status_of water_numerical)"
run water_mode water STO-3G TSOPT MODE=10
[ "$code" -eq 1 ] || say "water_mode: exit status $code"
has water_mode "  You want to follow mode  10 but there are only   9 variables"
run water_lst water STO-3G OPT LST
[ "$code" -eq 1 ] || say "water_lst: exit status $code"
has water_lst "Warning! LST not implemented"
[ -e "$(arc water_lst)" ] && say "water_lst: an archive was written"

# 6: step variants on water 3-21G.
run water_gdiis water 3-21G OPT TOLG=0.00001 NOSUFF GDIIS=ALL PRINTLEV=2
check_minimum water_gdiis water 3-21G
step1=$(awk '/^    Optimization Step:   1$/ { on = 1 } /^    Optimization Step:   2$/ { on = 0 } on' "$(out water_gdiis)")
echo "$step1" | grep -qx "  Switching on GDIIS" || say "water_gdiis: GDIIS not switched on in cycle 1"
awk '/^    Optimization Step:   2$/ { on = 1 } on' "$(out water_gdiis)" | grep -q "^  Minimizing using GDIIS\." ||
  say "water_gdiis: no GDIIS step after cycle 1"
for variant in STEP=LINE STEP=REDUCE MAXSTEP=0.1; do
  name=water_${variant%%=*}_${variant#*=}
  run "$name" water 3-21G OPT TOLG=0.00001 NOSUFF "$variant"
  check_minimum "$name" water 3-21G
done
exit $fail
