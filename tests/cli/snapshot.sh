#!/usr/bin/env bash
# `kitewing snapshot` runs the demo app headless against the demo server: one picture per tab slot
# once each has loaded, the archive shown offline on a later run, steps played with their
# pictures, and every way a run is refused (an unusable bundle, a mistake in the steps, a tab the
# app does not have, a server that never answers).
. "$(dirname "$0")/common.sh"
kitewing=$1
source=$2 # the source tree: the demo bundle and its server
png="python3 $(dirname "$0")/png.py"
# The app asks the platform whether there is a network; here there always is (loopback).
export KITEWING_NETWORK=wifi

# The demo server on a free port, and the demo bundle pointed at it.
start_demo_server "$source"

# Every tab slot in tab-bar order, the More list last.
"$kitewing" snapshot "$work/demo" --out "$work/shots" --data-dir "$work/data" >"$work/out" 2>"$work/err"
code=$?
[ $code = 0 ] || fail "snapshot: exit status $code: $(cat "$work/err")"
expected="$work/shots/01-News.png
$work/shots/02-Voices.png
$work/shots/03-Chatter.png
$work/shots/04-Photos.png
$work/shots/05-More.png"
[ "$(cat "$work/out")" = "$expected" ] || fail "snapshot: printed
$(cat "$work/out")
expected
$expected"
grep -qx "Wrote 5 pictures to $work/shots" "$work/err" || fail "snapshot: does not say where the pictures are: $(cat "$work/err")"
for picture in $expected; do
  [ "$($png size "$picture" 2>&1)" = "320 480" ] || fail "$picture: not a 320 x 480 picture: $($png size "$picture" 2>&1)"
done
# The first row's thumbnail box (below the 20-point status bar and the 44-point navigation bar)
# shows the downloaded picture; the podcast's and the search results' rows have theirs too.
for tab in 01-News 02-Voices 03-Chatter; do
  $png colourful "$work/shots/$tab.png" 5 74 80 149 || fail "$tab: no thumbnail in the first row"
done

# Offline, a later run shows what the tabs stored, thumbnails included; a fresh data folder has
# nothing to show. No offline run asks the server for anything, though it is there and answers.
asked=$(wc -l <"$work/server.log")
nothing_asked() {
  [ "$(wc -l <"$work/server.log")" = "$asked" ] || fail "$1: the app still asked the server for
$(tail -n +$((asked + 1)) "$work/server.log")"
}
# The run without a network says so once, in an alert over the first tab; its OK button puts it away.
cat >"$work/offline-steps" <<'STEPS'
shot alert
tap 160 311
wait 500
shot news
STEPS
"$kitewing" snapshot "$work/demo" --out "$work/offline" --data-dir "$work/data" --offline --steps "$work/offline-steps" >/dev/null 2>"$work/err" \
  || fail "offline snapshot: exit status $?: $(cat "$work/err")"
$png near "$work/offline/alert.png" 255 255 255 8 40 140 280 150 || fail "offline: no alert says there is no network"
$png colourful "$work/offline/alert.png" 5 74 80 149 && fail "offline: the alert does not cover the list"
$png colourful "$work/offline/news.png" 5 74 80 149 || fail "offline: the stored News list lost its thumbnails"
"$kitewing" snapshot "$work/demo" --out "$work/empty" --data-dir "$work/fresh" --offline >/dev/null 2>"$work/err" \
  || fail "offline snapshot, fresh data: exit status $?: $(cat "$work/err")"
$png colourful "$work/empty/01-News.png" 5 74 80 149 && fail "offline with no archive: the News list shows a thumbnail"
nothing_asked "offline"
# Stories stored without their pictures (`feed` stores none) show, and ask for none of them.
"$kitewing" feed "http://127.0.0.1:$port/news.xml" --bundle "$work/demo" --data-dir "$work/fresh" --archive News \
  >/dev/null 2>"$work/err" || fail "feed into the archive: exit status $?: $(cat "$work/err")"
asked=$(wc -l <"$work/server.log")
"$kitewing" snapshot "$work/demo" --out "$work/unpictured" --data-dir "$work/fresh" --offline >/dev/null 2>"$work/err" \
  || fail "offline snapshot, stories without pictures: exit status $?: $(cat "$work/err")"
$png colourful "$work/unpictured/01-News.png" 5 74 80 149 && fail "offline, stories without pictures: a thumbnail came from somewhere"
nothing_asked "offline, stories without pictures"

# Steps: pictures where the steps ask, at the scale asked, turned with the device.
cat >"$work/steps" <<'STEPS'
# the podcast tab, then the search tab on its side
tab 2
wait 300
shot voices

tab 3
rotate left
wait 300
shot chatter-landscape.png
STEPS
"$kitewing" snapshot "$work/demo" --out "$work/played" --data-dir "$work/data" --steps "$work/steps" --scale 2 >"$work/out" 2>"$work/err" \
  || fail "steps: exit status $?: $(cat "$work/err")"
