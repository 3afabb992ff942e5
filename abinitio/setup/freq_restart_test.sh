#!/usr/bin/env bash
# A frequency run stopped after one of its checkpoints and continued with
# RESTART, as a user whose job was killed continues it: formaldehyde 6-31G*
# without symmetry, four atoms and so four checkpoint positions.  The
# restarted run must give an uninterrupted run's frequencies and keep the
# checkpoint's rows; a SIGTERM ends the run with code 14 after a checkpoint.
# The engine is stopped when the outcome is seen (the archive has become a
# checkpoint), whatever position it has reached by then.
# usage: freq_restart_test.sh ORBITALIS ARCHINFO SOURCE_DIR
set -u
. "$(dirname "${BASH_SOURCE[0]}")/examples_testing.sh" "$@"
# Generous: CI runs the suite in parallel on a loaded machine.
deadline=900

sed "1s/.*/RHF 6-31G* NOSYMTRY FREQ PRINTLEV=2/" "$src/abinitio/optimise/testdata/freq_formaldehyde_321g.ovinput" \
  >"$work/input"

# run NAME [KEYWORDS...]: the input with the keywords, in its own folder (a
# .ovprevarc put there first is kept), to the end; sets code.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  sed "1s/\$/ $*/" "$work/input" >"$work/$name/job.ovinput"
  (cd "$work/$name" && "$orb" "*PATH*$work/$name/job" >"$work/$name/stdout" 2>&1)
  code=$?
}

# position NAME: the completed position of a checkpoint archive, empty when
# the archive is missing or is not a checkpoint.
position() {
  awk 'NR == 2 && $0 !~ /^  NUMERICAL FREQUENCY:  CHECKPOINT *$/ { exit }
       NR == 3 { print substr($0, 29, 4) + 0; exit }' "$(arc "$1")" 2>/dev/null
}

# interrupt NAME SIGNAL: starts the run in the background and sends SIGNAL
# once its archive is a checkpoint; with STOP the engine is then killed.
# Sets code (the engine's exit status) and seen (the position when the
# signal went; empty when the run ended first).
interrupt() {
  local name=$1 sig=$2
  mkdir -p "$work/$name"
  cp "$work/input" "$work/$name/job.ovinput"
  (cd "$work/$name" && exec "$orb" "*PATH*$work/$name/job" >"$work/$name/stdout" 2>&1) &
  local pid=$! start=$SECONDS
  seen=
  while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - start)) -lt "$deadline" ]; do
    seen=$(position "$name")
    if [ -n "$seen" ]; then
      kill -s "$sig" "$pid"
      [ "$sig" = STOP ] && kill -s KILL "$pid"
      break
    fi
    sleep 0.05
  done
  [ -n "$seen" ] || kill -s KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  code=$?
}

# An uninterrupted run for the frequencies, beside the interrupted ones (it
# shares nothing with them, and the suite's longest test gets shorter).
(
  run whole
  echo "$code" >"$work/whole.code"
) &
whole_pid=$!

# Killed after a checkpoint.  A run that gets through all four atoms between
# the look and the stop leaves position 4, which a restart also takes; one
# that ends before it is stopped is tried again.
for try in 1 2 3; do
  rm -rf "$work/killed"
  interrupt killed STOP
  k=$(position killed)
  [ -n "$k" ] && break
done
if [ -z "$k" ]; then
  say "killed: no checkpoint left after three tries (last exit status $code)"
  exit 1
fi
[ "$code" -eq 137 ] || say "killed: exit status $code, want 137 (SIGKILL)"
[ "$k" -ge 1 ] && [ "$k" -le 4 ] || say "killed: position $k"

# The checkpoint reads back whole: its titles, twelve rows of twelve values,
# the rows of the first k atoms filled and the others zero.
ck=$(arc killed)
[ "$(sed -n 1p "$ck" | sed 's/ *$//')" = "  INTERMEDIATE ARCHIVE FILE" ] || say "killed: first title $(sed -n 1p "$ck")"
awk -v k="$k" '
  /^HESSIAN / { at = NR; next }
  at && NR == at + 1 { dim = $1 + 0; next }
  at && NR > at + 1 && NR <= at + 1 + 36 {
    line = NR - at - 2; row = int(line / 3) + 1
    for (i = 1; i <= NF; ++i) { ++count; if ($i + 0 != 0) nonzero[row] = 1 }
  }
  END {
    if (!at) { print "killed: no HESSIAN section"; exit 1 }
    if (dim != 12 || count != 144) { print "killed: HESSIAN " dim ", " count " values"; exit 1 }
    for (r = 1; r <= 12; ++r)
      if ((r <= 3 * k) != (r in nonzero)) { print "killed: row " r " of position " k " is " ((r in nonzero) ? "filled" : "zero"); exit 1 }
  }' "$ck" || fail=1

