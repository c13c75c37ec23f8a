#!/usr/bin/env bash
# The demo read from the keyboard alone in the real window, played by `kitewing run --steps` with
# the keys pressed through the display server as a person's are: Down rings the first story of
# the list, Return opens it, and after a click into the page (which then has the keyboard)
# Ctrl+Left still turns the device, Page Down scrolls the page and Escape goes back to the list.
. "$(dirname "$0")/../../cli/common.sh"
kitewing=$1
source=$2
png="python3 $source/tests/cli/png.py"
export KITEWING_NETWORK=wifi

require_display

start_demo_server "$source"

cat >"$work/steps" <<'STEPS'
wait 4000
shot list
key Down
wait 300
shot ringed
key Return
wait 2500
shot entry
tap 300 300
wait 800
key ctrl+Left
wait 1500
shot turned
key Page_Down
wait 1000
shot scrolled
key ctrl+Right
wait 1500
key Escape
wait 1500
shot back
STEPS
"$kitewing" run "$work/demo" --data-dir "$work/data" --steps "$work/steps" --out "$work/window" >"$work/out" 2>"$work/err"
code=$?
[ $code = 0 ] || fail "run --steps: exit status $code: $(cat "$work/err")"
for shot in list ringed entry turned scrolled back; do
  [ -f "$work/window/$shot.png" ] || fail "no $shot.png was written"
done

# compare A B OP LIMIT: the mean difference of two pictures against a limit.
compare() {
  local difference
  difference=$($png diff "$1" "$2")
  python3 -c "import sys; sys.exit(0 if (float(sys.argv[1]) $3 float(sys.argv[2])) else 1)" "$difference" "$4"
}

# The focus ring (53, 132, 228) runs down the first row's left edge once Down is pressed.
$png near "$work/window/list.png" 53 132 228 30 0 66 5 150 && fail "a focus ring before any key"
$png near "$work/window/ringed.png" 53 132 228 30 0 66 5 150 || fail "Down drew no focus ring on the first story"
compare "$work/window/entry.png" "$work/window/list.png" ">" 5 || fail "Return did not open the story"
# The page has the keyboard after the click: Ctrl+Left still turns the device, and Page Down is
# the page's own.
[ "$($png size "$work/window/turned.png")" = "480 320" ] || fail "Ctrl+Left did not turn the device: $($png size "$work/window/turned.png")"
compare "$work/window/scrolled.png" "$work/window/turned.png" ">" 1 || fail "Page Down did not scroll the story's page"
# Escape leaves the story, and the list comes back with its bar (the click slid the story's away).
compare "$work/window/back.png" "$work/window/list.png" "<" 2 || fail "Escape after a click into the page did not come back to the list"
# KITEWING_KEEP=DIR keeps the pictures and logs of a failed run there.
[ $status = 0 ] || [ -z "${KITEWING_KEEP:-}" ] || cp -r "$work" "$KITEWING_KEEP"
exit $status
