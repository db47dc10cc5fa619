#!/usr/bin/env python3
"""The real program on a PDF under a private Xvfb: time to the first frame of the document, memory
then, CPU per page travelled by Page Down presses, and memory after them.

    bench/program_bench.py BUILD_DIR [--pdf FILE] [--presses N] [--runs N] [--beside READER]

Without --pdf it makes a 340-page text document with mutool. The program tells where its frames
show the document through its opt-in view log (VELLORA_LOG_VIEW=1); the figures are read from
/proc. Use a release build: a sanitized debug build costs several times more.

--beside READER (say, evince) also starts that reader and this program on the same file in turns
and times both from start to the first text on the screen, read from the screen's pixels the same
way for both, with the memory then. Both then page through a shorter document, one Page Down every
50 ms, until its last page (solid black) shows, and the CPU that took is given per page.
"""
import argparse
import ctypes
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

VIEW_LINE = re.compile(r"\[view\] y=([-\d.e+]+) page=(\d+) zoom=([-\d.e+]+) height=([-\d.e+]+)")
PAGED = 60  # pages of the document paged through side by side
PAGE_PITCH = 792 * 4 / 3 + 3 + 7 + 8  # a letter page with its shadow and the engine's gap, in document units


def make_pdf(path, pages, black_end=False):
    folder = tempfile.mkdtemp()
    contents = []
    for i in range(pages):
        lines = ["%%MediaBox 0 0 612 792", "%%Font F1 Helvetica", "BT /F1 11 Tf 72 720 Td 14 TL"]
        for line in range(45):
            lines.append("(Page %d, line %d: the quick brown fox jumps over the lazy dog again and again.) '" % (i + 1, line + 1))
        lines.append("ET")
        if black_end and i == pages - 1:
            # A page no text page looks like, so the screen tells when the end is reached.
            lines = ["%%MediaBox 0 0 612 792", "0 g 0 0 612 792 re f"]
        name = os.path.join(folder, "p%d.txt" % i)
        with open(name, "w") as f:
            f.write("\n".join(lines) + "\n")
        contents.append(name)
    subprocess.run(["mutool", "create", "-o", path] + contents, check=True)
    shutil.rmtree(folder)


class X:
    def __init__(self, display):
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.dpy = self.xlib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xlib.XFlush.argtypes = [ctypes.c_void_p]
        self.xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    def press(self, keysym):
        code = self.xlib.XKeysymToKeycode(self.dpy, keysym)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.xlib.XSync(self.dpy, 0)

    def resize_windows(self, width, height):
        """Sizes every top-level window, as a window manager would: there is none on this display."""
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                         ctypes.POINTER(ctypes.c_uint)]
        self.xlib.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_uint, ctypes.c_uint]
        self.xlib.XFree.argtypes = [ctypes.c_void_p]
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.xlib.XQueryTree(self.dpy, self.xlib.XDefaultRootWindow(self.dpy), ctypes.byref(root), ctypes.byref(parent),
                             ctypes.byref(children), ctypes.byref(count))
        for i in range(count.value):
            self.xlib.XMoveResizeWindow(self.dpy, children[i], 0, 0, width, height)
        if children:
            self.xlib.XFree(children)
        self.xlib.XSync(self.dpy, 0)

    def click(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.xlib.XSync(self.dpy, 0)


class Screen:
    """The X screen's pixels: how many are dark, as text on white paper is."""

    def __init__(self, display, width, height):
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XGetImage.restype = ctypes.POINTER(XImage)
        self.xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.xlib.XFree.argtypes = [ctypes.c_void_p]
        self.dpy = self.xlib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = self.xlib.XDefaultRootWindow(self.dpy)
        self.width, self.height = width, height

    def dark_pixels(self, step=1):
        image = self.xlib.XGetImage(self.dpy, self.root, 0, 0, self.width, self.height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return 0
        try:
            data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * self.height)
        finally:
            # XDestroyImage is a macro: the pixels and the structure are freed one by one.
            self.xlib.XFree(image.contents.data)
            self.xlib.XFree(image)
        return step * sum(1 for green in data[1::4 * step] if green < 96)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int)]


# Dark pixels that only a page of text gives: a window's own labels and icons stay far below.
TEXT_PIXELS = 5000


def end_reader(process, screen, home):
    """Ends a reader started on the screen and waits until its text is gone."""
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
    wait_for(lambda: screen.dark_pixels() < TEXT_PIXELS, 10)
    shutil.rmtree(home, ignore_errors=True)


def first_text(command, pdf, display, screen):
    """Seconds from start to the first text on the screen, and the memory then."""
    home = tempfile.mkdtemp(prefix="vellora-bench-")
    env = reader_env(display, home)
    started = time.monotonic()
    process = subprocess.Popen(command + [fresh_copy(pdf, home)], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: screen.dark_pixels() >= TEXT_PIXELS)
        return time.monotonic() - started, rss_mib(process.pid)
    finally:
        end_reader(process, screen, home)


