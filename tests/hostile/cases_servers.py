# Servers: what a stranger's web server can do to `kitewing feed URL`, which runs the same download
# as a feed tab. Each row serves one misbehaviour from the local server.
import json
import time
import zlib

from hostile import Case

# Three entries, then (in the large rows) white space between elements up to the size of the row:
# what is measured is the download and the document, not the entry normaliser's work on one huge
# field.
FEED_HEAD = (b'<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><link>http://feed.example/</link>'
             b"<item><title>One</title></item><item><title>Two</title></item><item><title>Three</title></item>")
FEED_TAIL = b"</channel></rss>"
MB = 1024 * 1024


def entries(count):
    """A check that the printed feed holds this many entries."""
    def check(work, out, err):
        try:
            got = len(json.loads(out)["entries"])
        except (ValueError, KeyError):
            return "standard output holds no feed"
        return None if got == count else f"{got} entries, expected {count}"
    return check


def route(path, handler):
    """make() for a row that fetches one path served by `handler`."""
    def make(work, server, *options):
        return ["feed", *options, server.route(path, handler)]
    return make


def head(request, headers):
    request.send_response(200)
    for name, value in headers:
        request.send_header(name, value)
    request.end_headers()


def one_byte_a_second(request):
    head(request, [("Content-Type", "text/xml"), ("Content-Length", "100000")])
    for i in range(100000):
        request.wfile.write(FEED_HEAD[i % len(FEED_HEAD):][:1])
        request.wfile.flush()
        time.sleep(1)


def endless(request):
    # No length and no end: only the size limit stops the reader.
    head(request, [("Content-Type", "text/xml"), ("Connection", "close")])
    request.wfile.write(FEED_HEAD)
    block = b" " * (64 * 1024)
    while True:
        request.wfile.write(block)


def seventy_megabytes(request):
    size = 70 * MB
    head(request, [("Content-Type", "text/xml"), ("Content-Length", str(size))])
    request.wfile.write(FEED_HEAD)
    block = b" " * MB
    left = size - len(FEED_HEAD) - len(FEED_TAIL)
    while left > 0:
        request.wfile.write(block[:min(left, len(block))])
        left -= len(block)
    request.wfile.write(FEED_TAIL)


def unannounced_gzip(request):
    # Compressed whatever the request's Accept-Encoding said, as some servers do.
    body = zlib.compressobj(9, zlib.DEFLATED, 31)
    data = body.compress(FEED_HEAD + FEED_TAIL) + body.flush()
    head(request, [("Content-Type", "text/xml"), ("Content-Encoding", "gzip"), ("Content-Length", str(len(data)))])
    request.wfile.write(data)


def gzip_bomb_parts():
    """The gzip header with the feed's start, and one block that decodes to a megabyte of spaces.

    After a full flush the compressor starts afresh, so the same megabyte compresses to the same
    bytes every time: repeating the block makes a stream of any decoded size from little work."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
    start = compressor.compress(FEED_HEAD) + compressor.flush(zlib.Z_FULL_FLUSH)
    spaces = b" " * MB
    block = compressor.compress(spaces) + compressor.flush(zlib.Z_FULL_FLUSH)
    assert compressor.compress(spaces) + compressor.flush(zlib.Z_FULL_FLUSH) == block
    return start, block


def gzip_bomb(request):
    start, block = gzip_bomb_parts()
    count = 10 * 1024  # 10 GB decoded
    head(request, [("Content-Type", "text/xml"), ("Content-Encoding", "gzip"),
                   ("Content-Length", str(len(start) + count * len(block)))])
    request.wfile.write(start)
    for _ in range(count):
        request.wfile.write(block)


def never_answers(request):
    time.sleep(120)


def endless_headers(request):
    request.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n")
    line = b"X-Filler: " + b"h" * 1000 + b"\r\n"
    while True:
        request.wfile.write(line)


def redirect_loop(request):
    request.send_response(302)
    request.send_header("Location", "/servers/loop")
    request.send_header("Content-Length", "0")
    request.end_headers()


def with_options(make, *options):
    return lambda work, server: make(work, server, *options)


CASES = [
    # Every byte keeps the idle timers quiet; only the overall deadline ends it (shortened here).
    Case("server one byte a second", with_options(route("/servers/trickle", one_byte_a_second), "--max-time", "3"),
         max_seconds=10, max_mb=64, statuses={2}, stderr_has="took longer than 3 seconds"),
    # Cut at 64 MB and what arrived is parsed. Two copies of the cut body at most: the download
    # buffer and the document's 64 MB text node (libxml2 reads the body without copying it whole).
    Case("server endless body", route("/servers/endless", endless),
         max_seconds=30, max_mb=2 * 64 + 50, statuses={0}, check=entries(3)),
    Case("server 70 MB body", route("/servers/70mb", seventy_megabytes),
         max_seconds=30, max_mb=2 * 64 + 50, statuses={0}, check=entries(3)),
    Case("server unannounced gzip", route("/servers/gzip", unannounced_gzip),
         max_seconds=10, max_mb=64, statuses={0}, check=entries(3)),
    # 10 GB of spaces from 10 MB: the size limit counts decoded bytes.
    Case("server gzip bomb", route("/servers/bomb", gzip_bomb),
         max_seconds=30, max_mb=2 * 64 + 50, statuses={0}, check=entries(3)),
    # Connected, asked, and never a byte back: the 30-second request timeout ends it.
    Case("server never answers", route("/servers/silent", never_answers),
         max_seconds=35, max_mb=64, statuses={2}, stderr_has="timed out"),
    Case("server endless headers", route("/servers/headers", endless_headers),
         max_seconds=10, max_mb=64, statuses={2}),
    Case("server redirect loop", route("/servers/loop", redirect_loop),
         max_seconds=10, max_mb=64, statuses={2}),
]
