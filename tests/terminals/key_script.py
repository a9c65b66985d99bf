"""The key script the matrix types into appgen (typical_application.keys)
and the names xdotool gives its keys."""

import os

KEY_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "typical_application.keys")


# What xdotool calls the keys of the key script.
XDOTOOL_KEYS = {
    "Enter": "Return", "Tab": "Tab", "ShiftTab": "shift+Tab", "Up": "Up", "Down": "Down",
    "Left": "Left", "Right": "Right", "Insert": "Insert", "Delete": "Delete",
    "Backspace": "BackSpace", "CtrlX": "ctrl+x", "x": "x",
}


def read_key_script(path):
    """Steps: ("type", text), ("keys", [names]) or ("check", name)."""
    steps = []
    with open(path) as script:
        for line in script:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            verb, _, rest = line.partition(" ")
            if verb == "type":
                steps.append(("type", rest))
            elif verb == "key":
                steps.append(("keys", rest.split()))
            elif verb == "check":
                steps.append(("check", rest))
            else:
                raise ValueError("unknown step " + verb)
    return steps


def key_kinds(steps):
    """For each checkpoint, the kinds of key used since the last one."""
    kinds = {}
    since = set()
    for verb, value in steps:
        if verb == "type":
            since.add("text")
        elif verb == "keys":
            since.update(value)
        else:
            kinds[value] = set(since)
            since = set()
    return kinds
