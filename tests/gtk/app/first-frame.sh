#!/usr/bin/env bash
# The app in the real window (GTK, in a display) draws what the headless screen draws: the demo's
# News tab, loaded from the demo server, pictured by `kitewing run --steps` from the window as GTK
# painted it and by `kitewing snapshot`, differs only by anti-aliasing (and the status bar's clock).
# Then closing the window ends the app: the tab order is saved in the app's preferences.
. "$(dirname "$0")/../../cli/common.sh"
kitewing=$1
source=$2
png="python3 $source/tests/cli/png.py"
export KITEWING_NETWORK=wifi

require_display

start_demo_server "$source"

"$kitewing" snapshot "$work/demo" --out "$work/headless" --data-dir "$work/headless-data" >/dev/null 2>"$work/err" \
  || fail "snapshot: exit status $?: $(cat "$work/err")"

# The News tab shows first; it has loaded well within four seconds from a local server. Then a
# tap on the tab bar's third item, through the window's own touch input, opens Chatter.
printf 'wait 4000\nshot news\ntap 160 455\nwait 3000\nshot chatter\n' >"$work/steps"
"$kitewing" run "$work/demo" --data-dir "$work/window-data" --steps "$work/steps" --out "$work/window" >"$work/out" 2>"$work/err"
code=$?
[ $code = 0 ] || fail "run --steps: exit status $code: $(cat "$work/err")"
[ "$(cat "$work/out")" = "$work/window/news.png
$work/window/chatter.png" ] || fail "run --steps: printed $(cat "$work/out")"

# same WINDOW-PICTURE HEADLESS-PICTURE: the same size, and a mean difference under 1 of 255 (the
# status bar's clock and anti-aliasing).
same() {
  [ -f "$work/window/$1" ] && [ -f "$work/headless/$2" ] || return
  local difference
  difference=$($png diff "$work/window/$1" "$work/headless/$2")
  python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 1 else 1)" "$difference" 2>/dev/null \
    || fail "the window's $1 differs from the headless $2: $difference (mean difference, 0 to 255)"
}
same news.png 01-News.png
same chatter.png 03-Chatter.png
$png colourful "$work/window/news.png" 5 74 80 149 || fail "the window's News tab shows no thumbnail"

# Offline, the window shows what the app stored and asks the server for nothing: not the feeds, not
# the thumbnails, not a story's page nor the pictures in it, though the server is there and answers.
asked=$(wc -l <"$work/server.log")
# The no-connectivity alert comes first, once; its OK button puts it away.
printf 'wait 2000\nshot offline-alert\ntap 160 311\nwait 500\nshot offline-news\ntap 160 110\nwait 3000\nshot offline-story\n' >"$work/offline-steps"
KITEWING_NETWORK=offline "$kitewing" run "$work/demo" --data-dir "$work/window-data" --steps "$work/offline-steps" --out "$work/offline" \
  >/dev/null 2>"$work/err" || fail "run offline: exit status $?: $(cat "$work/err")"
$png near "$work/offline/offline-alert.png" 255 255 255 8 40 140 280 150 || fail "offline, the window shows no alert that there is no network"
$png colourful "$work/offline/offline-news.png" 5 74 80 149 || fail "offline, the window's stored News list lost its thumbnails"
[ "$(wc -l <"$work/server.log")" = "$asked" ] || fail "offline, the window still asked the server for
$(tail -n +$((asked + 1)) "$work/server.log")"

# The run ended the app as closing the window does: the tab order is saved.
prefs="$work/window-data/Preferences.plist"
grep -q tabBarItemOrder "$prefs" 2>/dev/null || plistutil -i "$prefs" 2>/dev/null | grep -q tabBarItemOrder \
  || fail "the tab order was not saved when the window closed"
exit $status
