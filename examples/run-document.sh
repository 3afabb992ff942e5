#!/usr/bin/env bash
# Packs a folder into a document in a fresh temporary folder, runs the job
# driver on it, then prints each molecule's Output, its JobLog code and the
# monitor table.  Exit status 0 when the document finished with every step
# completed.  usage: run-document.sh DIR (DIR/Molecules/<name>/Input, Commands)
set -euo pipefail
dir=${1:?usage: run-document.sh DIR}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD:-$top/build}
orvdoc=$build/tools/orvdoc/orvdoc
monitor=$build/jobs/monitor/monitor_client
work=$(mktemp -d)
doc="$work/$(basename "$dir").orvane"
"$orvdoc" pack "$dir" "$doc"
"$build/bin/jobwright" "*PATH*${doc// /*}"
for molecule in $("$orvdoc" list "$doc" | sed -n 's#^Molecules/\([^/]*\)/$#\1#p'); do
  echo "=== Molecules/$molecule/Output"
  "$orvdoc" cat "$doc" "Molecules/$molecule/Output" 2>/dev/null || echo "(no Output)"
  code=$("$orvdoc" cat "$doc" "Molecules/$molecule/JobLog" 2>/dev/null | od -An -tx4 | tr -d ' ')
  echo "JobLog of $molecule: 0x${code:-none}"
done
echo "=== monitor table"
"$monitor" list
echo "document: $doc"
# The document's finished record: pid 0, state 0x40, empty label.
"$monitor" list | awk -F'\t' -v d="$doc" '$2 == "0" && $5 == d { s = $3 } END { exit s != "0x40" }'
