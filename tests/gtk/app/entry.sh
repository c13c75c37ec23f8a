#!/usr/bin/env bash
# Reading a story in the real window (GTK, WebKit, GStreamer in a display), played by
# `kitewing run --steps` with presses through the display server where the page is: the demo's
# first News story opens into its page (the title in the configured colour), a link in the page
# opens the in-app browser on the linked article, Back returns to the same page, next goes through
# the stories to the video story whose page shows the play button, and the play button plays the
# video full screen, its picture moving.
. "$(dirname "$0")/../../cli/common.sh"
kitewing=$1
source=$2
png="python3 $source/tests/cli/png.py"
export KITEWING_NETWORK=wifi

require_display

start_demo_server "$source"

# Window points: the first row of the list; the story's link in its page; the bar's Back button
# and the next half of the previous/next control; the play button on the video story's page.
cat >"$work/steps" <<'STEPS'
wait 4000
tap 160 111
wait 2500
shot entry
tap 96 381
wait 3000
shot browser
tap 30 42
wait 2000
shot back
tap 185 42
wait 1500
tap 185 42
wait 1500
tap 185 42
wait 1500
tap 185 42
wait 2500
shot video
tap 62 180
wait 3500
shot player
wait 700
shot later
STEPS
"$kitewing" run "$work/demo" --data-dir "$work/data" --steps "$work/steps" --out "$work/window" >"$work/out" 2>"$work/err"
code=$?
[ $code = 0 ] || fail "run --steps: exit status $code: $(cat "$work/err")"
for shot in entry browser back video player later; do
  [ -f "$work/window/$shot.png" ] || fail "no $shot.png was written"
done

# The story's page: its title in the demo's title colour (20, 40, 70).
$png near "$work/window/entry.png" 20 40 70 25 10 70 310 125 || fail "the story's page shows no title in the title colour"

# The link opened the in-app browser on the article: the server was asked for it, and the
# browser's toolbar, in the header colour (24, 92, 140), runs along the bottom.
grep -q "GET /articles/minutes.html" "$work/server.log" || fail "the link in the page did not load the linked article"
$png near "$work/window/browser.png" 24 92 140 40 0 440 320 480 || fail "the in-app browser's toolbar is not on screen"
difference=$($png diff "$work/window/browser.png" "$work/window/entry.png")
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 5 else 1)" "$difference" \
  || fail "the screen did not change when the link was followed ($difference)"

# Back shows the story's page again as it was (the status bar's clock aside).
difference=$($png diff "$work/window/back.png" "$work/window/entry.png")
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 2 else 1)" "$difference" \
  || fail "Back did not return to the story's page ($difference)"

# The last story has media: its page shows the play button (a dark disc), and the button plays
# the video full screen (black around the picture), fetched from the server.
$png near "$work/window/video.png" 32 32 32 24 20 140 110 230 || fail "the video story's page shows no play button"
grep -q "GET /video/snow.mkv" "$work/server.log" || fail "the play button did not start the video"
$png near "$work/window/player.png" 0 0 0 8 0 60 320 100 || fail "the video is not playing full screen"
# The picture moves: the band has swept on 0.7 s later (a frozen frame differs by nothing). Both
# shots are of the film, not of its loading box (whose white Cancel button sits mid-screen).
for shot in player later; do
  ! $png near "$work/window/$shot.png" 255 255 255 12 110 270 210 306 || fail "the video was still loading in $shot.png"
done
difference=$($png diff "$work/window/player.png" "$work/window/later.png" 0 140 320 340)
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 3 else 1)" "$difference" \
  || fail "the video's picture did not move ($difference)"
# KITEWING_KEEP=DIR keeps the pictures and logs of a failed run there.
[ $status = 0 ] || [ -z "${KITEWING_KEEP:-}" ] || cp -r "$work" "$KITEWING_KEEP"
exit $status
