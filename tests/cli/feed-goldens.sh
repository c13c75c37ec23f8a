#!/usr/bin/env bash
# `kitewing feed FILE` prints exactly the golden JSON of every realistic fixture, from a file and
# from standard input.
set -u
kitewing=$1
folder=$2
status=0
export TZ=UTC LC_ALL=en_US.UTF-8
for golden in "$folder"/*.json; do
  feed=${golden%.json}.xml
  if ! diff -u "$golden" <("$kitewing" feed "$feed" 2>/dev/null) >/dev/null; then
    echo "kitewing feed $feed differs from $golden"
    status=1
  fi
done
if ! diff -u "$folder/podcast.json" <("$kitewing" feed - < "$folder/podcast.xml" 2>/dev/null) >/dev/null; then
  echo "kitewing feed - differs for podcast.xml"
  status=1
fi
"$kitewing" feed "$folder/no-such-feed.xml" >/dev/null 2>&1 && { echo "a missing file did not fail"; status=1; }
exit $status
