# Files and bundles: what a stranger's bundle folder or a damaged data folder can hold. A FIFO or a
# device where a file should be, a huge sparse file, a path that leads out of the bundle, archive
# names that do not fit in one file name, and a write killed halfway.
import os
import signal
import subprocess
import sys
import time

from hostile import Case

PLIST_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
              '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n')
INFO = PLIST_HEAD + ('<dict><key>CFBundleIdentifier</key><string>org.kitewing.hostile</string>'
                     '<key>CFBundleName</key><string>Hostile</string>'
                     '<key>CFBundleVersion</key><string>1.0</string></dict></plist>\n')
FEED = "<rss><channel><link>http://feed.example/</link><item><guid>a</guid><title>One</title></item></channel></rss>"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    return path


def global_plist(icon="news.png"):
    return PLIST_HEAD + ('<dict><key>modules</key><array><dict><key>fields</key><dict>'
                         f'<key>icon</key><string>{icon}</string><key>name</key><string>News</string>'
                         '<key>url</key><string>http://127.0.0.1/News.xml</string>'
                         '</dict></dict></array></dict></plist>\n')


def bundle(work, global_file=None, info=INFO, icon="news.png"):
    """A sound bundle; global_file(path) or info(path) may put something else in place of a file."""
    folder = os.path.join(work, "bundle")
    write(os.path.join(folder, "tabbar_images", "news.png"), b"\x89PNG\r\n\x1a\n")
    path = os.path.join(folder, "global.plist")
    global_file(path) if global_file else write(path, global_plist(icon))
    path = os.path.join(folder, "Info.plist")
    info(path) if callable(info) else write(path, info)
    return folder


def check_bundle(**kwargs):
    return lambda work, server: ["check", bundle(work, **kwargs)]


def sparse(size):
    def make(path):
        with open(path, "wb") as f:
            f.truncate(size)
    return make


def symlink_to(target):
    return lambda path: os.symlink(target, path)


def outside_plist(work, server):
    # Values the bundle author should never see through `kitewing check`: a file elsewhere on the
    # machine that the bundle's global.plist points at.
    outside = write(os.path.join(work, "elsewhere", "secret.plist"),
                    PLIST_HEAD + "<dict><key>configuration</key><dict><key>header_bg_red</key>"
                    "<string>OUTSIDE-SECRET</string></dict></dict></plist>\n")
    return ["check", bundle(work, global_file=symlink_to(outside))]


def output_lacks(text, *needed):
    def check(work, out, err):
        if text.encode() in out or text.encode() in err:
            return f"the output shows {text!r}"
        for need in needed:
            if need.encode() not in out:
                return f"standard output lacks {need!r}"
        return None
    return check


def output_has(*needed):
    return output_lacks("\0", *needed)


def archive_folder(work):
    return os.path.join(work, "data", "Documents", "feed_archives")


def feed_into_archive(name, prepare=None):
    def make(work, server):
        if prepare:
            prepare(work)
        return ["feed", write(os.path.join(work, "feed.xml"), FEED), "--data-dir", os.path.join(work, "data"),
                "--archive", name]
    return make


def fifo_archive(work):
    os.makedirs(archive_folder(work))
    os.mkfifo(os.path.join(archive_folder(work), "News"))


def one_stored_archive(work, out, err):
    files = os.listdir(archive_folder(work)) if os.path.isdir(archive_folder(work)) else []
    stored = [f for f in files if os.path.isfile(os.path.join(archive_folder(work), f))]
    if len(stored) != 1 or len(files) != 1:
        return f"the archive folder holds {sorted(files)!r}, expected one stored archive"
    if any(len(f.encode()) > 255 for f in files):
        return "a file name is longer than a file name can be"
    return None


BIG_FEED = "<rss><channel><link>http://feed.example/</link>" + "".join(
    f"<item><guid>g{i}</guid><title>Story {i}</title><description>{'d' * 4000}</description></item>" for i in range(3000)
) + "</channel></rss>"


