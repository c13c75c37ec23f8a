#!/usr/bin/env bash
# `kitewing feed FILE` prints exactly the golden JSON of every realistic fixture, from a file and
# from standard input.
. "$(dirname "$0")/common.sh"
kitewing=$1
folder=$2
export LC_ALL=en_US.UTF-8
for golden in "$folder"/*.json; do
  feed=${golden%.json}.xml
  diff -u "$golden" <("$kitewing" feed "$feed" 2>/dev/null) >/dev/null || fail "kitewing feed $feed differs from $golden"
done
diff -u "$folder/podcast.json" <("$kitewing" feed - < "$folder/podcast.xml" 2>/dev/null) >/dev/null || fail "kitewing feed - differs for podcast.xml"
"$kitewing" feed "$folder/no-such-feed.xml" >/dev/null 2>&1 && fail "a missing file did not fail"
exit $status