def paging_cost(command, pdf, pages, display, screen, server):
    """CPU ms per page to page through PDF, one Page Down every 50 ms, until its black last page shows:
    the reader's and the X server's (process `server`), since a reader may draw in either."""
    home = tempfile.mkdtemp(prefix="vellora-bench-")
    x = X(display)
    process = subprocess.Popen(command + [fresh_copy(pdf, home)], env=reader_env(display, home),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # A fifth of the screen dark is the black page; a screen of text stays far below.
    at_end = lambda: screen.dark_pixels(7) > screen.width * screen.height // 5
    try:
        wait_for(lambda: screen.dark_pixels() >= TEXT_PIXELS)
        # The same window for both readers, so they draw the same pixels a page.
        x.resize_windows(1000, 800)
        wait_for(lambda: TEXT_PIXELS <= screen.dark_pixels() and not at_end())
        time.sleep(3)
        x.click(500, 400)
        cpu0, server0 = cpu_seconds(process.pid), cpu_seconds(server)
        deadline = time.monotonic() + 120
        # Twice in a row: a window being drawn anew can show dark for a moment.
        while not (at_end() and (time.sleep(0.1) or at_end())):
            if time.monotonic() > deadline:
                raise TimeoutError("%s did not reach the last page (%d dark pixels)" % (command[0], screen.dark_pixels()))
            x.press(0xff56)  # Page Down
            time.sleep(0.05)
        # The last presses' frames finish before the CPU is read.
        time.sleep(1)
        return (1000 * (cpu_seconds(process.pid) - cpu0) / pages, 1000 * (cpu_seconds(server) - server0) / pages)
    finally:
        end_reader(process, screen, home)


def fresh_copy(pdf, home):
    """The PDF under a new name: a reader that keeps where it was in a file (this one does, in an
    extended attribute) then starts on its first page."""
    copy = os.path.join(home, os.path.basename(pdf))
    shutil.copyfile(pdf, copy)
    return copy


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def views(log_path):
    with open(log_path, errors="replace") as f:
        return [tuple(float(g) for g in m.groups()) for m in VIEW_LINE.finditer(f.read())]


def wait_for(condition, limit=60):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.01)
    raise TimeoutError("the program did not get there in %d s" % limit)


def reader_env(display, home):
    """A fresh user without a session bus or settings, on the private display."""
    # Another reader shows pages at 100 % as this program does (96 pixels an inch), not fitted.
    settings = os.path.join(home, "config", "glib-2.0", "settings")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "keyfile"), "w") as f:
        f.write("[org/gnome/evince/default]\nsizing-mode='free'\nzoom=1.3333333333333333\n")
    return dict(os.environ, GSETTINGS_BACKEND="keyfile", DISPLAY=display, GDK_BACKEND="x11", GTK_A11Y="none", NO_AT_BRIDGE="1",
                WAYLAND_DISPLAY="", VELLORA_LOG_VIEW="1", HOME=home,
                DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(home, "no-bus"),
                XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_STATE_HOME=os.path.join(home, "state"),
                XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"))


def run_once(program, pdf, presses, display):
    home = tempfile.mkdtemp(prefix="vellora-bench-")
    env = reader_env(display, home)
    log_path = os.path.join(home, "program.log")
    x = X(display)
    started = time.monotonic()
    with open(log_path, "w") as log:
        process = subprocess.Popen([program, fresh_copy(pdf, home)], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        wait_for(lambda: views(log_path))
        first_frame = time.monotonic() - started
        rss_first = rss_mib(process.pid)
        # The start-up work ends and the pages ahead are drawn before the scrolling is measured.
        time.sleep(3)
        y0, _, zoom, _ = views(log_path)[-1]
        x.click(640, 600)
        cpu0, t0 = cpu_seconds(process.pid), time.monotonic()
        page_down = 0xff56
        for _ in range(presses):
            x.press(page_down)
            time.sleep(0.05)
        target = y0 + presses * 400

        def arrived():
            v = views(log_path)
            return v and abs(v[-1][0] - target) < 1e-6

        wait_for(arrived)
        cpu = cpu_seconds(process.pid) - cpu0
        wall = time.monotonic() - t0
        pages = (target - y0) / zoom / PAGE_PITCH
        return {"first frame s": first_frame, "RSS at first frame MiB": rss_first,
                "CPU per page ms": 1000 * cpu / pages, "scroll wall s": wall, "pages": pages,
                "RSS after scrolling MiB": rss_mib(process.pid)}
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build folder holding host/linux/vellora")
    parser.add_argument("--pdf")
    parser.add_argument("--presses", type=int, default=100)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--beside", help="another reader's command, timed to the first text the same way")
    args = parser.parse_args()
    program = os.path.join(args.build, "host/linux/vellora")
    work = tempfile.mkdtemp(prefix="vellora-bench-pdf-")
    pdf = args.pdf or os.path.join(work, "book.pdf")
    if not args.pdf:
        make_pdf(pdf, 340)
    # A white root window, so that only text makes dark pixels.
    xvfb = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-wr"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: os.path.exists("/tmp/.X11-unix/X97"), 10)
        results = [run_once(program, pdf, args.presses, ":97") for _ in range(args.runs)]
        if args.beside:
            screen = Screen(":97", 1280, 1024)
            paged = os.path.join(work, "paged.pdf")
            make_pdf(paged, PAGED, black_end=True)
            for run in results:
                for name, command in (("this program", [program]), (args.beside, args.beside.split())):
                    seconds, rss = first_text(command, pdf, ":97", screen)
                    run.update({"%s: first text s" % name: seconds, "%s: RSS then MiB" % name: rss})
                for name, command in (("this program", [program]), (args.beside, args.beside.split())):
                    own, server = paging_cost(command, paged, PAGED, ":97", screen, xvfb.pid)
                    run["%s: paging CPU/page ms" % name] = own
                    run["%s: X server's then ms" % name] = server
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    for key in results[0]:
        values = [r[key] for r in results]
        print("%-32s median %8.3f   (%s)" % (key, statistics.median(values), ", ".join("%.3f" % v for v in values)))


if __name__ == "__main__":
    sys.exit(main())
