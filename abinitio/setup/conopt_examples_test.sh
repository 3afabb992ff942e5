#!/usr/bin/env bash
# Constrained optimisations by Lagrange multipliers, run as a new user runs
# them: water (angle), formaldehyde (C-O distance) and H2O2 (dihedral), with
# the archives read back by archinfo and compared with psi4's constrained
# optima of abinitio/optimise/testdata/psi4_conopt_refs.txt (bonds within
# 1e-4 Angstrom, angles within 0.01 degrees, energies within 1e-6 hartree,
# the constrained coordinate on its target), the water multiplier against
# dE/dtheta of psi4's relaxed scan, the listings, the numerical gradient
# and the failure endings.
# usage: conopt_examples_test.sh ORBITALIS ARCHINFO SOURCE_DIR
set -u
. "$(dirname "${BASH_SOURCE[0]}")/examples_testing.sh" "$@"
refs=$src/abinitio/optimise/testdata/psi4_conopt_refs.txt

propane() {
  printf 'RHF STO-3G\nPropane (Cs)\n0 1\n'
  printf 'C 0.0 0.0 0.0\nC 1.53 0.0 0.0\nC 2.04 1.44 0.0\nH -0.36 -1.03 0.0\nH -0.36 0.51 0.89\n'
  printf 'H -0.36 0.51 -0.89\nH 1.89 -0.51 0.89\nH 1.89 -0.51 -0.89\nH 3.14 1.44 0.0\nH 1.68 1.95 0.89\n'
  printf 'H 1.68 1.95 -0.89\nENDCART\n'
}

ethylene() {
  printf 'RHF STO-3G\nEthylene (D2h)\n0 1\n'
  printf 'C 0.665 0 0\nC -0.665 0 0\nH 1.23 0.92 0\nH 1.23 -0.92 0\nH -1.23 0.92 0\nH -1.23 -0.92 0\nENDCART\n'
}

h2o2() {
  printf 'RHF STO-3G\nHydrogen peroxide, HOOH held at 90 degrees\n0 1\n'
  printf 'H 0.9816271834 0 0.1908089954\nO 0 0 0\nO 0 0 1.4\nH 0 0.9816271834 1.2091910046\nENDCART\n'
}

# run NAME MOLECULE BASIS BLOCK KEYWORDS...: the example (or H2O2) with the
# basis and the keywords on its first line and the constraint line BLOCK,
# in a folder of its own; sets code.
run() {
  local name=$1 mol=$2 basis=$3 block=$4
  shift 4
  mkdir -p "$work/$name"
  {
    case $mol in
      h2o2 | propane | ethylene) "$mol" ;;
      *) cat "$src/examples/$mol.ovinput" ;;
    esac
    printf 'CONSTRAINT\n%s\nENDCON\n' "$block"
  } | sed "1s/STO-3G/$basis/; 1s/\$/ $*/" >"$work/$name/job.ovinput"
  engine "$name"
}
ref() { awk -v m="$1" '$1 == m' "$refs"; }
# field REFLINE KEY: the value after KEY in a reference line.
field() { echo "$1" | awk -v k="$2" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }'; }
# info NAME ARGS...: archinfo's lines for the run's archive.
info() {
  local name=$1
  shift
  "$archinfo" "$(arc "$name")" "$@" || say "$name: archinfo failed"
}
# value INFO KIND N: the measured value of the N-th line of KIND.
value() { echo "$1" | awk -v k="$2" -v n="$3" '$1 == k { if (++c == n) print $NF }'; }

deg=0.0000572957795  # 1e-6 rad in degrees

