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
expect "where the archive is" "Stored 6 entries in $work/data/Documents/feed_archives/Top_Stories" "$(cat "$work/err")"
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
exit $status
