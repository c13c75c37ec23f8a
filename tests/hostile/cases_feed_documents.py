# Feed documents: what a stranger's feed can hold. Read through `kitewing feed FILE`, which runs
# the same decoding, parsers and normaliser as a feed tab.
import json
import os

from hostile import Case


def write(work, name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path


def feed_file(name, document):
    # `document` may be a function, so that large documents are built only when their case runs.
    return lambda work, server: ["feed", write(work, name, document() if callable(document) else document)]


def entries_are(titles):
    """Checks that the printed feed holds exactly these entry titles, in order."""
    def check(work, out, err):
        try:
            feed = json.loads(out)
        except ValueError as error:
            return "stdout is no JSON: %s" % error
        got = [entry.get("title") for entry in feed.get("entries", [])]
        return None if got == titles else "entries %r, expected %r" % (got[:5] + (["..."] if len(got) > 5 else []), titles)
    return check


def addresses_stay_on_the_web(work, out, err):
    """A feed's base or links that name local files never give the feed a host off the web, and
    relative addresses resolve on the site they belong to."""
    try:
        feed = json.loads(out)
    except ValueError as error:
        return "stdout is no JSON: %s" % error
    host = feed.get("host") or ""
    if not host.startswith(("http://", "https://")):
        return "the feed's host is %r" % host
    for entry in feed.get("entries", []):
        thumbnail = entry.get("thumbnail") or ""
        if thumbnail and not thumbnail.startswith(host):
            return "the thumbnail %r left the site %r" % (thumbnail, host)
    return None


def big_entity(size=100000):
    return '<!DOCTYPE rss [<!ENTITY a "' + "A" * size + '">]>'


def laughs(root_open, root_close, use):
    """Billion laughs: ten levels of entities, each ten references to the one below."""
    declarations = '<!ENTITY l0 "lol">' + "".join(
        '<!ENTITY l%d "%s">' % (level, ("&l%d;" % (level - 1)) * 10) for level in range(1, 11))
    return "<!DOCTYPE x [" + declarations + "]>" + root_open + use("&l10;") + root_close


RSS = ("<rss><channel>", "</channel></rss>")
RDF = ('<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">', "</rdf:RDF>")
ATOM = ('<feed xmlns="http://www.w3.org/2005/Atom">', "</feed>")


def rss_item(inner):
    return "<item>" + inner + "</item>"


def atom_entry(inner):
    return "<entry>" + inner + "</entry>"


def rdf_item(inner):
    return '<item rdf:about="x">' + inner + "</item>"


def amplified(wrap, item, inner):
    """A 100 KB entity referenced a thousand times: a 100 KB document asking for 100 MB."""
    return big_entity() + wrap[0] + item(inner) + wrap[1]


def many_images(count):
    return "<description>" + "&lt;img " * count + "</description>"


def one_mb_of_images():
    item = rss_item("<title>t</title>" + many_images(2000))
    return RSS[0] + item * (1024 * 1024 // len(item) + 1) + RSS[1]


def many_items(megabytes):
    item = "<item><title>Story</title><link>http://a.example/s</link><description>Some &lt;b&gt;text&lt;/b&gt; " + "x" * 300 + "</description></item>\n"
    return RSS[0] + item * (megabytes * 1024 * 1024 // len(item)) + RSS[1]


def tiny_attributes(count):
    return RSS[0] + "<item><title>t</title><link" + "".join(" a%d='1'" % i for i in range(count)) + " href='http://a.example/'/></item>" + RSS[1]


def nul_in_the_middle():
    return RSS[0] + rss_item("<title>One</title>") + rss_item("<title>Two\0</title>") + "\0" + rss_item("<title>Three</title>") + RSS[1]


def sparse_feed_file(work, server):
    path = os.path.join(work, "sparse.xml")
    with open(path, "wb") as f:
        f.truncate(5 << 30)
    return ["feed", path]


CASES = [
    # A base of the local files would be the origin of the feed's story pages.
    Case("file: base and relative addresses",
         feed_file("file-base.xml", '<rss xml:base="file:///"><channel><link>http://127.0.0.1:18931/</link>'
                   '<item><title>Probe</title><link>story.html</link><description>&lt;img src="x.png"&gt;'
                   '&lt;iframe src="file:///etc/passwd"&gt;&lt;/iframe&gt;</description></item>'
                   '<item><title>Up</title><description>&lt;img src="../../../../etc/passwd"&gt;</description></item>'
                   '</channel></rss>'),
         max_seconds=5, max_mb=64, statuses={0}, check=addresses_stay_on_the_web),
    Case("javascript: base", feed_file("script-base.xml", '<rss xml:base="javascript:alert(1)"><channel><link>https://news.example:8443/</link>'
                                       '<item><title>T</title><description>&lt;img src="/a.png"&gt;</description></item></channel></rss>'),
         max_seconds=5, max_mb=64, statuses={0}, check=addresses_stay_on_the_web),
    Case("plain feed", feed_file("plain.xml", "<rss><channel><item><title>One</title></item></channel></rss>"),
         max_seconds=10, max_mb=64, statuses={0}),
    # Entities: a parse stays within a small multiple of the document however its entities are used.
    Case("entity amplification in an attribute",
         feed_file("attribute.xml", lambda: amplified(RSS, rss_item, '<link href="' + "&a;" * 1000 + '"/>')),
         max_seconds=10, max_mb=64, statuses={0}),
    Case("entity amplification in element text",
         feed_file("text.xml", lambda: amplified(RSS, rss_item, "<title>" + "&a;" * 1000 + "</title><description>" + "&a;" * 1000 + "</description>")),
         max_seconds=10, max_mb=64, statuses={0}),
    Case("entity amplification in markup",
         feed_file("markup.xml", lambda: amplified(RSS, rss_item, "<description><p title='" + "&a;" * 500 + "'>" + "&a;" * 500 + "</p></description>")),
         max_seconds=10, max_mb=64, statuses={0}),
    Case("entity amplification in RDF",
         feed_file("rdf.xml", lambda: amplified(RDF, rdf_item, '<title>' + "&a;" * 1000 + '</title><link href="' + "&a;" * 1000 + '"/>')),
         max_seconds=10, max_mb=64, statuses={0}),
    Case("entity amplification in Atom",
         feed_file("atom.xml", lambda: amplified(ATOM, atom_entry, '<title>' + "&a;" * 1000 + '</title><link href="' + "&a;" * 1000 + '"/><thumbnail url="' + "&a;" * 1000 + '"/>')),
         max_seconds=10, max_mb=64, statuses={0}),
    Case("billion laughs in element text",
         feed_file("laughs-text.xml", laughs(*RSS, lambda ref: rss_item("<title>" + ref + "</title><description>" + ref + "</description>"))),
         max_seconds=10, max_mb=64),
    Case("billion laughs in an attribute",
         feed_file("laughs-attribute.xml", laughs(*RSS, lambda ref: rss_item('<title>t</title><link href="' + ref + '"/>'))),
         max_seconds=10, max_mb=64),
    Case("billion laughs in Atom",
         feed_file("laughs-atom.xml", laughs(*ATOM, lambda ref: atom_entry('<title>' + ref + '</title><link href="' + ref + '"/>'))),
         max_seconds=10, max_mb=64),
    # The image search reads outside text: linear in it, whatever it holds.
    Case("20,000 image tags in one description", feed_file("images.xml", lambda: RSS[0] + rss_item("<title>t</title>" + many_images(20000)) + RSS[1]),
         max_seconds=5, max_mb=64, statuses={0}),
    Case("1 MB feed of image tags", feed_file("images-1mb.xml", one_mb_of_images), max_seconds=5, max_mb=64, statuses={0}),
    # One bad byte must not lose the rest of the document.
    Case("NUL byte in the middle", feed_file("nul.xml", nul_in_the_middle), max_seconds=10, max_mb=64, statuses={0},
         check=entries_are(["One", "Two", "Three"])),
    Case("100,000 nested elements", feed_file("deep.xml", lambda: RSS[0] + "<item><title>t</title>" + "<a>" * 100000 + "</item>" + RSS[1]),
         max_seconds=10, max_mb=64),
    # Large but honest: the body, libxml2's copy of it and the hundred stories kept.
    Case("60 MB feed of many items", feed_file("many.xml", lambda: many_items(60)), max_seconds=10, max_mb=60 * 3 + 30, statuses={0}),
    # libxml2 checks each attribute of a tag against all before it: minutes for this one tag.
    Case("1,000,000 tiny attributes", feed_file("attributes.xml", lambda: tiny_attributes(1000000)), max_seconds=10, max_mb=64, statuses={0}),
    # A file or a pipe gets the same 64 MB a feed tab reads, refused before it is read or as soon
    # as a pipe passes it.
    Case("5 GB sparse feed file", sparse_feed_file, max_seconds=5, max_mb=40, statuses={1}, stderr_has="too large"),
    Case("70 MB on standard input", lambda work, server: ["feed", "-"], stdin=lambda: b" " * (70 << 20),
         max_seconds=10, max_mb=100, statuses={1}, stderr_has="more than 64 MB"),
]
