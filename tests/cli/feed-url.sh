#!/usr/bin/env bash
# `kitewing feed URL` downloads the way a feed tab does: progress on standard error, the feed as
# JSON on standard output. What a person at the terminal meets is one table below: every way a
# run can end, with its exit status and the one line that says why; then the app's log lines,
# hidden unless -v asks for them.
. "$(dirname "$0")/common.sh"
kitewing=$1
feeds=$2

# What the server offers: the demo feeds, a feed without entries, an empty file and a web page.
www="$work/www"
mkdir -p "$www"
cp "$feeds"/*.xml "$www/"
printf '<?xml version="1.0"?><rss version="2.0"><channel><title>Quiet</title></channel></rss>\n' >"$www/no-entries.xml"
: >"$www/empty.xml"
printf '<!DOCTYPE html>\n<html><head><title>Welcome</title></head><body><p>Hello</p></body></html>\n' >"$www/page.html"

# A real web server on an ephemeral loopback port.
python3 -u -c '
import http.server, functools, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1])
server.serve_forever()
' "$www" >"$work/port" &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")
base="http://127.0.0.1:$port"

mkdir -p "$work/damaged"
printf 'not a property list <' >"$work/damaged/global.plist"

# row EXIT STDERR-PATTERN ARGUMENT...: runs kitewing with the arguments and expects that exit
# status and, as the last line on standard error, a line matching the extended regular
# expression ("" for none). A run that fails prints nothing on standard output.
row() {
  local expected=$1 pattern=$2
  shift 2
  "$kitewing" "$@" >"$work/out" 2>"$work/err"
  local code=$?
  local label="kitewing $*"
  [ "$code" = "$expected" ] || fail "$label: exit status $code, expected $expected
$(cat "$work/err")"
  if [ -n "$pattern" ]; then
    tail -n 1 "$work/err" | grep -Eq -- "$pattern" || fail "$label: last line on stderr does not match $pattern:
$(cat "$work/err")"
  fi
  if [ "$expected" != 0 ] && [ -s "$work/out" ]; then fail "$label: printed on stdout although it failed"; fi
}

read_feed='^Processing\.\.\. 5 entries$'
#    exit  last line on standard error                                   arguments
row  0     "$read_feed"                                                    feed "$base/news.xml"
row  0     "$read_feed"                                                    feed "  $base/news.xml  "
row  0     "$read_feed"                                                    feed "HTTP://127.0.0.1:$port/news.xml"
row  0     '^Processing\.\.\. 0 entries$'                                  feed "$base/no-entries.xml"
row  3     "^kitewing feed: $base/no-such-feed.xml: .*HTTP status 404"    feed "$base/no-such-feed.xml"
row  4     "^kitewing feed: $base/empty.xml: .*empty"                     feed "$base/empty.xml"
row  5     'no RSS, RDF or Atom document \(its root element is <html>\)$'  feed "$base/page.html"
row  4     "^kitewing feed: $www/empty.xml is empty"                      feed "$www/empty.xml"
row  5     "^kitewing feed: $www/page.html holds no RSS, RDF or Atom"     feed "$www/page.html"
row  5     '^kitewing feed: standard input holds no .*\(it is not XML\)$'  feed - <<<"just text"
row  1     "No such file"                                                  feed "$work/no-such-file.xml"
row  64    '^Run .kitewing help feed.'                                     feed "ftp://127.0.0.1:$port/news.xml"
row  64    '^Run .kitewing help feed.'                                     feed "file://$www/news.xml"
row  1     "^kitewing feed: --bundle $work/no-bundle: not a folder$"      feed "$www/news.xml" --bundle "$work/no-bundle" --data-dir "$work/data" --archive News
row  1     "^kitewing feed: --bundle $work/damaged: .*global.plist"       feed "$www/news.xml" --bundle "$work/damaged" --data-dir "$work/data" --archive News
row  64    '^Run .kitewing help feed.'                                     feed "$www/news.xml" --archive ""
row  64    '^Run .kitewing help feed.'                                     feed "$www/news.xml" --data-dir "$work/data"
row  64    '^Run .kitewing help feed.'                                     feed "$www/news.xml" --bundle "$work/damaged"
row  64    '^Run .kitewing help feed.'                                     feed
row  64    '^Run .kitewing help.'                                          no-such-command
row  64    ''                                                              help no-such-command
row  0     ''                                                              help
row  0     ''                                                              help feed
row  0     ''                                                              --version
[ -e "$work/data/Documents/feed_archives/News" ] && fail "a run with an unusable bundle stored an archive"
[ "$("$kitewing" --version)" = "kitewing 0.1.0" ] || fail "--version: $("$kitewing" --version)"
"$kitewing" help feed | grep -q '^  64 ' || fail "help feed does not list the exit statuses"
"$kitewing" help | grep -q 'feed' || fail "help does not list the commands"
"$kitewing" --help | grep -q 'check' || fail "--help does not list the commands"
# The file named like an address is read as the file it is.
cp "$www/news.xml" "$work/news:today.xml"
(cd "$work" && "$kitewing" feed "news:today.xml" >/dev/null 2>&1) || fail "a file whose name has a colon was not read"

# Default: progress only, each phase one line off a terminal.
"$kitewing" feed "$base/news.xml" >"$work/out" 2>"$work/err"
size=$(stat -c %s "$feeds/news.xml")
[ "$(cat "$work/err")" = "Downloading... $size bytes of $size (100%)
Processing... 5 entries" ] || fail "news.xml: stderr is not just the progress: $(cat "$work/err")"
[ "$(python3 -c 'import json,sys; print(len(json.load(sys.stdin)["entries"]))' <"$work/out")" = 5 ] || fail "news.xml: not 5 entries"

# -v, before or after the command: the app's log lines as the app writes them, each on its own line.
logline='^<0x[0-9a-f]+ FeedParser\.cpp:\([0-9]+\)> starting to download and parse$'
for args in "-v feed $base/news.xml" "feed $base/news.xml --verbose"; do
  # shellcheck disable=SC2086
  "$kitewing" $args >/dev/null 2>"$work/err" || fail "$args: exit status $?"
  grep -Eq "$logline" "$work/err" || fail "$args: no log line: $(cat "$work/err")"
  grep -qx "Processing... 5 entries" "$work/err" || fail "$args: progress lost among the log lines"
done
# On a terminal the progress line is redrawn in place; a log line must end it first, not be glued on.
if command -v script >/dev/null; then
  TERM=dumb script -qec "'$kitewing' feed '$base/news.xml' -v >/dev/null" /dev/null >"$work/tty" 2>&1
  grep -aq '<0x' "$work/tty" || fail "terminal -v: no log lines"
  tr -d '\r' <"$work/tty" | grep -a '<0x' | grep -av '^<0x' >/dev/null && fail "terminal -v: a log line shares the progress line:
$(cat -v "$work/tty")"
  TERM=dumb script -qec "'$kitewing' feed '$base/news.xml' >/dev/null" /dev/null >"$work/tty" 2>&1
  grep -aq '<0x' "$work/tty" && fail "terminal: log lines without -v"
fi

# check --fetch: each feed tab's address fetched as the tab would; one that gives no feed is an
# error at its module, in the words `kitewing feed` uses. Albums and the like are not fetched.
mkdir -p "$work/fetching"
python3 - "$work/fetching/global.plist" "$base" <<'PY'
import plistlib, sys
path, base = sys.argv[1], sys.argv[2]
def feed(name, url, kind=None):
    return {"fields": dict({"name": name, "url": url}, **({"type": kind} if kind else {}))}
modules = [feed("Good", base + "/news.xml"), feed("Gone", base + "/gone.xml"), feed("Page", base + "/page.html"),
           feed("Empty", base + "/empty.xml"), feed("Photos", base + "/gone.xml", "album")]
with open(path, "wb") as f:
    plistlib.dump({"modules": modules}, f)
PY
"$kitewing" check "$work/fetching" >"$work/out" 2>"$work/err" || fail "check without --fetch fetched: $(cat "$work/out")"
"$kitewing" check --fetch "$work/fetching" >"$work/out" 2>"$work/err"
code=$?
[ $code = 1 ] || fail "check --fetch: exit status $code: $(cat "$work/out")"
for expected in 'modules\[1\]\.fields\.url: .*HTTP status 404' 'modules\[2\]\.fields\.url: .*no RSS, RDF or Atom document \(its root element is <html>\)' \
                'modules\[3\]\.fields\.url: .*empty answer'; do
  grep -Eq "^error: $expected" "$work/out" || fail "check --fetch: no line like $expected: $(cat "$work/out")"
done
grep -q '^error: modules\[[04]\]' "$work/out" && fail "check --fetch: the good feed or the album reported: $(cat "$work/out")"
grep -q '^"Good": a feed of 5 entries$' "$work/err" || fail "check --fetch: the good feed not reported: $(cat "$work/err")"

# Nobody listening: the error callback, exit 2, one line saying why.
kill $server 2>/dev/null; wait $server 2>/dev/null
"$kitewing" feed "$base/news.xml" >"$work/out" 2>"$work/err"
code=$?
[ $code = 2 ] || fail "refused: exit status $code"
[ -s "$work/out" ] && fail "refused: printed a feed"
[ "$(wc -l <"$work/err")" = 1 ] && grep -q "^kitewing feed: could not download $base/news.xml: ." "$work/err" \
  || fail "refused: reason $(cat "$work/err")"
exit $status
