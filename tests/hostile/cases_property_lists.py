# Property lists: a bundle's global.plist and a stored feed archive, both read through the same
# reader. A binary list is a graph whose shared objects a parser copies once per reference, so a
# small file can stand for gigabytes; arrays and nesting can be made as large or as deep as a
# stranger likes.
import os
import plistlib
import subprocess
import sys

from hostile import Case

INFO = plistlib.dumps({"CFBundleIdentifier": "org.kitewing.hostile", "CFBundleName": "Hostile",
                       "CFBundleVersion": "1.0"})

FEED = b"<rss><channel><item><title>One</title><link>http://127.0.0.1/one</link></item></channel></rss>"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path


def write_made(path, make_data):
    # Large inputs are made in a forked copy of the harness: the harness would otherwise keep the
    # memory they took, and every kitewing it starts later starts out that large.
    child = os.fork()
    if child == 0:
        try:
            write(path, make_data())
        finally:
            os._exit(0)
    os.waitpid(child, 0)
    return path


def reports(text):
    # `kitewing check` prints its findings on standard output.
    def check(work, out, err):
        return None if text.encode() in out + err else f"the output lacks {text!r}"
    return check


def shared_fan_out():
    # Equal objects are written once and referenced from every place: one 60 KB string stands for
    # 15^4 * 15 copies of itself.
    modules = [{"fields": {"name": "Z" * 60000}}] * 15
    for _ in range(3):
        modules = [modules] * 15
    return modules


def bundle(global_bytes):
    def make(work, server):
        folder = os.path.join(work, "Bundle")
        write(os.path.join(folder, "Info.plist"), INFO)
        write_made(os.path.join(folder, "global.plist"), global_bytes)
        return ["check", folder]
    return make


def archive(archive_bytes):
    def make(work, server):
        data = os.path.join(work, "data")
        write_made(os.path.join(data, "Documents", "feed_archives", "News"), archive_bytes)
        # -v: the log line says why the stored archive was refused.
        return ["-v", "feed", write(os.path.join(work, "feed.xml"), FEED), "--data-dir", data, "--archive", "News"]
    return make


def binary(make_value):
    # The value is made only when the case runs: every row is built when the table loads, and
    # the harness's own size is inherited by each child it starts.
    return lambda: plistlib.dumps(make_value(), fmt=plistlib.FMT_BINARY)


def global_with_numbers(count):
    return binary(lambda: {"modules": [], "numbers": list(range(count))})


def global_with_keys(count):
    return binary(lambda: {"modules": [], "names": {f"key{i}": i for i in range(count)}})


def deeply_nested():
    # plistlib recurses while writing, so the chain of one-element arrays is written by hand: object
    # i is an array holding object i + 1, the last one an empty array.
    depth = 100000
    objects = bytearray(b"bplist00")
    offsets = []
    for i in range(depth):
        offsets.append(len(objects))
        objects += bytes([0xA1]) + (i + 1).to_bytes(4, "big")
    offsets.append(len(objects))
    objects += bytes([0xA0])
    table = len(objects)
    for offset in offsets:
        objects += offset.to_bytes(4, "big")
    objects += bytes(6) + bytes([4, 4]) + len(offsets).to_bytes(8, "big") + bytes(8) + table.to_bytes(8, "big")
    return bytes(objects)


def billion_laughs():
    entities = ['<!ENTITY a0 "laughlaughlaughlaugh">']
    for i in range(1, 10):
        entities.append(f'<!ENTITY a{i} "{("&a%d;" % (i - 1)) * 10}">')
    return ('<?xml version="1.0"?>\n<!DOCTYPE plist [\n' + "\n".join(entities) + "\n]>\n"
            "<plist version=\"1.0\"><dict><key>modules</key><array/><key>name</key><string>&a9;</string></dict></plist>\n")


