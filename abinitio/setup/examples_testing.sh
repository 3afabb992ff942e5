# Sourced by the end-to-end scripts beside it with their own arguments,
# ORBITALIS ARCHINFO SOURCE_DIR: sets orb, archinfo, src, a work folder
# removed at exit and fail (the scripts' exit status), and the helpers
# below.  Each run NAME lives in a folder $work/NAME as job.*.
orb=$1
archinfo=$2
src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
say() {
  echo "$*"
  fail=1
}

# engine NAME: runs job of run NAME in its folder, with a status file of
# its own there; sets code.
engine() {
  (cd "$work/$1" && ORVANE_STATUS_FILE="$work/$1/status" "$orb" "*PATH*$work/$1/job" >/dev/null 2>&1)
  code=$?
}
out() { echo "$work/$1/job.txt"; }
arc() { echo "$work/$1/job.ovarchive"; }
has() { grep -qxF -- "$2" "$(out "$1")" || say "$1: no line \"$2\""; }
hasnt() { ! grep -qF -- "$2" "$(out "$1")" || say "$1: a line \"$2\""; }
# within GOT WANT TOL
within() { awk -v g="$1" -v w="$2" -v t="$3" 'BEGIN { d = g - w; if (d < 0) d = -d; exit !(g != "" && d <= t) }'; }
# freqs NAME: the archive's frequencies, one line.
freqs() { "$archinfo" "$(arc "$1")" FREQ | awk '$1 == "FREQ" { printf "%s ", $3 }'; }

# compare NAME "GOT" "WANT" TOL: the lists agree mode by mode.
compare() {
  local name=$1 tol=$4
  read -ra got <<<"$2"
  read -ra want <<<"$3"
  [ "${#got[@]}" -eq "${#want[@]}" ] || { say "$name: ${#got[@]} frequencies (${2}), want ${#want[@]}"; return; }
  local k
  for k in "${!want[@]}"; do
    within "${got[$k]}" "${want[$k]}" "$tol" || say "$name: mode $((k + 1)) ${got[$k]}, want ${want[$k]} within $tol"
  done
}
