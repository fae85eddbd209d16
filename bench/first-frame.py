#!/usr/bin/env python3
"""How long a reader waits for the book: a book's start measured side by side
with its unpacking alone.

    bench/first-frame.py [--pages N] [--chapters K] [--rounds R] [--build DIR]
                         [--player PLAYER] [--compare NAME=PLAYER ...] [--steps] [--webgl]

Makes a book of N pages (default 100 pages of 1600 x 2263 JPEG, made from the
sample book's pages; --pages 0 takes the 12-page sample book as it is), packs
it with each player (the build's own, and any --compare player, such as one
built from an earlier commit), and then, in rounds that alternate between
the players, measures on one Xvfb:
  extract   `leafdeck extract` of the book alone
  full      the book's start to its window covering the screen
  frame     the book's start to the movie's first frame on the screen: the
            first look at the full-screen window in which a point of a 9 x 9
            grid shows neither the white of an empty page view nor the
            movie's background colour
  floor     the start of leafdeck-webview-floor (built with the bench) to a
            plain picture on the screen: the web engine's own start in a
            full-screen window, the least any movie can take
The first round of each player runs with an empty cache folder
($XDG_CACHE_HOME) and is reported apart (cold); the others share one (warm).
Medians, and each median as a ratio to the unpacking alone.

With --chapters K the N pages are split into K chapters of about equal size
(the movie shows the first; the page view all of them).

With --webgl the book's start movie also names BitmapData (in actions that
change nothing), so that players which choose a renderer for each book choose
WebGL (wgpu), the renderer of books whose movies may draw into bitmaps.

With --steps the players run with LEAFDECK_DEBUG=1 and the table also gives,
for each player, the median moment of each step of the movie's start that
its host page reports (warm rounds, seconds after the start):
  ahead     the window asks for the host page, as it is first shown
  page      the host page's script runs
  set       the program hands the unpacked book's movie to the host
  movie     the page learns the movie's name
  load      the page asks the emulator to load the book's movie
  code      the emulator's WebAssembly has arrived
  warm      the emulator's code is compiled and instantiated
  instance  the emulator has built an instance, with its renderer
  metadata  the book's movie is parsed
  data      the book's movie is loaded
  frame     its first frame has been handed to the screen
  shown     the window hides the progress and goes full screen
A step that happens twice is given at its last time. Players that report no
steps (built before the reports) get none.
"""
import re
import argparse
import ctypes
import ctypes.util
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE_W, PAGE_H = 1600, 2263
SCREEN_W, SCREEN_H = 1280, 1024


def run(*args, **kw):
    subprocess.run(args, check=True, **kw)


# ---- The book ------------------------------------------------------------------


def movie_bytes(path):
    """The movie file's bytes and its body, inflated when compressed."""
    import zlib
    data = open(path, "rb").read()
    return data, zlib.decompress(data[8:]) if data[:3] == b"CWS" else data[8:]


def name_bitmaps(path):
    """Adds to the movie at path, before its End tag, actions that push the
    name BitmapData and pop it again: the movie plays as before, but names
    what only the WebGL renderer draws."""
    import zlib
    data, body = movie_bytes(path)
    if data[:3] not in (b"CWS", b"FWS") or body[-2:] != b"\0\0":
        raise SystemExit("first-frame: %s does not end as a movie of this kind should" % path)
    name = b"BitmapData\0"
    action = bytes([0x96]) + (len(name) + 1).to_bytes(2, "little") + b"\0" + name + bytes([0x17, 0])
    body = body[:-2] + ((12 << 6) | len(action)).to_bytes(2, "little") + action + body[-2:]
    head = data[:4] + (8 + len(body)).to_bytes(4, "little")
    with open(path, "wb") as f:
        f.write(head + (zlib.compress(body) if data[:3] == b"CWS" else body))


