# Services: what a stranger answering for a service the app shares through can do. `kitewing
# snapshot --steps` reaches it as a user would: the demo bundle with its services pointed at the
# local server, the first story opened, and "Share on Twitter" chosen from its action menu, which
# asks the link shortener for a short address.
import os
import re
import shutil

from hostile import Case

DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "demo")
DEMO_BASE = "http://127.0.0.1:8765"
# The demo bundle's shortener key, which no log line may show.
BITLY_KEY = b"R_0123456789abcdef0123456789abcdef"
MB = 1024 * 1024

# Window points: the first row of the News list, the story's action button, the menu's "Share on
# Twitter".
SHARE_ON_TWITTER = """tab 1
wait 2000
tap 160 120
wait 1500
tap 295 42
wait 800
tap 160 229
wait 3000
"""


def sharing(shortener, *options):
    """make() for a row: the demo bundle against the local server, whose shortener is `shortener`."""
    def make(work, server):
        bundle = os.path.join(work, "bundle")
        shutil.copytree(DEMO, bundle)
        for name in ("global.plist", "services.plist"):
            path = os.path.join(bundle, name)
            with open(path) as f:
                text = f.read()
            with open(path, "w") as f:
                f.write(text.replace(DEMO_BASE, server.base))
        with open(os.path.join(DEMO, "feeds", "news.xml"), "rb") as f:
            news = f.read().replace(DEMO_BASE.encode(), server.base.encode())

        def feed(request):
            request.send_response(200)
            request.send_header("Content-Type", "text/xml")
            request.send_header("Content-Length", str(len(news)))
            request.end_headers()
            request.wfile.write(news)
        server.route("/news.xml", feed)
        server.route("/bitly/shorten", shortener)
        with open(os.path.join(work, "steps"), "w") as f:
            f.write(SHARE_ON_TWITTER)
        return ["snapshot", bundle, "--out", os.path.join(work, "out"), "--steps", os.path.join(work, "steps"), *options]
    return make


def sixty_megabytes(request):
    # Well-formed XML around the short address, padded: a download kept whole and quoted in the
    # log lines cost gigabytes, formatted even when nobody was shown them.
    size = 60 * MB
    start = b"<bitly><results><nodeKeyVal><shortUrl>http://bit.ly/a1</shortUrl></nodeKeyVal></results>"
    end = b"</bitly>"
    request.send_response(200)
    request.send_header("Content-Type", "text/xml")
    request.send_header("Content-Length", str(size))
    request.end_headers()
    request.wfile.write(start)
    left = size - len(start) - len(end)
    block = b" " * MB
    while left > 0:
        request.wfile.write(block[:min(left, len(block))])
        left -= len(block)
    request.wfile.write(end)


def no_key(work, out, err):
    return "standard error shows the shortener's key" if BITLY_KEY in err else None


# The whole app runs headless here, with its worker threads and the text layout's: each thread
# takes address space for its stack and its allocator, so the ceiling is the one the other
# snapshot rows have. The answer kept whole and quoted, as before the cap, went far past it.
CASES = [
    # Refused at 16 KB, so the screen closes as for any failed shortening; before that, the whole
    # answer was kept and quoted twice in log lines, formatted whether shown or not.
    Case("service shortener 60 MB answer", sharing(sixty_megabytes),
         max_seconds=60, max_mb=128, statuses={0}),
    # The same with the log shown: the shortening failed, and the lines that name the shortener's
    # request do not show its key.
    Case("service shortener 60 MB answer, verbose", sharing(sixty_megabytes, "-v"),
         max_seconds=60, max_mb=128, statuses={0}, stderr_has=" receivedDataError in ShareViewController.", check=no_key),
]
