#!/usr/bin/env python3
"""PuTTY as a board's caller, in the UTF-8 mode it has by default: the door
finds out that the terminal takes UTF-8 and sends the PC's glyphs so, and
PuTTY then shows the title exactly as a PuTTY set to CP437 shows the door's
CP437 bytes (the terminals of bulletin boards). The PuTTY in UTF-8 mode
given CP437 bytes (the door told so) shows something else, the hatched
boxes callers saw before: the check can tell them apart.

Usage: putty_charset_check.py APPGEN
Each PuTTY runs on a virtual X server of its own run, with a font the check
names (DejaVu Sans Mono), against socat serving the door on a loopback port.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "terminals"))
import screenshot  # noqa: E402

FONT = "client:DejaVu Sans Mono 12"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_display():
    for number in range(90, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and \
                not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise RuntimeError("no free X display")


def title_area(image):
    """PuTTY's window without its bottom rows: the title's tagline there is
    picked at random and animated."""
    return image.crop(0, 0, image.width, image.height * 4 // 5)


def putty_window(display, env):
    """The visible PuTTY window with the largest area, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "putty"],
                           capture_output=True, text=True, env=env)
    best, area = None, 0
    for window in found.stdout.split():
        geometry = subprocess.run(["xdotool", "getwindowgeometry", window],
                                  capture_output=True, text=True, env=env).stdout
        size = geometry.split("Geometry: ")[-1].split()[0] if "Geometry: " in geometry else "0x0"
        width, height = (int(n) for n in size.split("x"))
        if width * height > area:
            best, area = window, width * height
    return best


def settle(display, env, timeout=60):
    """The title's area once PuTTY has drawn it: not blank, and the same
    twice half a second apart."""
    end = time.time() + timeout
    last = None
    while time.time() < end:
        window = putty_window(display, env)
        if window is None:
            time.sleep(0.2)
            continue
        image = title_area(screenshot.take(display, window))
        lit = sum(1 for p in image.pixels[::97] if p != 0)
        if lit > 200 and last is not None and image.width == last.width and \
                image.pixels == last.pixels:
            return image
        last = image
        time.sleep(0.5)
    raise RuntimeError("PuTTY showed no steady picture")


def shot(appgen, home, display, session, door_options):
    port = free_port()
    saves = os.path.join(home, "saves")
    os.makedirs(saves, exist_ok=True)
    door = " ".join([appgen, "--door", "--telnet", "--save-dir", saves] + door_options)
    board = subprocess.Popen(["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % port,
                              "EXEC:" + door], stderr=subprocess.DEVNULL)
    env = dict(os.environ, HOME=home, DISPLAY=display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    try:
        time.sleep(0.3)
        putty = subprocess.Popen(["putty", "-load", session, "-fn", FONT, "-telnet", "-P",
                                  str(port), "127.0.0.1"], env=env, stderr=subprocess.DEVNULL)
        try:
            image = settle(display, env)
        finally:
            putty.kill()
            putty.wait()
    finally:
        board.kill()
        board.wait()
    return image


def main():
    appgen = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix="velko-putty-")
    display = free_display()
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten",
                               "tcp"], stderr=subprocess.DEVNULL)
    try:
        sessions = os.path.join(home, ".putty", "sessions")
        os.makedirs(sessions)
        with open(os.path.join(sessions, "cp437"), "w") as out:
            out.write("LineCodePage=CP437\nUTF8Override=0\nTermWidth=80\nTermHeight=25\n")
        with open(os.path.join(sessions, "utf8"), "w") as out:
            out.write("TermWidth=80\nTermHeight=25\n")  # PuTTY's own default: UTF-8
        time.sleep(1)
        reference = shot(appgen, home, display, "cp437", ["--charset", "cp437"])
        found_out = shot(appgen, home, display, "utf8", [])
        told_cp437 = shot(appgen, home, display, "utf8", ["--charset", "cp437"])
        same = sum(1 for a, b in zip(reference.pixels, found_out.pixels) if a != b)
        wrong = sum(1 for a, b in zip(reference.pixels, told_cp437.pixels) if a != b)
        print("PuTTY in UTF-8 mode, the door finding out: %d pixels differ from PuTTY in CP437 "
              "mode; told CP437 instead: %d" % (same, wrong))
        if same != 0 or wrong == 0:
            for name, image in (("reference", reference), ("utf8", found_out),
                                ("told-cp437", told_cp437)):
                image.write_png(os.path.join(os.getcwd(), "putty-%s.png" % name))
            print("FAILED (pictures in putty-*.png)")
            return 1
        print("putty: the title shows right in PuTTY's UTF-8 mode")
        return 0
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
