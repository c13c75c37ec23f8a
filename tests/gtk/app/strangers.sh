#!/usr/bin/env bash
# A stranger's feed in the real window (GTK, WebKit in a display), played by `kitewing run --steps`:
# the feed claims a base of file:/// and its story tries the local files (a script probe, a frame
# on /etc/passwd) and links to one. The story's page must have the feed's web site as its origin
# (its relative image and its probe's report arrive at the site), the probe must fail, and the
# touched link must end in the "Link Not Opened" alert, with nothing handed to the desktop.
. "$(dirname "$0")/../../cli/common.sh"
kitewing=$1
source=$2
png="python3 $source/tests/cli/png.py"
export KITEWING_NETWORK=wifi

require_display

start_demo_server "$source"

# The stranger's site: any path answers, every request is logged.
mkdir -p "$work/site"
cat >"$work/site.py" <<'PY'
import http.server, sys, pathlib
root = pathlib.Path(sys.argv[1])
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("GET " + self.path, file=sys.stderr, flush=True)
        file = root / self.path.lstrip("/").split("?")[0]
        body = file.read_bytes() if file.is_file() else b""
        self.send_response(200 if file.is_file() else 404)
        self.send_header("Content-Type", "application/rss+xml" if self.path.endswith(".xml") else "image/png")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
(root / "port").write_text(str(server.server_address[1]))
server.serve_forever()
PY
python3 "$work/site.py" "$work/site" 2>"$work/site.log" &
site=$!
trap 'kill $server $site 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/site/port" ] && break; sleep 0.05; done
site_port=$(cat "$work/site/port")
cp "$source/bundle/play-button.jpg" "$work/site/x.png"

cat >"$work/site/hostile.xml" <<XML
<rss version="2.0" xml:base="file:///"><channel><title>Hostile</title><link>http://127.0.0.1:$site_port/</link>
<item><title>A story that probes the local files</title><link>http://127.0.0.1:$site_port/story.html</link>
<description><![CDATA[<img src="x.png" width="40" height="40">
<p id="probe" style="font-size:20px">probing</p>
<script src="file:///etc/hostname"
 onload="document.getElementById('probe').textContent='FILE READ'; new Image().src='probe-read'"
 onerror="document.getElementById('probe').textContent='files refused'; new Image().src='probe-refused'"></script>
<iframe src="file:///etc/passwd" width="280" height="50"></iframe>
<p><a href="file:///etc/passwd" style="display:block;font-size:40px;background:#fc0">local file</a></p>]]></description>
</item></channel></rss>
XML
sed -i "s#http://127.0.0.1:$port/news.xml#http://127.0.0.1:$site_port/hostile.xml#" "$work/demo/global.plist"
grep -q "$site_port/hostile.xml" "$work/demo/global.plist" || fail "the demo's News tab was not pointed at the stranger's feed"

# Window points: the first row of the list; the yellow link low on the story's page.
cat >"$work/steps" <<'STEPS'
wait 4000
tap 160 111
wait 3000
shot story
tap 160 KITEWING_LINK_Y
wait 1500
shot refused
STEPS
sed -i "s/KITEWING_LINK_Y/${KITEWING_LINK_Y:-450}/" "$work/steps"
"$kitewing" run -v "$work/demo" --data-dir "$work/data" --steps "$work/steps" --out "$work/window" >"$work/out" 2>"$work/err"
code=$?
[ $code = 0 ] || fail "run --steps: exit status $code: $(tail -5 "$work/err")"
for shot in story refused; do
  [ -f "$work/window/$shot.png" ] || fail "no $shot.png was written"
done

# The page's relative addresses went to the stranger's web site: its origin is http, not file.
grep -q "GET /x.png" "$work/site.log" || fail "the story's relative image was not asked of its web site"
grep -q "GET /probe-refused" "$work/site.log" || fail "the story's file probe did not report a refusal to its web site"
grep -q "GET /probe-read" "$work/site.log" && fail "the story's script read a local file"
# The touched link to a local file: refused with an alert, nothing handed on.
grep -q "refused to open file:///etc/passwd" "$work/err" || fail "the touched file: link was not refused"
grep -q "GET /etc/passwd" "$work/site.log" && fail "the file: link was sent to the web site"
difference=$($png diff "$work/window/refused.png" "$work/window/story.png")
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 1 else 1)" "$difference" \
  || fail "nothing appeared when the file: link was touched ($difference)"
# KITEWING_KEEP=DIR keeps the pictures and logs of a failed run there.
[ $status = 0 ] || [ -z "${KITEWING_KEEP:-}" ] || cp -r "$work" "$KITEWING_KEEP"
exit $status
