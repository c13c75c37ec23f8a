#!/usr/bin/env bash
# `kitewing check BUNDLE` is what a bundle author runs before shipping: it exits 1 when something
# must be fixed, names the key path of each problem, says so in one line when all is well, and
# prints JSON a build script can read with --json.
. "$(dirname "$0")/common.sh"
kitewing=$1
fixtures=$2
demo=$3

# One finding line names a key path: "error: modules[0].fields.name: ..." or "error: global.plist: ...".
keypath='^error: [A-Za-z_][A-Za-z0-9_]*(\[[0-9]+\])?(\.[A-Za-z_][A-Za-z0-9_]*(\[[0-9]+\])?)*: '
parses() { python3 -c 'import json,sys; json.load(sys.stdin)' 2>/dev/null; }
errors() { python3 -c 'import json,sys; print(json.load(sys.stdin)["errors"])' 2>/dev/null; }

check() { # bundle, expected exit status, label
  out=$("$kitewing" check "$1" 2>/dev/null)
  code=$?
  [ "$code" -eq "$2" ] || fail "$3: exit status $code, expected $2
$out"
  json=$("$kitewing" check --json "$1" 2>/dev/null)
  parses <<<"$json" || fail "$3: --json output does not parse:
$json"
}

check "$demo" 0 "demo bundle"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "demo bundle: expected one line, got:
$out"
[ "$(errors <<<"$json")" = 0 ] || fail "demo bundle: --json counts errors"

check "$fixtures/warnings-only" 0 "warnings-only"
grep -q '^warning: ' <<<"$out" || fail "warnings-only: no warning printed:
$out"

broken=0
for bundle in "$fixtures"/*/; do
  name=$(basename "$bundle")
  [ "$name" = warnings-only ] && continue
  broken=$((broken + 1))
  check "$bundle" 1 "$name"
  grep -Eq "$keypath" <<<"$out" || fail "$name: no error line names a key path:
$out"
  [ "$(errors <<<"$json")" -gt 0 ] 2>/dev/null || fail "$name: --json counts no errors:
$json"
done
[ "$broken" -gt 0 ] || fail "no broken fixtures found under $fixtures"

# A bundle folder that is not there is a failure too, not an empty app.
check "$fixtures/no-such-bundle" 1 "missing folder"

# A bundle reaches no file outside its folder: a global.plist linked elsewhere is an error, and
# what the other file holds is never shown. A FIFO in its place is an error at once, not a wait.
mkdir -p "$work/linked" "$work/elsewhere"
cp "$fixtures/icon-missing/Info.plist" "$work/linked/"
printf '<plist><dict><key>tessaly_host</key><integer>7</integer><key>configuration</key><dict><key>header_bg_red</key><string>OUTSIDE-SECRET</string></dict></dict></plist>' >"$work/elsewhere/secret.plist"
ln -s ../elsewhere/secret.plist "$work/linked/global.plist"
check "$work/linked" 1 "global.plist linked outside"
grep -q '^error: global.plist: .*outside the bundle' <<<"$out" || fail "linked outside: no error names global.plist:
$out"
grep -q OUTSIDE-SECRET <<<"$out$json" && fail "linked outside: the outside file's values are shown:
$out"
rm "$work/linked/global.plist"
mkfifo "$work/linked/global.plist"
out=$(timeout 5 "$kitewing" check "$work/linked" 2>/dev/null)
code=$?
[ "$code" -eq 1 ] && grep -q 'not a regular file' <<<"$out" || fail "FIFO as global.plist: exit status $code:
$out"

exit $status