def shared_text_past_the_ceiling():
    # 400 stories, each a record of its own, sharing one 1 MB summary: stored once, 400 MB when read,
    # past the most the app ever writes for a feed (five times the 64 MB a feed download keeps).
    text = "s" * (1 << 20)
    entries = [{"$class": "Entry", "entry_guid": str(i), "entry_summary": text} for i in range(400)]
    return {"$class": "Feed", "feed_entries": entries, "feed_links": []}


def shared_description_feed():
    return ("<rss><channel><link>http://127.0.0.1/</link>" + "".join(
        f"<item><guid>g{i}</guid><title>Story {i}</title><description>{'d' * 120 * 1024}</description></item>"
        for i in range(100)) + "</channel></rss>")


def stored_then_read_back(work, server):
    """The app stores 100 stories that share one 120 KB description (the archive holds the text
    once); the run under test is the next start, which must read that archive back."""
    kitewing = os.path.abspath(sys.argv[1])  # the executable under test, as hostile.py was given it
    feed = write_made(os.path.join(work, "feed.xml"), shared_description_feed)
    args = ["feed", feed, "--data-dir", os.path.join(work, "data"), "--archive", "News"]
    first = subprocess.run([kitewing] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with open(os.path.join(work, "first"), "wb") as f:
        f.write(b"exit %d\n" % first.returncode + first.stderr)
    return ["-v"] + args


def read_back(work, out, err):
    with open(os.path.join(work, "first"), "rb") as f:
        first = f.read()
    if not first.startswith(b"exit 0\n"):
        return f"the first run did not store the archive: {first[-300:]!r}"
    if b"cannot be read" in err or b"unreadable" in err:
        return "the stored archive was refused on the next start"
    if b"Stored 100 entries" not in err:
        return "standard error lacks 'Stored 100 entries'"
    return None


CASES = [
    # Before the byte bound: 5.85 GB and still going (killed at the ceiling).
    Case("binary bundle with a shared string fanned out", bundle(binary(lambda: {"modules": shared_fan_out()})),
         max_seconds=10, max_mb=64, statuses={1}, check=reports("expands beyond")),
    Case("binary archive with a shared string fanned out",
         archive(binary(lambda: {"$class": "Feed", "feed_entries": shared_fan_out(), "feed_links": []})),
         max_seconds=10, max_mb=64, statuses={0}, stderr_has="expands beyond"),
    # The archive stores the shared text once (251 KB) and expands to 36 MB: the reader refused it
    # by the file's size, and the tab lost its stored list on every start.
    Case("archive of 100 stories sharing one 120 KB description read back", stored_then_read_back,
         max_seconds=15, max_mb=256, statuses={0}, check=read_back),
    Case("binary archive whose shared text expands past the store's ceiling",
         archive(binary(shared_text_past_the_ceiling)),
         max_seconds=10, max_mb=64, statuses={0}, stderr_has="expands beyond"),
    # Arrays read from a binary list were indexed one by one through a linked list: quadratic.
    Case("binary bundle with 100,000 integers", bundle(global_with_numbers(100000)),
         max_seconds=5, max_mb=64, statuses={0, 1}),
    # 12.9 MB of file; every integer becomes a node in libplist's tree and a value in ours.
    Case("binary bundle with 1,000,000 integers", bundle(global_with_numbers(1000000)),
         max_seconds=5, max_mb=192, statuses={0, 1}),
    # Reading a dictionary looked each new key up among all the keys before it: quadratic too.
    Case("binary bundle with a 100,000-key dictionary", bundle(global_with_keys(100000)),
         max_seconds=5, max_mb=80, statuses={0, 1}),
    Case("binary bundle nested 100,000 deep", bundle(deeply_nested),
         max_seconds=5, max_mb=64, statuses={1}, check=reports("nested deeper")),
    Case("XML bundle with a billion laughs", bundle(billion_laughs),
         max_seconds=5, max_mb=64, statuses={0, 1},
         check=lambda work, out, err: "the entity was expanded" if b"laughlaughlaugh" in out + err else None),
]
