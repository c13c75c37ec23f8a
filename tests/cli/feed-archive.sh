#!/usr/bin/env bash
# `kitewing feed --archive` keeps a feed tab's list between launches: two runs over an earlier and a
# later version of one feed print (and store) the merged list.
. "$(dirname "$0")/common.sh"
kitewing=$1
feeds=$2

titles() { python3 -c 'import json,sys; print("\n".join(e["guid"] or "-" for e in json.load(sys.stdin)["entries"]))'; }
expect() { # what, expected, actual
  [ "$2" = "$3" ] || fail "$(printf '%s:\n--- expected\n%s\n--- got\n%s' "$1" "$2" "$3")"
}

g=http://www.valleygazette.example.com/2026/12
frost="http://127.0.0.1:8765/articles/frost.htmlWeather: frost warning tonight"
first="$g/10/bridge
$g/09/cafe
$frost
ad-2026-12-08
video-2026-12-08-snow"
expect "first run" "$first" "$("$kitewing" feed "$feeds/news.xml" --data-dir "$work/data" --archive "Top Stories" 2>/dev/null | titles)"
[ -f "$work/data/Documents/feed_archives/Top_Stories" ] || fail "no archive file Top_Stories"

# The later version has a new story on top, an updated bridge story and neither the sponsored item
# nor the video: those stay, after the fresh ones.
second="$g/12/rink
$g/10/bridge
$g/09/cafe
$frost
ad-2026-12-08
video-2026-12-08-snow"
out=$("$kitewing" feed "$feeds/news-later.xml" --data-dir "$work/data" --archive "Top Stories" 2>"$work/err")
expect "second run" "$second" "$(titles <<<"$out")"
# Standard output stays the JSON; where it went is said on standard error.
expect "where the archive is, and what the app's launch will do with it" "Stored 6 entries in $work/data/Documents/feed_archives/Top_Stories
kitewing feed: no app version is recorded in $work/data, so the app's next launch there removes the stored feeds; store with --bundle to record the bundle's version" "$(cat "$work/err")"
python3 -c 'import json,sys; t=json.load(sys.stdin)["entries"][1]["title"]; sys.exit(0 if "(updated)" in t else 1)' <<<"$out" \
  || fail "the fresh copy of a known story did not replace the old one"

# A bundle's story limit caps the stored list.
mkdir -p "$work/bundle"
cat >"$work/bundle/global.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>configuration</key><dict><key>max_stories</key><string>3</string></dict></dict></plist>
PLIST
expect "story limit" "$(head -3 <<<"$second")" \
  "$("$kitewing" feed "$feeds/news-later.xml" --bundle "$work/bundle" --data-dir "$work/data" --archive "Top Stories" 2>/dev/null | titles)"

# A damaged archive is replaced by the fresh feed, and a feed that cannot be read leaves the archive alone.
printf 'bplist00 damaged' >"$work/data/Documents/feed_archives/Top_Stories"
expect "damaged archive" "$first" "$("$kitewing" feed "$feeds/news.xml" --data-dir "$work/data" --archive "Top Stories" 2>"$work/err" | titles)"
grep -q "^kitewing feed: the stored archive .*/Top_Stories cannot be read" "$work/err" || fail "damaged archive: not said: $(cat "$work/err")"
before=$(md5sum <"$work/data/Documents/feed_archives/Top_Stories")
"$kitewing" feed "$work/missing.xml" --data-dir "$work/data" --archive "Top Stories" >/dev/null 2>&1 && fail "a missing feed file did not fail"
expect "archive after a failed run" "$before" "$(md5sum <"$work/data/Documents/feed_archives/Top_Stories")"

# Stored with --bundle, the archive belongs to the bundle's version: the app's first launch in that
# data folder keeps it (with no version recorded it would remove it). Stored over feeds of another
# version, those go first, as the launch would remove them, and the tool says so.
demo=$(dirname "$feeds")
"$kitewing" feed "$feeds/news.xml" --bundle "$demo" --data-dir "$work/fresh" --archive News >/dev/null 2>"$work/err" \
  || fail "feed --bundle: $(cat "$work/err")"
grep -q "no app version" "$work/err" && fail "feed --bundle: still says no version is recorded"
printf 'shot first\n' >"$work/steps"
"$kitewing" snapshot "$demo" --offline --data-dir "$work/fresh" --steps "$work/steps" --out "$work/shots" >/dev/null 2>&1 \
  || fail "snapshot after feed --bundle: exit status $?"
[ -f "$work/fresh/Documents/feed_archives/News" ] || fail "the app's first launch removed the archive feed --bundle stored"
python3 - "$work/fresh/Preferences.plist" <<'PY' || fail "the bundle's version is not what the data folder records"
import plistlib, sys
assert plistlib.load(open(sys.argv[1], "rb"))["version_preference"] == "1.0"
PY
python3 - "$work/fresh/Preferences.plist" <<'PY'
import plistlib, sys
p = plistlib.load(open(sys.argv[1], "rb")); p["version_preference"] = "0.9"; plistlib.dump(p, open(sys.argv[1], "wb"))
PY
echo "old" >"$work/fresh/Documents/feed_archives/Voices"
"$kitewing" feed "$feeds/news.xml" --bundle "$demo" --data-dir "$work/fresh" --archive News >/dev/null 2>"$work/err"
grep -q "belonged to version 0.9, not to the bundle's version 1.0: removed" "$work/err" || fail "a version change: not said: $(cat "$work/err")"
[ -f "$work/fresh/Documents/feed_archives/Voices" ] && fail "a version change: the other version's feeds were kept"
[ -f "$work/fresh/Documents/feed_archives/News" ] || fail "a version change: the fresh archive was not stored"
exit $status
