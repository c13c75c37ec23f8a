#!/usr/bin/env bash
# The layer rules hold for the source tree, and the check catches a break of them: a feed file
# that includes curl, a platform interface that includes the headless backend, a service client
# that includes a view, and screens that include a room beside them or above them.
set -euo pipefail
check=$1
src=$2

"$check" "$src"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src" "$work/src"
echo '#include <curl/curl.h>' >>"$work/src/feed/model/Feed.cpp"
echo '#include "platform/headless/HeadlessRunLoop.h"' >>"$work/src/platform/ui/alerts/AlertView.h"
echo '#include "app/GlobalVariables.h"' >>"$work/src/feed/fetch/FeedParser.cpp"
echo '#include "platform/ui/controls/Button.h"' >>"$work/src/services/social/MicroblogClient.h"
# Rooms: the share screen may not reach into the browser beside it, the player not into the
# module screen base above it; the entry screen still opens the browser below it.
echo '#include "screens/browser/WebpageViewController.h"' >>"$work/src/screens/share/ShareViewController.cpp"
echo '#include "screens/common/MasterController.h"' >>"$work/src/screens/media/MoviePlayerController.cpp"
echo '#include "screens/browser/WebpageViewController.h"' >>"$work/src/screens/entry/EntryPage.cpp"

if "$check" "$work/src" 2>"$work/out"; then
  echo "FAIL: the check passed a tree that breaks the rules" >&2
  exit 1
fi
expect() {
  grep -qF "$1" "$work/out" || { echo "FAIL: expected the line: $1" >&2; cat "$work/out" >&2; exit 1; }
}
expect 'src/feed/model/Feed.cpp:'
expect '<curl/curl.h> is allowed by no rule in src/feed/include-rules'
expect '"platform/headless/HeadlessRunLoop.h" is allowed by no rule in src/platform/ui/include-rules'
expect '"app/GlobalVariables.h" is allowed by no rule in src/feed/include-rules'
expect '"platform/ui/controls/Button.h" is allowed by no rule in src/services/include-rules'
expect '"screens/browser/WebpageViewController.h" is allowed by no rule in src/screens/share/include-rules'
expect '"screens/common/MasterController.h" is allowed by no rule in src/screens/media/include-rules'
expect 'check-includes: 6 include(s) break the layer rules'
echo "include rules: ok"