def make_source(build, pages, out, webgl=False, chapters=1):
    sample = os.path.join(build, "samples", "sample-src")
    shutil.copytree(sample, out)
    if pages == 0:
        if webgl:
            name_bitmaps(os.path.join(out, "files", "book.swf"))
        return
    res = os.path.join(out, "files", "res", "pages")
    originals = sorted(f for f in os.listdir(res) if f.startswith("page_") and f.endswith(".jpg"))
    for f in os.listdir(res):
        os.remove(os.path.join(res, f))
    # The sample's pages at the size of a scanned book page; copies of the
    # twelve cost the unpacking what twelve different ones would.
    cache = os.path.join(build, "bench-cache", "first-frame-%dx%d" % (PAGE_W, PAGE_H))
    os.makedirs(cache, exist_ok=True)
    for f in originals:
        big = os.path.join(cache, f)
        if not os.path.exists(big):
            run("convert", os.path.join(sample, "files", "res", "pages", f), "-resize",
                "%dx%d!" % (PAGE_W, PAGE_H), "-quality", "85", big)
    for i in range(pages):
        shutil.copyfile(os.path.join(cache, originals[i % len(originals)]), os.path.join(res, "page_%04d.jpg" % i))

    tree = ET.parse(os.path.join(out, "book.xml"))
    book = tree.getroot()
    book.set("pagewidth", str(PAGE_W))
    book.set("pageheight", str(PAGE_H))
    plist = book.find("Chapters/chapter/Pages")
    template = plist.find("page")
    for p in list(plist):
        plist.remove(p)
    for i in range(pages):
        p = ET.SubElement(plist, "page")
        for k, v in template.attrib.items():
            if k != "searchtxt":
                p.set(k, v)
        p.set("stiff", "true" if i in (0, pages - 1) else "false")
        p.set("mobilefile1", "res/mobile/page%04d_i1.jpg" % (i + 1))
        p.set("mobilefile2", "res/pages/page_%04d.jpg" % i)
        p.set("pagethumb", "res/thumbnails/thumb_%d.png" % i)
        p.set("photoviewthumb", "res/pages/thumb_%04d.jpg" % (i + 1))
    if chapters > 1:
        # Later chapters take pages off the end of the first; their own page
        # numbers restart, as each chapter's do.
        chapter = book.find("Chapters/chapter")
        all_pages = list(plist)
        size = (pages + chapters - 1) // chapters
        for p in all_pages[size:]:
            plist.remove(p)
        holder = book.find("Chapters")
        for c in range(1, chapters):
            part = all_pages[c * size:(c + 1) * size]
            if not part:
                break
            extra = ET.SubElement(holder, "chapter")
            for k, v in chapter.attrib.items():
                if k not in ("bgsound",):
                    extra.set(k, v)
            listed = ET.SubElement(extra, "Pages")
            for p in part:
                listed.append(p)
        pages = size
    tree.write(os.path.join(out, "book.xml"), encoding="UTF-8", xml_declaration=True)
    run(os.path.join(build, "samples", "leafdeck-make-sample"), "--start-movie", str(pages), str(PAGE_W),
        str(PAGE_H), os.path.join(out, "files", "book.swf"))
    if webgl:
        name_bitmaps(os.path.join(out, "files", "book.swf"))


# ---- The screen, read through Xlib ---------------------------------------------------