def killed_writes_then_write(work, server):
    """Kills `kitewing feed --archive` while it writes its temporary file, several times, then ages
    the orphans the way time would; the run under test must clear them."""
    kitewing = os.path.abspath(sys.argv[1])  # the executable under test, as hostile.py was given it
    source = write(os.path.join(work, "big.xml"), BIG_FEED)
    folder = archive_folder(work)
    args = [kitewing, "feed", source, "--data-dir", os.path.join(work, "data"), "--archive", "News"]
    for _ in range(3):
        child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and child.poll() is None:
            names = os.listdir(folder) if os.path.isdir(folder) else []
            if any(n.startswith(".News.") for n in names):
                child.send_signal(signal.SIGKILL)
                break
            time.sleep(0.0005)
        child.wait()
    names = os.listdir(folder) if os.path.isdir(folder) else []
    for name in names:
        if name.startswith(".News."):
            os.utime(os.path.join(folder, name), (time.time() - 3600, time.time() - 3600))
    with open(os.path.join(work, "orphans"), "w") as f:
        f.write(str(sum(n.startswith(".News.") for n in names)))
    return args[1:]


def orphans_cleared(work, out, err):
    with open(os.path.join(work, "orphans")) as f:
        planted = int(f.read())
    if planted == 0:
        return "no write was caught mid-way: nothing was tested"
    left = [n for n in os.listdir(archive_folder(work)) if n.startswith(".News.")]
    if left:
        return f"{len(left)} of {planted} temporary files of killed writes are left"
    return None


USAGE = 64

CASES = [
    Case("FIFO as global.plist", check_bundle(global_file=os.mkfifo), max_seconds=5, max_mb=40, statuses={1},
         check=output_has("global.plist", "not a regular file")),
    Case("FIFO as Info.plist", check_bundle(info=os.mkfifo), max_seconds=5, max_mb=40, statuses={1},
         check=output_has("Info.plist", "not a regular file")),
    Case("FIFO as feed archive", feed_into_archive("News", fifo_archive), max_seconds=5, max_mb=40, statuses={0},
         check=one_stored_archive),
    Case("5 GB sparse global.plist", check_bundle(global_file=sparse(5 << 30)), max_seconds=3, max_mb=40,
         statuses={1}, check=output_has("global.plist", "too large")),
    Case("/dev/zero as global.plist", check_bundle(global_file=symlink_to("/dev/zero")), max_seconds=3, max_mb=40,
         statuses={1}, check=output_has("global.plist")),
    Case("global.plist symlinked outside the bundle", outside_plist, max_seconds=5, max_mb=40, statuses={1},
         check=output_lacks("OUTSIDE-SECRET", "global.plist", "outside the bundle")),
    Case("icon /etc/passwd", check_bundle(icon="/etc/passwd"), max_seconds=5, max_mb=40, statuses={1},
         check=output_has("error: modules[0].fields.icon")),
    Case("icon ../../../../etc/passwd", check_bundle(icon="../../../../etc/passwd"), max_seconds=5, max_mb=40,
         statuses={1}, check=output_has("error: modules[0].fields.icon")),
    Case("archive name of 300 bytes", feed_into_archive("n" * 300), max_seconds=5, max_mb=40, statuses={0},
         check=one_stored_archive),
    Case("archive name of 250 bytes", feed_into_archive("n" * 250), max_seconds=5, max_mb=40, statuses={0},
         check=one_stored_archive),
    Case("archive name of 250 bytes of UTF-8", feed_into_archive("\u00e9" * 125), max_seconds=5, max_mb=40,
         statuses={0}, check=one_stored_archive),
    Case("archive name empty", feed_into_archive(""), max_seconds=5, max_mb=40, statuses={USAGE}),
    Case("archive name a space", feed_into_archive(" "), max_seconds=5, max_mb=40, statuses={USAGE}),
    Case("archive name a slash", feed_into_archive("/"), max_seconds=5, max_mb=40, statuses={USAGE}),
    Case("archive name a dot", feed_into_archive("."), max_seconds=5, max_mb=40, statuses={0},
         check=one_stored_archive),
    Case("writes killed mid-way leave no temporaries", killed_writes_then_write, max_seconds=10, max_mb=100,
         statuses={0}, check=orphans_cleared),
]
