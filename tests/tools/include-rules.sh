#!/usr/bin/env bash
# The layer rules hold for the source tree, and the check catches a break of them: a feed file
# that includes curl, and a platform interface that includes the headless backend.
set -euo pipefail
check=$1
src=$2

"$check" "$src"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src" "$work/src"
echo '#include <curl/curl.h>' >>"$work/src/feed/model/Feed.cpp"
echo '#include "platform/headless/HeadlessRunLoop.h"' >>"$work/src/platform/ui/AlertView.h"
echo '#include "app/GlobalVariables.h"' >>"$work/src/feed/fetch/FeedParser.cpp"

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
expect 'check-includes: 3 include(s) break the layer rules'
echo "include rules: ok"
