#!/usr/bin/env bash
# Runs the built engine on one input file in a work folder, then prints its
# output text and exit status.  The work folder is WORK when given (made when
# missing; its job.* files are replaced), else a fresh temporary folder; the
# archive is left there as job.ovarchive.  The engine is the one in
# $ORVANE_BUILD/bin (default build/bin).
# usage: run-example.sh FILE.ovinput [WORK]
set -euo pipefail
input=${1:?usage: run-example.sh FILE.ovinput [WORK]}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD:-$top/build}
if [ $# -ge 2 ]; then
  mkdir -p "$2"
  work=$(cd "$2" && pwd)
else
  work=$(mktemp -d)
fi
cp "$input" "$work/job.ovinput"
rm -f "$work/status"
set +e
ORVANE_STATUS_FILE="$work/status" "$build/bin/orbitalis" "*PATH*${work// /*}/job"
code=$?
set -e
cat "$work/job.txt"
echo "exit status: $code (full status $(cat "$work/status" 2>/dev/null || echo none))"
echo "work folder: $work"
