#!/usr/bin/env bash
# `kitewing run` opens the app's window: in a display it paints the window (here written out with
# --png and closed), titled by the bundle; without a display it says so and exits 1. `kitewing`
# itself only reads the command line and hands it over: it must not carry the app's libraries
# (the window would wait for them to load), and says so when a program it hands over to is missing.
. "$(dirname "$0")/common.sh"
kitewing=$1
demo=$2

if [ -n "${DISPLAY:-}" ]; then
  "$kitewing" run --png "$work/window.png" --data-dir "$work/data" "$demo" 2>"$work/err" || fail "run --png: exit status $?: $(cat "$work/err")"
  python3 - "$work/window.png" <<'PY' || fail "run --png: the picture is not the phone's window"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
width, height = struct.unpack(">II", data[16:24])
# The phone's 320 points wide; taller by the window's title bar.
assert width == 320 and 480 <= height <= 600, (width, height)
PY
fi

out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$kitewing" run --data-dir "$work/data" "$demo" 2>&1)
code=$?
[ "$code" -eq 1 ] || fail "run without a display: exit status $code, expected 1"
grep -q "cannot open a window: no display" <<<"$out" || fail "run without a display: no clear message: $out"

# Mistakes in the options or the steps are found before any window opens.
printf 'tap 10 10\nswipe left\n' >"$work/steps"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$kitewing" run "$demo" --steps "$work/steps" --out "$work/shots" 2>&1)
code=$?
[ "$code" -eq 64 ] && grep -q "line 2: unknown step 'swipe'" <<<"$out" || fail "run --steps with a bad line: exit status $code: $out"
for args in "--steps $work/steps" "--out $work/shots" "--png $work/x.png --steps $work/steps --out $work/shots"; do
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY "$kitewing" run "$demo" $args >/dev/null 2>&1
  code=$?
  [ "$code" -eq 64 ] || fail "run $args: exit status $code, expected 64"
done

needed=$(readelf -d "$kitewing" | grep NEEDED)
for library in gtk webkit curl icu xml2 plist crypto cairo pango glib; do
  grep -qi "lib$library" <<<"$needed" && fail "kitewing links lib$library: it should only read the command line"
done
mkdir "$work/alone"
cp "$kitewing" "$work/alone/"
for command in "check $demo:kitewing-tools is missing" "run $demo:cannot open a window: $work/alone/kitewing-desktop is missing"; do
  out=$("$work/alone/kitewing" ${command%%:*} 2>&1)
  code=$?
  [ "$code" -eq 1 ] && grep -qF "${command#*:}" <<<"$out" || fail "kitewing ${command%%:*} alone: exit status $code: $out"
done
out=$("$work/alone/kitewing" help run 2>&1) && grep -q -- "--steps" <<<"$out" || fail "kitewing help run needs nothing beside it: $out"
exit $status
