# Module names: a stranger's bundle names its modules, and a name is a tab title and the file name
# of the module's feed archive and of its pictures. Through `kitewing check`, which must report the
# names a file name cannot carry without echoing what they hold to the terminal, and `kitewing
# snapshot`, which must name every picture safely inside its folder whatever the name.
import os
import plistlib

from hostile import Case

INFO = plistlib.dumps({"CFBundleIdentifier": "org.kitewing.hostile", "CFBundleName": "Hostile",
                       "CFBundleVersion": "1.0"})

# A line break, a terminal title change and screen wipe, 300 bytes, a way out of the folder, and a
# direction override that turns the rest of the line around. The binary form carries control
# characters that XML cannot.
NAMES = ["News\nSport", "\x1b]0;owned\x07\x1b[2J", "n" * 300, "../../escape", "\u202egnp.exe"]


def bundle(work):
    folder = os.path.join(work, "bundle")
    os.makedirs(folder)
    modules = [{"fields": {"name": name, "url": f"http://127.0.0.1:9/{i}.xml"}} for i, name in enumerate(NAMES)]
    with open(os.path.join(folder, "global.plist"), "wb") as f:
        f.write(plistlib.dumps({"modules": modules}, fmt=plistlib.FMT_BINARY))
    with open(os.path.join(folder, "Info.plist"), "wb") as f:
        f.write(INFO)
    return folder


def check(work, server):
    return ["check", bundle(work)]


def snapshot(work, server):
    return ["snapshot", bundle(work), "--out", os.path.join(work, "shots"), "--data-dir", os.path.join(work, "data"),
            "--offline", "--max-time", "3"]


def acting(text):
    return any(ord(c) < 0x20 or 0x7f <= ord(c) <= 0x9f or 0x202a <= ord(c) <= 0x202e or 0x2066 <= ord(c) <= 0x2069
               for c in text)


def check_reports_safely(work, out, err):
    text = (out + err).decode("utf-8", errors="replace")
    for line in text.splitlines():
        if acting(line):
            return f"a line shows a control character: {line[:80]!r}"
        if len(line) > 400:
            return f"a line of {len(line)} characters"
    for needed in ("modules[0].fields.name", "modules[1].fields.name", "holds a control character", "bytes long",
                   "modules[3].fields.name", "modules[4].fields.name"):
        if needed not in text:
            return f"the report lacks {needed!r}"
    return None


def pictures_named_safely(work, out, err):
    shots = os.path.join(work, "shots")
    pictures = sorted(os.listdir(shots)) if os.path.isdir(shots) else []
    if len(pictures) != len(NAMES):
        return f"{len(pictures)} pictures, expected {len(NAMES)}: {pictures!r}"
    for picture in pictures:
        if len(picture.encode()) > 255 or acting(picture) or "/" in picture or not picture.endswith(".png"):
            return f"the picture name {picture!r} is not a safe file name"
    printed = out.decode(errors="replace").splitlines()
    if sorted(os.path.basename(p) for p in printed) != pictures or any(os.path.dirname(p) != shots for p in printed):
        return f"printed {printed!r}"
    stray = [n for n in os.listdir(work) if n not in ("bundle", "shots", "data")]
    if stray:
        return f"files written outside the picture folder: {stray!r}"
    archives = os.path.join(work, "data", "Documents", "feed_archives")
    for name in os.listdir(archives) if os.path.isdir(archives) else []:
        if acting(name):
            return f"the archive name {name!r} carries a control character"
    return None


CASES = [
    Case("check of module names no file name can carry", check, max_seconds=5, max_mb=40, statuses={1},
         check=check_reports_safely),
    Case("snapshot of modules named for no file", snapshot, max_seconds=20, max_mb=128, statuses={0, 2},
         check=pictures_named_safely),
]
