#!/usr/bin/env bash
# Frequency runs as a new user runs them, the archives' Hessians read back
# by archinfo FREQ and compared with psi4's analytic-Hessian frequencies of
# abinitio/optimise/testdata/psi4_freq_refs.txt (psi4_freq_refs.py), the
# backward differences with psi4's own gradients differenced the same way
# (psi4_freq_fd.py), the transition state with psi4_opt_refs.txt.
# usage: freq_examples_test.sh ORBITALIS ARCHINFO SOURCE_DIR
set -u
. "$(dirname "${BASH_SOURCE[0]}")/examples_testing.sh" "$@"
data=$src/abinitio/optimise/testdata
refs=$data/psi4_freq_refs.txt

# run NAME INPUT KEYWORDS...: INPUT with the keywords added to its first
# line, in a folder of its own (a .ovprevarc put there first is kept); sets
# code.
run() {
  local name=$1 input=$2
  shift 2
  mkdir -p "$work/$name"
  sed "1s/\$/ $*/" "$input" >"$work/$name/job.ovinput"
  (cd "$work/$name" && "$orb" "*PATH*$work/$name/job" >/dev/null 2>&1)
  code=$?
}
table() { awk -v c="$1" '$1 == c { for (i = 4; i <= NF; ++i) printf "%s ", $i }' "$refs"; }

# Plain FREQ on the five minima, with and without symmetry.
for c in water_sto3g water_321g formaldehyde_sto3g formaldehyde_321g ammonia_sto3g; do
  run "$c" "$data/freq_$c.ovinput"
  [ "$code" -eq 0 ] || say "$c: exit status $code"
  has "$c" " Estimating Force Constant Matrix by central-differences"
  has "$c" " Hessian Estimation Complete"
  natoms=$(wc -l <"$data/freq_$c.xyz")
  order=$(awk '/^HESSIAN/ { getline; print $1 + 0; exit }' "$(arc "$c")")
  [ "$order" = "$((3 * natoms))" ] || say "$c: HESSIAN of order $order"
  sym=$(freqs "$c")
  compare "$c" "$sym" "$(table "$c")" 0.5
  run "$c.nosym" "$data/freq_$c.ovinput" NOSYMTRY
  [ "$code" -eq 0 ] || say "$c NOSYMTRY: exit status $code"
  # Water 3-21G: the runs with and without symmetry are 0.27 and 0.29
  # cm^-1 apart in the stretches (3812.30 and 3812.03, 3945.99 and
  # 3945.71; psi4 3812.38 and 3945.83).  The screens of the s/sp
  # two-electron derivative terms depend on the orientation and drop up to
  # 5e-7 Eh/bohr of some displaced gradients in one frame or the other;
  # without them both runs agree within 0.01 and match psi4's gradients
  # differenced alike (ovfreq_hf_test).
  tol=0.1
  [ "$c" = water_321g ] && tol=0.35
  compare "$c NOSYMTRY" "$(freqs "$c.nosym")" "$sym" "$tol"
done

# The step report at print level 2 and the mirror shortcut: O x and y, and
# the hydrogens' out-of-plane axis.
water=$data/freq_water_sto3g.ovinput
run print2 "$water" PRINTLEV=2
has print2 " Finite-Difference step size is 0.005000 a.u."
has print2 " This system has   2 unique atoms"
n=$(grep -cxF " Skipping step back as equivalent to step up" "$(out print2)")
[ "$n" -eq 3 ] || say "print2: $n mirror shortcuts, want 3"

# Backward differences: the default step halved, an FD= step kept.
fd=$(awk -F: '$1 ~ /^# +symmetry +$/ { print $2; exit }' "$data/psi4_freq_fd.py")
run fd "$water" FREQ=FD PRINTLEV=2
[ "$code" -eq 0 ] || say "fd: exit status $code"
has fd " Estimating Force Constant Matrix by backward-differences"
has fd " Finite-Difference step size is 0.002500 a.u."
compare fd "$(freqs fd)" "$fd" 0.1
run fd4 "$water" FREQ=FD FD=0.004 PRINTLEV=2
has fd4 " Finite-Difference step size is 0.004000 a.u."