# check_optimum NAME CASE TOLD TOLA TOLC: energy, the relaxed coordinates
# and the constrained one against psi4.
check_optimum() {
  local name=$1 case=$2 told=$3 tola=$4 tolc=$5
  [ "$code" -eq 0 ] || say "$name: exit status $code"
  has "$name" "  Reason for exit: Successful completion"
  local r got
  r=$(ref "$case")
  local e_ref
  e_ref=$(echo "$r" | awk '{ print $3 }')
  case $case in
    water)
      local i
      i=$(info "$name" DIST 1 2 DIST 1 3 ANGLE 2 1 3)
      within "$(value "$i" DIST 1)" "$(field "$r" R12)" "$told" || say "$name: O-H $(value "$i" DIST 1)"
      within "$(value "$i" DIST 2)" "$(field "$r" R13)" "$told" || say "$name: O-H $(value "$i" DIST 2)"
      within "$(value "$i" ANGLE 1)" 109.5 "$tolc" || say "$name: constrained angle $(value "$i" ANGLE 1)"
      ;;
    formaldehyde)
      i=$(info "$name" DIST 1 2 DIST 1 3 DIST 1 4 ANGLE 3 1 4)
      within "$(value "$i" DIST 1)" 1.25 "$tolc" || say "$name: constrained C-O $(value "$i" DIST 1)"
      within "$(value "$i" DIST 2)" "$(field "$r" R13)" "$told" || say "$name: C-H $(value "$i" DIST 2)"
      within "$(value "$i" DIST 3)" "$(field "$r" R14)" "$told" || say "$name: C-H $(value "$i" DIST 3)"
      within "$(value "$i" ANGLE 1)" "$(field "$r" A314)" "$tola" || say "$name: HCH $(value "$i" ANGLE 1)"
      ;;
    h2o2)
      i=$(info "$name" DIST 2 3 DIST 1 2 DIST 3 4 ANGLE 1 2 3 ANGLE 2 3 4 DIHED 1 2 3 4)
      within "$(value "$i" DIST 1)" "$(field "$r" R23)" "$told" || say "$name: O-O $(value "$i" DIST 1)"
      within "$(value "$i" DIST 2)" "$(field "$r" R12)" "$told" || say "$name: O-H $(value "$i" DIST 2)"
      within "$(value "$i" DIST 3)" "$(field "$r" R34)" "$told" || say "$name: O-H $(value "$i" DIST 3)"
      within "$(value "$i" ANGLE 1)" "$(field "$r" A123)" "$tola" || say "$name: OOH $(value "$i" ANGLE 1)"
      within "$(value "$i" ANGLE 2)" "$(field "$r" A234)" "$tola" || say "$name: OOH $(value "$i" ANGLE 2)"
      # psi4 measures the torsion with the opposite sign.
      got=$(value "$i" DIHED 1)
      within "${got#-}" 90 "$tolc" || say "$name: constrained dihedral $got"
      ;;
  esac
  got=$(value "$i" ENERGY 1)
  within "$got" "$e_ref" 1e-6 || say "$name: energy $got, psi4 $e_ref"
}

# 1, 2: the three optima at print level 2, and water at print level 1.
lagrange="  Using Lagrange multiplier algorithm"
run water water STO-3G "2 1 3 0 109.5" OPT CONSTRAIN TOLG=0.000001 OPTCYCLE=60 PRINTLEV=2
check_optimum water water 1e-4 0.01 $deg
has water "$lagrange"
run formaldehyde formaldehyde 3-21G "1 2 0 0 1.25" OPT CONSTRAIN TOLG=0.000001 OPTCYCLE=60 PRINTLEV=2
check_optimum formaldehyde formaldehyde 1e-4 0.01 1e-6
has formaldehyde "$lagrange"
grep -q "1\.250000 Angstroms" "$(out formaldehyde)" || say "formaldehyde: final report without 1.250000 Angstroms"
run h2o2 h2o2 STO-3G "1 2 3 4 90.0" OPT CONSTRAIN TOLG=0.000001 OPTCYCLE=60 PRINTLEV=2
check_optimum h2o2 h2o2 1e-4 0.01 $deg
has h2o2 "$lagrange"

# The last multiplier table of water: dE/dtheta of psi4's relaxed scan.
lambda=$(field "$(ref lambda)" 4)
last=$(awk '/^    Lagrange multipliers and Gradients$/ { getline; getline; getline; getline; row = $0 } END { print row }' \
       "$(out water)")