# RESTART from it displaces only the later atoms.
mkdir -p "$work/restart"
cp "$ck" "$work/restart/job.ovprevarc"
run restart RESTART
[ "$code" -eq 0 ] || say "restart: exit status $code"
grep -qE "^ +Restarting frequency at atom +$((k + 1)) +of +4 *$" "$(out restart)" ||
  say "restart: no restart line for atom $((k + 1))"
got=$(awk '$1 == "Displacing" { printf "%s ", $4 }' "$(out restart)")
expect=$(for ((a = k + 1; a <= 4; ++a)); do printf "%s " $a; done)
[ "$got" = "$expect" ] || say "restart: displaced atoms '$got', want '$expect'"

wait "$whole_pid"
code=$(cat "$work/whole.code" 2>/dev/null)
[ "$code" = 0 ] || say "whole: exit status $code"
want=$(freqs whole)

# Its frequencies are the uninterrupted run's (the later SCFs start from
# other orbitals, so not to the last digit).
read -ra g <<<"$(freqs restart)"
read -ra w <<<"$want"
[ "${#g[@]}" -eq 6 ] && [ "${#w[@]}" -eq 6 ] || say "restart: ${#g[@]} and ${#w[@]} frequencies, want 6"
for i in "${!w[@]}"; do
  within "${g[$i]}" "${w[$i]}" 0.05 || say "restart: mode $((i + 1)) ${g[$i]}, uninterrupted ${w[$i]}"
done

# The first k atoms' rows came from the checkpoint: among their coordinates
# the final (symmetric) Hessian is the average of the checkpoint's H(i,j)
# and H(j,i), to the digits written (the final archive writes below 1e-8 as
# zero).
awk -v k="$k" '
  function load(file, full,    line, at, i, n, v) {
    at = 0; n = 0
    while ((getline line < file) > 0) {
      if (line ~ /^HESSIAN /) { at = 1; getline line < file; continue }
      if (!at) continue
      if (line ~ /^[A-Z]/) break
      gsub(/D/, "E", line)
      split(line, v, " ")
      for (i = 1; i in v; ++i) vals[file, ++n] = v[i] + 0
    }
    close(file)
  }
  BEGIN {
    ck = ARGV[1]; fin = ARGV[2]; m = 3 * k
    load(ck); load(fin)
    # checkpoint: full rows; final: lower triangle row by row
    n = 0
    for (i = 1; i <= 12; ++i)
      for (j = 1; j <= i; ++j) {
        ++n
        if (i > m || j > m) continue
        want = (vals[ck, 12 * (i - 1) + j] + vals[ck, 12 * (j - 1) + i]) / 2
        got = vals[fin, n]
        d = got - want; if (d < 0) d = -d
        a = want < 0 ? -want : want
        if (d > 1e-8 + 1e-9 * a) { printf "restart: H(%d,%d) %.10e, checkpoint %.10e\n", i, j, got, want; bad = 1 }
      }
    exit bad
  }' "$ck" "$(arc restart)" || fail=1

# SIGTERM in place of the stop: the run ends with code 14 after the
# checkpoint of the atom it was displacing.  A request that comes after the
# last atom's poll (the signal went at position 3 or 4) lets the run finish.
interrupt term TERM
if [ -z "$seen" ]; then
  say "term: the run ended (status $code) before it was signalled"
elif [ "$code" -eq 14 ]; then
  grep -qxF "  Termination request received" "$(out term)" || say "term: no termination line"
  grep -q "User Termination" "$(out term)" "$work/term/stdout" || say "term: no \"User Termination\""
  kt=$(position term)
  [ -n "$kt" ] && [ "$kt" -ge "$seen" ] && [ "$kt" -le 4 ] || say "term: checkpoint position '$kt' after a signal at $seen"
  n=$(grep -c "^ Displacing atom number:" "$(out term)")
  [ "$n" = "$kt" ] || say "term: $n atoms displaced, checkpoint at $kt"
elif [ "$code" -ne 0 ] || [ "$seen" -lt 3 ]; then
  say "term: exit status $code after a signal at position $seen"
fi

exit $fail
