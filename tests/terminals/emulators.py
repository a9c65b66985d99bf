"""The emulators of the terminal matrix, the one list of them (the install
script takes their packages from here, the README points here): how each is
started for a window of a size, with the settings and the font the test
chooses, and the faults of its own that the matrix has seen."""

import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OVER_SSH = os.path.join(HERE, "over_ssh.sh")


class Emulator:
    def __init__(self, name, package, command, optional=False, note="", known=None, files=None,
                 fit=False, cut=False):
        self.name = name
        self.package = package
        self.command = command  # (columns, rows, argv) -> the emulator's command line
        self.optional = optional
        self.note = note
        # Files written into the emulator's fresh home directory before it
        # starts (its settings): {path in home: text}.
        self.files = files or {}
        # The emulator takes no size in cells: the matrix resizes its window
        # until the terminal has the size asked for.
        self.fit = fit
        # The programs run over a connection (over_ssh.sh) that the intro's
        # run cuts halfway: the terminal's palette must be as before.
        self.cut = cut
        # Runs ("appgen-80x24") in which the emulator itself is wrong, with the
        # evidence: their wrong cells are reported, and fail nothing.
        self.known = known or {}

    def slug(self):
        return "".join(c if c.isalnum() else "-" for c in self.name).strip("-")


QTERMINAL_SETTINGS = """[General]
AskOnExit=false
fontFamily=DejaVu Sans Mono
fontSize=12
MenuVisible=false
HideTabBarWithOneTab=true
ScrollbarPosition=0
SavePosOnExit=false
SaveSizeOnExit=false
showTerminalSizeHint=false
highlightCurrentTerminal=false
TerminalMargin=0
[MainWindow]
pos=@Point(0 0)
size=@Size(800 500)
"""


LXTERMINAL_SETTINGS = """[general]
fontname=DejaVu Sans Mono 12
hidescrollbar=true
hidemenubar=true
hideclosebutton=true
disallowbold=false
"""


def geometry(columns, rows):
    return "%dx%d" % (columns, rows)


def private_name(argv):
    """A name for a multiplexer's server that no other run shares: runs go
    on at once, each with its own."""
    return "matrix-%08x" % zlib.crc32(" ".join(argv).encode())


def in_tmux(columns, rows, argv):
    # The settings of the home directory (the emulator's files), a server of
    # the run's own; the pane's command is one shell word list.
    return ["xterm", "-geometry", geometry(columns, rows), "-e", "tmux", "-L",
            private_name(argv), "-f", ".tmux.conf", "new-session", " ".join(argv)]