# Optimisation then frequencies: water 3-21G from the example's geometry.
sed "1s/STO-3G/3-21G/" "$src/examples/water.ovinput" >"$work/water321.ovinput"
run optfreq "$work/water321.ovinput" OPT FREQ TOLG=0.00001 NOSUFF
[ "$code" -eq 0 ] || say "optfreq: exit status $code"
compare optfreq "$(freqs optfreq)" "$(table water_321g)" 0.5

# The HCN-HNC transition state: frequencies at a rough start, then TSOPT
# from that Hessian; one imaginary mode at the saddle.
for b in STO-3G 3-21G; do
  printf 'RHF %s\nHCN HNC\n0 1\nC 0 0 0\nN 1.20 0 0\nH 0.40 1.15 0\nENDCART\n' "$b" >"$work/ts_$b.ovinput"
  run "tsa_$b" "$work/ts_$b.ovinput" FREQ
  [ "$code" -eq 0 ] || say "tsa_$b: exit status $code"
  neg=$(freqs "tsa_$b" | tr ' ' '\n' | grep -c '^-')
  [ "$neg" -eq 1 ] || say "tsa_$b: $neg imaginary frequencies"
  mkdir -p "$work/tsb_$b"
  cp "$(arc "tsa_$b")" "$work/tsb_$b/job.ovprevarc"
  run "tsb_$b" "$work/ts_$b.ovinput" TSOPT FREQ TOLG=0.00001 NOSUFF
  [ "$code" -eq 0 ] || say "tsb_$b: exit status $code"
  case $b in
    STO-3G) c=hcnts_sto3g; ref=$(awk '$1 == "hcn-ts" && $2 == "STO-3G" { print $3, $5, $7, $9, $11 }' "$data/psi4_opt_refs.txt") ;;
    # The 3-21G saddle as psi4 finds it (CN, CH, NH, angle HCN).
    3-21G) c=hcnts_321g; ref="-92.2460426785 1.182683 1.213506 1.407449 71.9281" ;;
  esac
  info=$("$archinfo" "$(arc "tsb_$b")" DIST 1 2 DIST 1 3 DIST 2 3 ANGLE 3 1 2 FREQ)
  read -r e rcn rch rnh ang <<<"$ref"
  got=$(echo "$info" | awk '$1 == "ENERGY" { print $2 }')
  within "$got" "$e" 1e-6 || say "tsb_$b: energy $got, psi4 $e"
  got=($(echo "$info" | awk '$1 == "DIST" { print $4 } $1 == "ANGLE" { print $5 }'))
  within "${got[0]}" "$rcn" 1e-4 || say "tsb_$b: CN ${got[0]}, psi4 $rcn"
  within "${got[1]}" "$rch" 1e-4 || say "tsb_$b: CH ${got[1]}, psi4 $rch"
  within "${got[2]}" "$rnh" 1e-4 || say "tsb_$b: NH ${got[2]}, psi4 $rnh"
  within "${got[3]}" "$ang" 0.01 || say "tsb_$b: angle ${got[3]}, psi4 $ang"
  tsf=$(echo "$info" | awk '$1 == "FREQ" { printf "%s ", $3 }')
  neg=$(echo "$tsf" | tr ' ' '\n' | grep -c '^-')
  [ "$neg" -eq 1 ] || say "tsb_$b: $neg imaginary frequencies"
  compare "tsb_$b" "$tsf" "$(table "$c")" 1.0
done

# RESTART without a previous archive, and from an energy run's archive.
run norestart "$water" RESTART
[ "$code" -eq 1 ] || say "norestart: exit status $code"
has norestart "  Trying to read from nonexistent archive (for restart)"
sed "1s/ FREQ//" "$water" >"$work/energy.ovinput"
run energy "$work/energy.ovinput"
mkdir -p "$work/fromenergy"
cp "$(arc energy)" "$work/fromenergy/job.ovprevarc"
run fromenergy "$water" RESTART
[ "$code" -eq 1 ] || say "fromenergy: exit status $code"
has fromenergy "  Previous archive is not a frequency checkpoint"

