"""The matrix's judgement of each run and its table."""

from emulators import EMULATORS


def judge(result, kinds):
    """The run's faults, as sentences; none when it went right."""
    faults = list(result["problems"])
    for check in result["checks"]:
        if check["wrong_count"]:
            faults.append("%s: %d of %d cells wrong" % (check["name"], check["wrong_count"],
                                                       check["checked"]))
    if "exit_code" in result and result["exit_code"] != 0:
        faults.append("exit code %d" % result["exit_code"])
    for what, right in result.get("restored", {}).items():
        if not right:
            faults.append("%s not restored" % what)
            if what == "cursor style":
                faults[-1] += " (before %s, after %s)" % (result.get("cursor_before"),
                                                          result.get("cursor_after"))
    if result["program"] == "appgen" and not result.get("file_right", False) and \
            not result["problems"]:
        faults.append("application file wrong: %s" % result.get("files"))
    return faults


def keys_right(result, kinds):
    """The kinds of key whose every checkpoint showed the right characters."""
    all_kinds = set().union(*kinds.values())
    wrong = set()
    for check in result["checks"]:
        if check["name"] in kinds and check.get("ink_wrong", 0):
            wrong |= kinds[check["name"]]
    if not result.get("file_right", False):
        wrong = all_kinds
    return len(all_kinds - wrong), len(all_kinds)


def table(results, kinds, versions):
    rows = []
    header = ("| emulator | version | TERM / COLORTERM | colour path | exact colours | window asked "
              "80x25 from 80x24 | cells right / checked | keys right | file right | restored | "
              "time |")
    rows.append(header)
    rows.append("|" + "---|" * 11)
    by_emulator = {}
    for result in results:
        by_emulator.setdefault(result["emulator"], []).append(result)
    rows_of = [(e.name, e.package) for e in EMULATORS]
    rows_of += [(name, None) for name in by_emulator if name not in dict(rows_of)]
    for name, package in rows_of:
        runs = by_emulator.get(name)
        if not runs:
            continue
        first = next((r for r in runs if "TERM" in r), runs[0])
        right = sum(c["right"] for r in runs for c in r["checks"])
        checked = sum(c["checked"] for r in runs for c in r["checks"])
        appgen = [r for r in runs if r["program"] == "appgen"]
        full = next((r for r in appgen if r["window"] == "80x25"), None)
        small = next((r for r in appgen if r["window"] == "80x24"), None)
        keys = "%d/%d" % keys_right(full, kinds) if full else "-"
        files = "yes" if appgen and all(r.get("file_right") for r in appgen) else "no"
        restored_parts = []
        for what in ("termios", "size", "palette", "cursor", "cursor style", "attributes"):
            # xterm.js has no cursor to look at: its runs say nothing of its style.
            # A cut connection's run judges the palette only.
            if all(r.get("restored", {}).get(
                    what, (what == "cursor style" and "restored" in r) or r.get("cut", False))
                   for r in runs):
                continue
            restored_parts.append("not " + what)
        restored = "yes" if not restored_parts else ", ".join(restored_parts)
        if small and "size_at_title" in small:
            grew = "yes (%s, back to %s)" % (small["size_at_title"], small.get("size_after")) \
                if small["size_at_title"] == "80x25" else "no: shows what fits"
        else:
            grew = "-"
        path = first.get("colour_path", "?")
        exact = "yes" if path in ("truecolour", "palette") else "no"
        if path == "palette":
            path = "palette (OSC 4), %s otherwise" % first.get("colour_mode")
        elif path == "truecolour" and first.get("colour_mode") != "truecolour":
            path = "truecolour (kept, not announced)"
        elif first.get("palette_entries_reported", 0) >= 16 and path != "truecolour":
            path += " (palette reported, writes ignored)"
        version = versions.get(package, "?") if package else first.get("version", "?")
        rows.append("| %s | %s | %s / %s | %s | %s | %s | %d / %d | %s | %s | %s | %s s |" % (
            name, version, first.get("TERM", "?"),
            first.get("COLORTERM", "") or "(unset)", path, exact, grew, right, checked, keys, files,
            restored, round(max(r.get("seconds", 0) for r in runs))))
    return "\n".join(rows)