class Screen:
    def __init__(self):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # Windows come and go between a look at the tree and one at a window:
        # such errors are expected, not fatal.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.ignore = handler(lambda d, e: 0)
        x.XSetErrorHandler.argtypes = [handler]
        x.XSetErrorHandler(self.ignore)
        self.x = x
        self.d = x.XOpenDisplay(None)
        if not self.d:
            raise SystemExit("first-frame: cannot open the display")
        self.root = x.XDefaultRootWindow(self.d)

    def full_screen_window(self):
        """True when a mapped top-level window covers the whole screen."""
        x = self.x
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        n = ctypes.c_uint()
        x.XSync(self.d, 0)
        if not x.XQueryTree(self.d, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                            ctypes.byref(n)):
            return False
        found = False

        class Attrs(ctypes.Structure):
            _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                        ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                        ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                        ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

        for i in range(n.value):
            a = Attrs()
            if x.XGetWindowAttributes(self.d, ctypes.c_ulong(children[i]), ctypes.byref(a)) and \
                    a.map_state == 2 and a.x == 0 and a.y == 0 and a.width == SCREEN_W and a.height == SCREEN_H:
                found = True
        if children:
            x.XFree(children)
        return found

    def grid(self):
        """The colours of a 9 x 9 grid over the screen, as 0xRRGGBB. Read as
        nine rows of one pixel, so that looking often costs the machine (and
        the player measured) little."""
        x = self.x

        class XImage(ctypes.Structure):
            _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                        ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
                        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                        ("bits_per_pixel", ctypes.c_int)]

        out = []
        for gy in range(9):
            py = (2 * gy + 1) * SCREEN_H // 18
            img = x.XGetImage(self.d, self.root, 0, py, SCREEN_W, 1, 0xFFFFFFFF, 2)
            if not img:
                return []
            im = ctypes.cast(img, ctypes.POINTER(XImage)).contents
            for gx in range(9):
                o = (2 * gx + 1) * SCREEN_W // 18 * 4
                b, g, r = im.data[o], im.data[o + 1], im.data[o + 2]
                out.append((r << 16) | (g << 8) | b)
            x.XFree(im.data)
            x.XFree(img)
        return out


# ---- One start -------------------------------------------------------------------------


def movie_background(source):
    """The movie's background colour (its SetBackgroundColor tag), 0xRRGGBB."""
    data = movie_bytes(os.path.join(source, "files", "book.swf"))[1]
    pos = (5 + 4 * (data[0] >> 3) + 7) // 8 + 4
    while pos + 2 <= len(data):
        head = int.from_bytes(data[pos:pos + 2], "little")
        code, length = head >> 6, head & 0x3F
        pos += 2
        if length == 0x3F:
            length = int.from_bytes(data[pos:pos + 4], "little")
            pos += 4
        if code == 9:
            return (data[pos] << 16) | (data[pos + 1] << 8) | data[pos + 2]
        if code == 0:
            break
        pos += length
    return 0xFFFFFF


STEP = re.compile(r"timing: (\w+) (\d+)")


