# Feed documents: what a stranger's feed can hold. Read through `kitewing feed FILE`, which runs
# the same decoding, parsers and normaliser as a feed tab.
import os

from hostile import Case


def write(work, name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path


def feed_file(name, document):
    return lambda work, server: ["feed", write(work, name, document)]


CASES = [
    Case("plain feed", feed_file("plain.xml", "<rss><channel><item><title>One</title></item></channel></rss>"),
         max_seconds=10, max_mb=64, statuses={0}),
]
