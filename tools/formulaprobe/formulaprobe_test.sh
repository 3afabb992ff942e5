#!/usr/bin/env bash
# formulaprobe from outside: the committed fixture sheet prints exactly its
# expected cells, with LF and with CR LF line ends; a damaged sheet names
# its line and exits 1.
#   formulaprobe_test.sh FORMULAPROBE TESTDATA
set -u
probe=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

"$probe" "$data/sheet.txt" >"$work/out" 2>"$work/err" || fail "sheet.txt exits $?: $(cat "$work/err")"
cmp -s "$work/out" "$data/sheet.expected" || { fail "sheet.txt differs from sheet.expected"; diff "$data/sheet.expected" "$work/out" | head -20 >&2; }

sed 's/$/\r/' "$data/sheet.txt" >"$work/crlf.txt"
"$probe" "$work/crlf.txt" >"$work/out" 2>&1 || fail "the CR LF sheet exits $?"
cmp -s "$work/out" "$data/sheet.expected" || fail "the CR LF sheet differs from sheet.expected"

# A rule or a text is the rest of its line as it stands, unbalanced quotes
# and all; so is a comment.
printf '%s\n' '# a "comment' 'column v ="abc' 'column w =@prop(T)' 'molecule M1' '  text T 1 1 say "hi' \
  'molecule M2' '  entry v =1' 'summary s ="x' >"$work/quotes.txt"
printf 'Molecule Name\tv\tw\nM1\tBad formula\tsay "hi\nM2\t1.00000000\tPending\ns\tBad formula\tBad formula\n' \
  >"$work/quotes.expected"
"$probe" "$work/quotes.txt" >"$work/out" 2>"$work/err" || fail "the sheet of quotes exits $?: $(cat "$work/err")"
cmp -s "$work/out" "$work/quotes.expected" || { fail "the sheet of quotes prints:"; cat "$work/out" >&2; }

# Each damaged sheet: its text, then the message expected on stderr.
check_bad() {
  printf '%b' "$1" >"$work/bad.txt"
  "$probe" "$work/bad.txt" >"$work/out" 2>"$work/err"
  local rc=$?
  [ "$rc" -eq 1 ] || fail "\"$1\" exits $rc, not 1"
  [ "$(cat "$work/err")" = "$2" ] || fail "\"$1\" says \"$(cat "$work/err")\", not \"$2\""
  [ ! -s "$work/out" ] || fail "\"$1\" printed a sheet"
}
check_bad 'column v =1\nmolecule M1\nmolecule\n' 'formulaprobe: line 3: a molecule needs a name: "molecule NAME"'
check_bad 'column v =1\r\nmolecule\r\n' 'formulaprobe: line 2: a molecule needs a name: "molecule NAME"'
check_bad 'entry v =1\n' 'formulaprobe: line 1: "entry" before any molecule'
check_bad 'molecule M\n  energy 0 abc\n' 'formulaprobe: line 2: not a number: "abc"'
check_bad 'molecule M\n  energy 3 1\n' 'formulaprobe: line 2: an energy is numbered 0, 1 or 2'
check_bad 'variable Fit1 x\n' 'formulaprobe: line 1: no fit named "Fit1"'
check_bad '# fine\n\ncolumn "v =1\n' 'formulaprobe: line 3: a quoted word without its closing quote'
check_bad 'colum v =1\n' 'formulaprobe: line 1: unknown line "colum"'

"$probe" "$work/missing.txt" >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "a missing sheet does not exit 1"
grep -q "formulaprobe: cannot open $work/missing.txt" "$work/err" || fail "a missing sheet says: $(cat "$work/err")"

"$probe" "$work" >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "a directory does not exit 1"
grep -q "formulaprobe: cannot read $work" "$work/err" || fail "a directory says: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "a directory printed a sheet"

exit "$failed"