EMULATORS = [
    Emulator("xterm", "xterm",
             lambda c, r, argv: ["xterm", "-geometry", geometry(c, r), "-e"] + argv),
    Emulator("xterm, allowWindowOps", "xterm",
             lambda c, r, argv: ["xterm", "-xrm", "XTerm*allowWindowOps: true", "-geometry",
                                 geometry(c, r), "-e"] + argv,
             note="xterm with window operations allowed (off by default)"),
    Emulator("rxvt-unicode", "rxvt-unicode",
             lambda c, r, argv: ["urxvt", "-geometry", geometry(c, r), "-e"] + argv),
    # st asks for Liberation Mono, whose block elements it draws with gaps:
    # the font it falls back to where that is not installed.
    Emulator("st", "stterm",
             lambda c, r, argv: ["st", "-f", "DejaVu Sans Mono:pixelsize=12:antialias=true:"
                                 "autohint=true", "-g", geometry(c, r), "-e"] + argv),
    Emulator("kitty", "kitty",
             lambda c, r, argv: ["kitty", "-o", "initial_window_width=%dc" % c, "-o",
                                 "initial_window_height=%dc" % r, "-o",
                                 "remember_window_size=no", "-o",
                                 # kitty stops blinking after 15 s without a
                                 # key: the style before and after the intro
                                 # would differ by that alone.
                                 "cursor_stop_blinking_after=0", "-o",
                                 "font_family=DejaVu Sans Mono"] + argv),
    Emulator("alacritty", "alacritty",
             lambda c, r, argv: ["alacritty", "-o", "window.dimensions.columns=%d" % c, "-o",
                                 "window.dimensions.lines=%d" % r, "-o",
                                 "font.normal.family=DejaVu Sans Mono", "-e"] + argv),
    Emulator("mlterm", "mlterm", lambda c, r, argv: ["mlterm", "-g", geometry(c, r), "-e"] + argv),
    Emulator("xfce4-terminal (VTE)", "xfce4-terminal",
             lambda c, r, argv: ["xfce4-terminal", "--disable-server",
                                 "--font=DejaVu Sans Mono 12", "--geometry=" + geometry(c, r),
                                 "-x"] + argv),
    # qterminal takes no size or font on its command line: its settings
    # file gives the font and leaves out the menu, tab and scroll bars, and
    # the matrix sizes the window.
    Emulator("qterminal", "qterminal",
             lambda c, r, argv: ["qterminal", "-e", " ".join(argv)],
             files={".config/qterminal.org/qterminal.ini": QTERMINAL_SETTINGS}, fit=True),
    Emulator("lxterminal (VTE)", "lxterminal",
             lambda c, r, argv: ["lxterminal", "--no-remote", "--geometry=" + geometry(c, r),
                                 "-e", " ".join(argv)],
             files={".config/lxterminal/lxterminal.conf": LXTERMINAL_SETTINGS}),
    Emulator("zutty", "zutty",
             lambda c, r, argv: ["zutty", "-font", "9x18", "-geometry", geometry(c, r), "-e"] +
             argv),
    Emulator("pterm", "pterm",
             lambda c, r, argv: ["pterm", "-fn", "client:DejaVu Sans Mono 12", "-geometry",
                                 geometry(c, r), "-e"] + argv),
    # Multiplexers inside xterm, as their users run them: tmux with its
    # status line (an 80x24 window gives an 80x23 pane), under both the
    # TERM tmux recommends and the one most configurations still set; GNU
    # screen with its own.
    Emulator("tmux in xterm (tmux-256color)", "tmux",
             lambda c, r, argv: in_tmux(c, r, argv),
             files={".tmux.conf": "set -g default-terminal tmux-256color\n"}),
    Emulator("tmux in xterm (screen-256color)", "tmux",
             lambda c, r, argv: in_tmux(c, r, argv),
             files={".tmux.conf": "set -g default-terminal screen-256color\n"}),
    Emulator("GNU screen in xterm", "screen",
             lambda c, r, argv: ["xterm", "-geometry", geometry(c, r), "-e", "screen", "-S",
                                 private_name(argv), "-c", "screenrc"] + argv,
             files={"screenrc": "startup_message off\nterm screen-256color\n"}),
    # ssh to this machine in xterm, from a private sshd started for the
    # run; the intro's run cuts the connection halfway.
    Emulator("ssh to 127.0.0.1 in xterm", "openssh-server",
             lambda c, r, argv: ["xterm", "-geometry", geometry(c, r), "-e", "/bin/sh",
                                 OVER_SSH] + argv[2:], cut=True),
    Emulator("konsole", "konsole",
             lambda c, r, argv: ["konsole", "--nofork", "-p", "Font=DejaVu Sans Mono,12", "-p",
                                 "TerminalColumns=%d" % c, "-p", "TerminalRows=%d" % r, "-e"] +
             argv,
             optional=True, note="started without a session bus",
             known={"appgen-80x24": "konsole grows its window for the 25th row but draws its "
                                    "cells 18 px higher, the top row under its own tool bar "
                                    "(screenshots personal.png, menu.png)"}),
]

# (program, columns, rows): the window each run opens with.
RUNS = [("loader", 80, 24), ("appgen", 80, 25), ("appgen", 80, 24)]
