#!/usr/bin/env bash
# Runs the built engine on one input file in a fresh temporary folder, then
# prints its output text and exit status.  The engine is the one in
# $ORVANE_BUILD/bin (default build/bin).
set -euo pipefail
input=${1:?usage: run-example.sh FILE.ovinput}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD:-$top/build}
work=$(mktemp -d)
cp "$input" "$work/job.ovinput"
set +e
ORVANE_STATUS_FILE="$work/status" "$build/bin/orbitalis" "*PATH*$work/job"
code=$?
set -e
cat "$work/job.txt"
echo "exit status: $code (full status $(cat "$work/status" 2>/dev/null || echo none))"
echo "work folder: $work"