within "$(echo "$last" | awk '{ print $2 }')" "$lambda" 1e-5 || say "water: last multiplier row \"$last\", psi4 $lambda"
within "$(echo "$last" | awk '{ print $3 }')" 0 1e-6 || say "water: last deviation \"$last\""
steps=$(grep -c "^    Optimization Step:" "$(out water)")
run water_print1 water STO-3G "2 1 3 0 109.5" OPT CONSTRAIN TOLG=0.000001 OPTCYCLE=60
check_optimum water_print1 water 1e-4 0.01 $deg
rows=$(grep -c "^Cycle no: " "$(out water_print1)")
[ "$rows" -ge 2 ] && [ "$rows" = "$steps" ] || say "water_print1: $rows cycle rows for $steps steps"
grep -q "$lagrange" "$(out water_print1)" && say "water_print1: step listing at print level 1"

# 3: CONSTRAIN=LAGRANGE is the same method.
run water_lagrange water STO-3G "2 1 3 0 109.5" OPT CONSTRAIN=LAGRANGE TOLG=0.000001 OPTCYCLE=60 PRINTLEV=2
check_optimum water_lagrange water 1e-4 0.01 $deg
has water_lagrange "$lagrange"
cmp -s <(info water DIST 1 2 ANGLE 2 1 3) <(info water_lagrange DIST 1 2 ANGLE 2 1 3) ||
  say "water_lagrange: archive differs from CONSTRAIN's"

# 4: numerical gradients.
run water_numerical water STO-3G "2 1 3 0 109.5" OPT=NUMERICAL CONSTRAIN TOLG=0.00001 OPTCYCLE=60 PRINTLEV=2
check_optimum water_numerical water 1e-4 0.01 0.000573
has water_numerical " Estimating gradient numerically"

# 5: failure endings.
run water_cycles water STO-3G "2 1 3 0 109.5" OPT CONSTRAIN OPTCYCLE=2
[ "$code" -eq 2 ] || say "water_cycles: exit status $code"
has water_cycles "  Optimization has exceeded    2 steps - stop"
has water_cycles "** Final Values for requested Constraints **"
run water_scf water STO-3G "2 1 3 0 109.5" OPT CONSTRAIN MAXCYCLE=2
[ "$code" -eq 22 ] || say "water_scf: exit status $code"
has water_scf "  SCF did not converge - abort optimization"
has water_scf "  Reason for exit: SCF failed to converge"
run water_mode water STO-3G "2 1 3 0 109.5" TSOPT CONSTRAIN MODE=9
[ "$code" -eq 1 ] || say "water_mode: exit status $code"
has water_mode "  You want to follow mode  10 but there are only   9 variables"
# The guessed Hessian of propane loses its symmetric modes: the job ends
# with code 1 and says why at print level 1 too; without symmetry it runs
# (and here reaches the cycle limit).
run propane propane STO-3G "1 2 3 0 112.0" OPT CONSTRAIN OPTCYCLE=2
[ "$code" -eq 1 ] || say "propane: exit status $code"
has propane "  Initial Hessian too contaminated to preserve molecular"
has propane "  Reason for exit: No error text returned (see output file for details)"
# The same with numerical gradients, after the first of them: ethylene's
# diagonal guess; NOSYMTRY runs it.
run ethylene ethylene 3-21G "1 2 0 0 1.33" OPT=NUMERICAL CONSTRAIN=LAGRANGE OPTCYCLE=1
[ "$code" -eq 1 ] || say "ethylene: exit status $code"
has ethylene "  Initial Hessian too contaminated to preserve molecular"
has ethylene "  Reason for exit: No error text returned (see output file for details)"
run ethylene_nosym ethylene 3-21G "1 2 0 0 1.33" OPT=NUMERICAL CONSTRAIN=LAGRANGE OPTCYCLE=1 NOSYMTRY
[ "$code" -eq 2 ] || say "ethylene_nosym: exit status $code"
has ethylene_nosym "  Optimization has exceeded    1 steps - stop"
run propane_nosym propane STO-3G "1 2 3 0 112.0" OPT CONSTRAIN OPTCYCLE=2 NOSYMTRY
[ "$code" -eq 2 ] || say "propane_nosym: exit status $code"
has propane_nosym "  Optimization has exceeded    2 steps - stop"
exit $fail
