#!/usr/bin/env bash
# Packs a folder into a document, runs the job driver on it, then prints each
# molecule's Output, its JobLog code and the monitor table.  The document is
# DOC when given (replaced when it exists), else DIR's name with .orvane in a
# fresh temporary folder.  Exit status 0 when the document finished with
# every step completed.
# usage: run-document.sh DIR [DOC] (DIR/Molecules/<name>/Input, Commands)
set -euo pipefail
dir=${1:?usage: run-document.sh DIR [DOC]}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD:-$top/build}
orvdoc=$build/tools/orvdoc/orvdoc
monitor=$build/jobs/monitor/monitor_client
if [ $# -ge 2 ]; then
  doc=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
else
  doc="$(mktemp -d)/$(basename "$dir").orvane"
fi
"$orvdoc" pack "$dir" "$doc"
"$build/bin/jobwright" "*PATH*${doc// /*}"
molecules=$("$orvdoc" list "$doc" | sed -n 's#^Molecules/\([^/]*\)/$#\1#p')
failed=0
while IFS= read -r molecule; do
  [ -n "$molecule" ] || continue
  echo "=== Molecules/$molecule/Output"
  "$orvdoc" cat "$doc" "Molecules/$molecule/Output" 2>/dev/null || echo "(no Output)"
  code=$("$orvdoc" cat "$doc" "Molecules/$molecule/JobLog" 2>/dev/null | od -An -tx4 | tr -d ' ')
  echo "JobLog of $molecule: 0x${code:-none}"
  case $code in ??000000) ;; *) failed=1 ;; esac
done <<<"$molecules"
echo "=== monitor table"
"$monitor" list
echo "document: $doc"
# The document's finished record (pid 0) tells the outcome: state 0x40 when
# every step completed.  A full table keeps no record; the JobLog codes then
# tell.
state=$("$monitor" list | awk -F'\t' -v d="$doc" '$2 == "0" && $5 == d { s = $3 } END { print s }')
if [ -n "$state" ]; then
  [ "$state" = 0x40 ]
else
  [ "$failed" -eq 0 ]
fi