def start_book(exe, env, screen, background, timeout=60.0, args=(), steps=None):
    """Seconds from the start to full screen and to the first frame. With
    steps (a dict), the steps the player reports go there, in seconds after
    the start."""
    err = tempfile.TemporaryFile() if steps is not None else subprocess.DEVNULL
    if steps is not None:
        env = dict(env, LEAFDECK_DEBUG="1")
    epoch = time.time()
    t0 = time.monotonic()
    proc = subprocess.Popen([exe, *args], env=env, stdout=subprocess.DEVNULL, stderr=err)
    full = frame = None
    try:
        while time.monotonic() - t0 < timeout and frame is None:
            if full is None and screen.full_screen_window():
                full = time.monotonic() - t0
            if full is not None:
                colours = screen.grid()
                if any(c not in (0xFFFFFF, background, 0x000000) for c in colours):
                    frame = time.monotonic() - t0
            time.sleep(0.005)
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    if steps is not None:
        err.seek(0)
        for m in STEP.finditer(err.read().decode("utf-8", "replace")):
            steps[m.group(1)] = int(m.group(2)) / 1000.0 - epoch
        err.close()
    if frame is None:
        raise SystemExit("first-frame: %s showed no frame within %.0f s" % (exe, timeout))
    return full, frame


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--pages", type=int, default=100)
    ap.add_argument("--chapters", type=int, default=1, help="split the pages into this many chapters")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--player", help="the player measured as 'this' (default: the build's leafdeck-player)")
    ap.add_argument("--compare", action="append", default=[], metavar="NAME=PLAYER")
    ap.add_argument("--steps", action="store_true", help="also report the steps of the movie's start")
    ap.add_argument("--webgl", action="store_true", help="a book whose movies may draw into bitmaps")
    ap.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    a = ap.parse_args()

    if not a.child:
        # One Xvfb for the whole run, at a random display number.
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-n", str(200 + random.randrange(3000)), "-s",
                               "-screen 0 %dx%dx24 -nolisten tcp" % (SCREEN_W, SCREEN_H), sys.executable,
                               os.path.abspath(__file__), "--child"] + sys.argv[1:])

    build = os.path.abspath(a.build)
    tool = os.path.join(build, "leafdeck")
    players = [("this", os.path.abspath(a.player or os.path.join(build, "leafdeck-player")))]
    for c in a.compare:
        name, _, path = c.partition("=")
        players.append((name, os.path.abspath(path)))

    work = tempfile.mkdtemp(prefix="leafdeck-first-frame-")
    try:
        source = os.path.join(work, "src")
        make_source(build, a.pages, source, a.webgl, a.chapters)
        background = movie_background(source)
        books = {}
        for name, player in players:
            books[name] = os.path.join(work, "book-" + name)
            run(tool, "pack", source, books[name], "--player", player, stdout=subprocess.DEVNULL)
        screen = Screen()
        caches = {name: os.path.join(work, "cache-" + name) for name, _ in players}
        times = {(name, what): [] for name, _ in players for what in ("full", "frame", "cold full", "cold frame")}
        extract = []
        step_times = {name: {} for name, _ in players}
        floor_exe = os.path.join(build, "bench", "leafdeck-webview-floor")
        floor = []
        if os.path.exists(floor_exe):
            picture = os.path.join(work, "floor.png")
            run("convert", "-size", "640x480", "xc:#3a7f5c", picture)
        for r in range(a.rounds + 1):
            for name, _ in players:
                env = dict(os.environ, XDG_CACHE_HOME=caches[name], TMPDIR=work)
                if r == 0:
                    shutil.rmtree(caches[name], ignore_errors=True)
                steps = {} if a.steps else None
                full, frame = start_book(books[name], env, screen, background, steps=steps)
                if steps and r > 0:
                    for step, t in steps.items():
                        step_times[name].setdefault(step, []).append(t)
                prefix = "cold " if r == 0 else ""
                times[(name, prefix + "full")].append(full)
                times[(name, prefix + "frame")].append(frame)
            if os.path.exists(floor_exe):
                floor.append(start_book(floor_exe, dict(os.environ, TMPDIR=work), screen, 0xFFFFFF,
                                        args=(picture,))[1])
            out = os.path.join(work, "extracted")
            t0 = time.monotonic()
            run(tool, "extract", "--quiet", books[players[0][0]], out)
            extract.append(time.monotonic() - t0)
            shutil.rmtree(out)

        unpack = statistics.median(extract)
        print("book: %s, %d rounds warm after one cold; ratios to `leafdeck extract` alone" %
              ("the 12-page sample" if a.pages == 0 else "%d pages of %d x %d JPEG" % (a.pages, PAGE_W, PAGE_H) +
               (" in %d chapters" % a.chapters if a.chapters > 1 else ""),
               a.rounds))
        print("%-10s %-22s %9s %7s" % ("player", "measure", "median s", "ratio"))
        print("%-10s %-22s %9.3f %7.2f" % ("", "extract alone", unpack, 1.0))
        if floor:
            # The first start of the engine is left out, as for the players' warm figures.
            m = statistics.median(floor[1:] or floor)
            print("%-10s %-22s %9.3f %7.2f" % ("", "web view floor", m, m / unpack))
        for name, _ in players:
            for what, label in (("full", "start to full screen"), ("frame", "start to first frame"),
                                ("cold full", "cold: to full screen"), ("cold frame", "cold: to first frame")):
                m = statistics.median(times[(name, what)])
                print("%-10s %-22s %9.3f %7.2f" % (name, label, m, m / unpack))
        for name, _ in players:
            order = sorted(step_times[name].items(), key=lambda kv: statistics.median(kv[1]))
            for step, ts in order:
                m = statistics.median(ts)
                print("%-10s %-22s %9.3f %7.2f" % (name, "step: " + step, m, m / unpack))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
