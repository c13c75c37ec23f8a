# Images and stored archives: what a stranger's thumbnail bytes or a planted archive can hold. Read
# through `kitewing feed FILE --archive News`, which decodes the stored archive (and the thumbnails
# in it), merges a fresh feed into it and stores it again, as a feed tab does.
import os
import plistlib
import struct
import zlib

from hostile import Case

FRESH_FEED = ("<rss><channel><link>http://news.example.com/</link>"
              "<item><title>Fresh</title><guid>fresh-1</guid></item></channel></rss>")


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height):
    """A PNG announcing the size, with a row of image data that decodes."""
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(b"\0" * 8))
            + png_chunk(b"IEND", b""))


def jpeg(width, height, progressive=False, scans=1):
    """A greyscale JPEG announcing the size: one-code Huffman tables and scans without data, which
    the decoder fills in as it goes."""
    def segment(marker, data):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(data) + 2) + data
    quantisation = segment(0xDB, b"\x00" + b"\x01" * 64)
    frame = segment(0xC2 if progressive else 0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    # Tables 0 (DC) and 0 (AC), each a single one-bit code for symbol 0.
    huffman = segment(0xC4, b"\x00" + b"\x01" + b"\x00" * 15 + b"\x00" + b"\x10" + b"\x01" + b"\x00" * 15 + b"\x00")
    scan = segment(0xDA, b"\x01\x01\x00" + (b"\x00\x00\x00" if progressive else b"\x00\x3f\x00")) + b"\x00" * 4
    return b"\xff\xd8" + quantisation + frame + huffman + scan * scans + b"\xff\xd9"


def gif(screen_width, screen_height, frame_width, frame_height):
    """A GIF89a: the logical screen, then one frame of one pixel's data with the given size."""
    return (b"GIF89a" + struct.pack("<HHBBB", screen_width, screen_height, 0x80, 0, 0) + b"\xff\x00\x00\x00\x00\x00"
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, frame_width, frame_height, 0) + b"\x02\x02\x44\x01\x00\x3b")


def archive(entries):
    return plistlib.dumps({"$class": "Feed", "feed_entries": entries,
                           "feed_links": [{"$class": "Link", "link_href": "http://news.example.com/"}]},
                          fmt=plistlib.FMT_BINARY, sort_keys=False)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path


def merge_into(make_archive):
    def make(work, server):
        data = os.path.join(work, "data")
        write(os.path.join(data, "Documents", "feed_archives", "News"), make_archive())
        return ["feed", write(os.path.join(work, "feed.xml"), FRESH_FEED), "--data-dir", data, "--archive", "News"]
    return make


def thumbnail_archive(image):
    return merge_into(lambda: archive([{"$class": "Entry", "entry_guid": "old-1", "entry_thumbnail_image": image}]))


def many_thumbnails_archive(image, count):
    return merge_into(lambda: archive([{"$class": "Entry", "entry_guid": f"old-{i}", "entry_thumbnail_image": image}
                                       for i in range(count)]))


def large_archive(count):
    return merge_into(lambda: archive([{"$class": "Entry", "entry_guid": f"http://news.example.com/story/{i}"}
                                       for i in range(count)]))


CASES = [
    Case("archive thumbnail: PNG of 30000x30000", thumbnail_archive(png(30000, 30000)), max_seconds=10, max_mb=48, statuses={0}),
    # Past the pixel limit, yet small enough to be allocated under the harness's address-space cap.
    Case("archive thumbnail: PNG of 8000x8000", thumbnail_archive(png(8000, 8000)), max_seconds=10, max_mb=48, statuses={0}),
    Case("archive thumbnail: GIF of 8000x8000", thumbnail_archive(gif(8000, 8000, 8000, 8000)), max_seconds=10, max_mb=48, statuses={0}),
    Case("archive thumbnail: JPEG of 30000x30000", thumbnail_archive(jpeg(30000, 30000)), max_seconds=10, max_mb=48, statuses={0}),
    Case("archive thumbnail: progressive JPEG of 30000x30000",
         thumbnail_archive(jpeg(30000, 30000, progressive=True)), max_seconds=10, max_mb=48, statuses={0}),
    Case("archive thumbnail: JPEG of 4000x4000 with 20000 empty scans",
         thumbnail_archive(jpeg(4000, 4000, progressive=True, scans=20000)), max_seconds=10, max_mb=48, statuses={0}),
    Case("archive thumbnail: JPEG of 8000x5000 with 100 empty scans",
         thumbnail_archive(jpeg(8000, 5000, progressive=True, scans=100)), max_seconds=10, max_mb=48, statuses={0}),
    Case("archive thumbnail: GIF screen of 30000x30000", thumbnail_archive(gif(30000, 30000, 1, 1)),
         max_seconds=10, max_mb=48, statuses={0}),
    Case("archive thumbnail: GIF frame of 30000x30000 on a 1x1 screen", thumbnail_archive(gif(1, 1, 30000, 30000)),
         max_seconds=10, max_mb=48, statuses={0}),
    # Each just inside the size limit; reading the archive must not decode any of them.
    Case("archive of 50 GIF thumbnails of 8000x5000", many_thumbnails_archive(gif(8000, 5000, 8000, 5000), 50),
         max_seconds=10, max_mb=48, statuses={0}),
    Case("archive of 50 damaged PNG thumbnails of 8000x5000", many_thumbnails_archive(png(8000, 5000)[:-12], 50),
         max_seconds=10, max_mb=48, statuses={0}),
    Case("archive of 200000 entries merged with a fresh feed", large_archive(200000), max_seconds=15, max_mb=260, statuses={0}),
]