# RESTART from a checkpoint of water STO-3G after its first unique atom
# (abinitio/setup/testdata/freq_water_sto3g.ovprevarc: this input's run,
# stopped with SIGSTOP when its archive had become a checkpoint, the archive
# then copied).  As it stands it continues to the table's frequencies; each
# change below is refused with code 1 and its message.
checkpoint=$src/abinitio/setup/testdata/freq_water_sto3g.ovprevarc
# restart_from NAME FILE INPUT [KEYWORDS...]: INPUT with RESTART and the
# keywords, FILE as its .ovprevarc.
restart_from() {
  local name=$1 file=$2 input=$3
  shift 3
  mkdir -p "$work/$name"
  cp "$file" "$work/$name/job.ovprevarc"
  run "$name" "$input" RESTART "$@"
}
restart_from resumed "$checkpoint" "$water"
[ "$code" -eq 0 ] || say "resumed: exit status $code"
grep -qE "^ +Restarting frequency at atom +2 +of +3 *$" "$(out resumed)" || say "resumed: no restart line for atom 2"
compare resumed "$(freqs resumed)" "$(table water_sto3g)" 0.5
# refused NAME FILE INPUT KEYWORDS LINE...: the restart ends with code 1
# and the lines.
refused() {
  local name=$1 file=$2 input=$3 keys=$4
  shift 4
  restart_from "$name" "$file" "$input" $keys
  [ "$code" -eq 1 ] || say "$name: exit status $code, want 1"
  local l
  for l in "$@"; do has "$name" "$l"; done
}
# Both hydrogens 0.001 Angstrom further out.  With the archive guess (the
# default) the job takes the archive's geometry, so these runs start from
# the Hueckel guess and keep their own.
awk 'NR == 5 || NR == 6 { $3 = sprintf("%.8f", $3 + ($3 > 0 ? 0.001 : -0.001)) } { print }' "$water" \
  >"$work/moved.ovinput"
refused moved "$checkpoint" "$work/moved.ovinput" GUESS=HUCKEL "    Archive entry incompatible with current system"
refused atoms "$checkpoint" "$data/freq_formaldehyde_sto3g.ovinput" GUESS=HUCKEL "    Call from RSTFREQ" \
  "    Hessian on archive file has   9 parameters" "    Current system has  12 parameters" \
  "    Archive entry incompatible with current system"
# Cut inside the rows: the label, the dimension and ten of the 27 lines.
awk '/^HESSIAN / { stop = NR + 11 } { print } stop && NR == stop { exit }' "$checkpoint" >"$work/truncated.ovprevarc"
refused truncated "$work/truncated.ovprevarc" "$water" "" "  No Hessian information found on archive"
sed 's/^HESSIAN /HESSIANX/' "$checkpoint" >"$work/hessianx.ovprevarc"
refused hessianx "$work/hessianx.ovprevarc" "$water" "" "  No Hessian information found on archive"
# Damaged HESSIAN sections, each the checkpoint with one record changed
# (testdata/freq_water_sto3g_<case>.ovprevarc): row 2's last record after
# row 3's first, a copy of row 2's second record put before it, that record
# without its last value, its second value 1.0000000000D+309, that value
# 1e309 (no point, so ten decimals: 1e299).  Each was read and ended
# "Successful completion" with wrong frequencies (2152.59 4133.80 4362.91,
# 2134.46 4059.79 4132.85, 2169.64 4137.43 4352.12, none, none: archinfo
# FREQ then ends "Matrix diagonalization failure"); now refused before any
# displacement, the line named.
for c in "line_swapped 63" "extra_line 63" "short_row 62" "overflow 62" "1e309 62"; do
  read -r name line <<<"$c"
  refused "$name" "$src/abinitio/setup/testdata/freq_water_sto3g_$name.ovprevarc" "$water" "" \
    "  ***ERROR*** Cannot read previous archive at line $line"
  hasnt "$name" " Hessian Estimation Complete"
done

exit $fail
