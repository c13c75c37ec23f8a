#!/usr/bin/env bash
# `kitewing feed URL` downloads the way a feed tab does: progress on standard error, the feed as
# JSON on standard output, exit 0 after the done callback (also with no entries), exit 2 with a
# one-line reason after the error callback.
. "$(dirname "$0")/common.sh"
kitewing=$1
feeds=$2

# A real web server on an ephemeral loopback port, serving the demo feeds.
python3 -u -c '
import http.server, functools, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1])
server.serve_forever()
' "$feeds" >"$work/port" &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
base="http://127.0.0.1:$(cat "$work/port")"

progress() { grep -v '^<' "$work/err"; } # without the log lines

"$kitewing" feed "$base/news.xml" >"$work/out" 2>"$work/err" || fail "news.xml: exit status $?"
size=$(stat -c %s "$feeds/news.xml")
[ "$(progress)" = "Downloading... $size bytes of $size (100%)
Processing... 4 entries" ] || fail "news.xml progress: $(progress)"
[ "$(python3 -c 'import json,sys; print(len(json.load(sys.stdin)["entries"]))' <"$work/out")" = 4 ] || fail "news.xml: not 4 entries"

# A missing page is an answer, not a failure: its HTML body parses to no entries.
"$kitewing" feed "$base/no-such-feed.xml" >"$work/out" 2>"$work/err" || fail "404: exit status $?"
[ "$(python3 -c 'import json,sys; print(len(json.load(sys.stdin)["entries"]))' <"$work/out")" = 0 ] || fail "404: entries"

# Nobody listening: the error callback, exit 2, one line saying why.
kill $server 2>/dev/null; wait $server 2>/dev/null
"$kitewing" feed "$base/news.xml" >"$work/out" 2>"$work/err"
code=$?
[ $code = 2 ] || fail "refused: exit status $code"
[ -s "$work/out" ] && fail "refused: printed a feed"
[ "$(progress | wc -l)" = 1 ] && progress | grep -q "^kitewing feed: could not download $base/news.xml: ." \
  || fail "refused: reason $(progress)"
exit $status