[ "$(cat "$work/out")" = "$work/played/voices.png
$work/played/chatter-landscape.png" ] || fail "steps: printed $(cat "$work/out")"
[ "$($png size "$work/played/voices.png")" = "640 960" ] || fail "steps: voices.png is not at scale 2"
[ "$($png size "$work/played/chatter-landscape.png")" = "960 640" ] || fail "steps: the turned picture is not landscape"
[ -e "$work/played/01-News.png" ] && fail "steps: the per-tab pictures were written too"

# Keys as a person presses them: Down rings the list's first story (the ring runs down the row's
# left edge), Return opens the story, Escape comes back to the list as it was.
cat >"$work/key-steps" <<'STEPS'
shot plain
key Down
shot ringed
key Return
wait 800
shot story
key Escape
wait 800
shot back
STEPS
"$kitewing" snapshot "$work/demo" --out "$work/keys" --data-dir "$work/data" --steps "$work/key-steps" --scale 2 >/dev/null 2>"$work/err" \
  || fail "key steps: exit status $?: $(cat "$work/err")"
$png near "$work/keys/plain.png" 53 132 228 30 0 140 10 860 && fail "key steps: a focus ring before any key"
$png near "$work/keys/ringed.png" 53 132 228 30 0 140 10 860 || fail "key steps: Down drew no focus ring on the list"
different() { python3 -c 'import sys; sys.exit(0 if max(map(float, sys.argv[1].split())) > 3 else 1)' "$($png diff "$1" "$2")"; }
different "$work/keys/plain.png" "$work/keys/story.png" || fail "key steps: Return opened no story"
different "$work/keys/plain.png" "$work/keys/back.png" && fail "key steps: Escape did not come back to the list"

# refused EXIT PATTERN ARGUMENT...: the run fails with that status, its last line on standard
# error matching the pattern, and writes no picture.
refused() {
  local expected=$1 pattern=$2
  shift 2
  rm -rf "$work/none"
  "$kitewing" "$@" >"$work/out" 2>"$work/err"
  local code=$?
  [ "$code" = "$expected" ] || fail "kitewing $*: exit status $code, expected $expected: $(cat "$work/err")"
  grep -Eq -- "$pattern" "$work/err" || fail "kitewing $*: no line matching $pattern on stderr:
$(cat "$work/err")"
  [ -n "$(ls "$work/none" 2>/dev/null)" ] && fail "kitewing $*: wrote pictures although refused"
}

mkdir -p "$work/broken"
cp "$work/demo/Info.plist" "$work/broken/"
printf 'not a property list <' >"$work/broken/global.plist"
refused 1 "^kitewing snapshot: no bundle folder at $work/missing"        snapshot "$work/missing" --out "$work/none"
refused 1 "^kitewing snapshot: $work/broken/global.plist cannot be used" snapshot "$work/broken" --out "$work/none"
refused 64 "kitewing help snapshot"                         snapshot "$work/demo"
refused 64 "kitewing help snapshot"                         snapshot "$work/demo" --out "$work/none" --scale 3

# A mistake in the steps names its line; nothing runs (no picture of the first, good, line).
bad() { # line-2 expected-message-pattern
  printf 'shot first\n%s\n' "$1" >"$work/bad-steps"
  refused 64 "^kitewing snapshot: $work/bad-steps: line 2: .*$2" \
    snapshot "$work/demo" --out "$work/none" --data-dir "$work/data" --steps "$work/bad-steps"
}
bad "jump 10 10"             "unknown step 'jump'"
bad "tap 10"                 "tap needs X Y"
bad "tap 10 20 30"           "tap takes only X Y"
bad "tap ten 20"             "X 'ten' is not a number"
bad "tap 10 900"             "Y 900 is off the screen"
bad "drag 0 0 100 100 0"     "0 ms is out of range"
bad "drag 0 0 100 100"       "drag needs X1 Y1 X2 Y2 MS"
bad "wait 1.5"               "not a whole number of milliseconds"
bad "wait -1"                "out of range"
bad "rotate upside"          "'upside' is not left, right or portrait"
bad "tab 0"                  "'0' is not a tab number"
bad "type"                   "type needs the text"
bad "key"                    "key needs NAME"
bad "key hyper+x"            "'hyper\\+x' is not a key"
bad "shot ../escape"         "cannot name a picture"
bad "shot first"             "first.png is already written by line 1"
printf 'tab 1\n# fine so far\n\ntab 5\n' >"$work/bad-steps"
# A tab number the app does not show is found against the running app, still before anything runs.
cp -r "$work/demo" "$work/small"
python3 - "$work/small/global.plist" <<'PY'
import re, sys
path = sys.argv[1]
text = open(path).read()
# Keep the first two modules only.
head, modules = text.split("<key>modules</key>", 1)
items = re.findall(r"\t\t<dict>\n\t\t\t<key>fields</key>.*?\n\t\t</dict>\n", modules, re.S)
open(path, "w").write(head + "<key>modules</key>\n\t<array>\n" + "".join(items[:2]) + "\t</array>\n</dict>\n</plist>\n")
PY
# Its tabs: News, Voices and the demo's Favorites.
refused 64 "^kitewing snapshot: $work/bad-steps: line 4: tab 5: the app shows 3 tabs" \
  snapshot "$work/small" --out "$work/none" --data-dir "$work/data" --steps "$work/bad-steps"

# A server that takes the connection and never answers: each tab gets its time, then its picture.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(16)
print(s.getsockname()[1], flush=True)
time.sleep(120)
' >"$work/dead-port" &
dead=$!
trap 'kill $server $dead 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/dead-port" ] && break; sleep 0.05; done
cp -r "$work/small" "$work/dead"
sed -i "s#127.0.0.1:$port#127.0.0.1:$(cat "$work/dead-port")#g" "$work/dead/global.plist"
start=$(date +%s)
"$kitewing" snapshot "$work/dead" --out "$work/dead-shots" --data-dir "$work/dead-data" --max-time 2 >"$work/out" 2>"$work/err"
code=$?
[ $code = 2 ] || fail "silent server: exit status $code, expected 2: $(cat "$work/err")"
grep -q "^kitewing snapshot: News was still loading after 2 s" "$work/err" || fail "silent server: not said: $(cat "$work/err")"
[ "$(wc -l <"$work/out")" = 3 ] || fail "silent server: not every picture written: $(cat "$work/out")"
[ $(($(date +%s) - start)) -lt 30 ] || fail "silent server: the run took $(($(date +%s) - start)) s"
exit $status
