#!/usr/bin/env python3
"""The terminal matrix: appgen and loader in the terminal emulators people
use, each under its own virtual X server, driven with real key events and
checked cell by cell from screenshots; xterm.js (headless, from node) beside
them, checked from its buffer.

Every emulator sets TERM and COLORTERM as it does for its users, and opens
with its own defaults (a fresh home directory) except for the window size,
which each run sets: the intro in 80x24 (where most emulators open), appgen
in 80x25 and in 80x24 (where it asks for a row more); and the font, which
the test chooses, so that what else is installed changes nothing.
emulators.py is the one list of the emulators (install-terminal-deps.sh
installs their packages from it); a run's steps are in run.py (with its
processes in session.py and its screen checks in screens.py), the
calibration screen in calibration.py, the key script in key_script.py and
the table in report.py.

  matrix.py --build build/release [--only NAME...] [--jobs N] [--out DIR]

Writes DIR/report.md (the table and the faults found), DIR/results.json and,
for every screen that was not right, the screenshot beside the list of wrong
cells. Exits non-zero when a run went wrong."""


import argparse
import concurrent.futures
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from emulators import EMULATORS, RUNS  # noqa: E402
from key_script import KEY_SCRIPT, key_kinds, read_key_script  # noqa: E402
from report import judge, table  # noqa: E402
from run import Run, read  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def package_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                            capture_output=True, text=True)
    return result.stdout.strip() or "?"


RUN_TIMEOUT = 150


class RunTimeout(Exception):
    pass


def on_alarm(signum, frame):
    raise RunTimeout("the run took longer than %d s" % RUN_TIMEOUT)


def run_one(arguments):
    emulator_index, program, columns, rows, build, expected_path, out = arguments
    with open(expected_path) as f:
        expected = json.load(f)
    run = Run(EMULATORS[emulator_index], program, columns, rows, build, expected, out)
    started = time.time()
    # A run that hangs (an emulator that stops answering) ends as a failed
    # run with its reason, and its processes stopped.
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(RUN_TIMEOUT)
    try:
        result = run.run()
    finally:
        signal.alarm(0)
    result["seconds"] = round(time.time() - started, 1)
    return result


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--out", default=None)
    parser.add_argument("--only", nargs="*", default=None, help="emulator names")
    parser.add_argument("--runs", nargs="*", default=None, help="e.g. appgen-80x25")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--no-xtermjs", action="store_true")
    parser.add_argument("--packages", action="store_true",
                        help="print the emulators' Debian packages, one a line, and stop")
    return parser.parse_args()


def write_expected_screens(build, out):
    """The screens each program must show, from the headless runs: program -> JSON file."""
    expected_tool = os.path.join(build, "tests", "terminals", "expected_screens")
    expected = {}
    for program in ("appgen", "loader"):
        path = os.path.join(out, "expected-%s.json" % program)
        command = [expected_tool, program] + ([KEY_SCRIPT] if program == "appgen" else []) + [path]
        subprocess.run(command, check=True)
        expected[program] = path
    return expected


def plan_runs(args, build, expected, out):
    """One job a run of a program in a window of an installed emulator."""
    jobs = []
    for index, emulator in enumerate(EMULATORS):
        if args.only and emulator.name not in args.only and emulator.slug() not in args.only:
            continue
        if shutil.which(emulator.command(80, 24, ["true"])[0]) is None:
            print("%s: not installed" % emulator.name)
            continue
        for program, columns, rows in RUNS:
            if args.runs and "%s-%dx%d" % (program, columns, rows) not in args.runs:
                continue
            jobs.append((index, program, columns, rows, build, expected[program], out))
    return jobs


def print_result(result, kinds):
    faults = judge(result, kinds)
    print("%-24s %-14s %5.1f s  %s" % (result["emulator"], result["program"] + " " +
                                       result["window"], result.get("seconds", 0),
                                       "right" if not faults else "; ".join(faults)),
          flush=True)


def run_all(jobs, args, build, out, kinds):
    """The emulators' runs, side by side, and xterm.js's row beside them."""
    results = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_one, job) for job in jobs]
        xtermjs = None
        if not args.no_xtermjs and not args.only:
            xtermjs = subprocess.Popen(
                ["node", os.path.join(HERE, "xtermjs_row.mjs"), "--build", build, "--out", out],
                stdout=subprocess.PIPE, text=True)
        for future in concurrent.futures.as_completed(futures):
            result = future.result()
            results.append(result)
            print_result(result, kinds)
        if xtermjs:
            output, _ = xtermjs.communicate(timeout=600)
            for line in output.splitlines():
                if line.startswith("{"):
                    result = json.loads(line)
                    results.append(result)
                    print_result(result, kinds)
    return results


def sort_results(results, kinds, out):
    """The runs that failed, those whose faults are the emulator's known ones
    (with why), and the report's lines for emulators that could not start."""
    failed = []
    excused = []
    skips = []
    for result in results:
        faults = judge(result, kinds)
        emulator = next((e for e in EMULATORS if e.name == result["emulator"]), None)
        run_key = "%s-%s" % (result["program"], result["window"])
        if result["problems"] and "TERM" not in result:
            # Installed, but it never got as far as running our script: it
            # cannot start here (no display it accepts, no session bus...).
            # Recorded with its own words, and skipped.
            log = os.path.join(out, emulator.slug() if emulator else "?", run_key, "emulator.log")
            evidence = read(os.path.dirname(log), "emulator.log") or ""
            skips.append("- %s, %s: did not start headless (%s); its log ends: %s" % (
                result["emulator"], run_key, "; ".join(result["problems"]),
                " | ".join(evidence.splitlines()[-3:])))
        elif faults and emulator and run_key in emulator.known and not result["problems"]:
            excused.append((result, faults, emulator.known[run_key]))
        elif faults and not (emulator and emulator.optional and result["problems"]):
            failed.append((result, faults))
    return failed, excused, skips


def report_lines(results, kinds, versions, elapsed, failed, excused, skips):
    report = ["# Terminal matrix", "", table(results, kinds, versions), "",
              "%d runs in %.0f s." % (len(results), elapsed), ""]
    for result, faults in failed:
        report.append("- %s, %s %s: %s" % (result["emulator"], result["program"],
                                          result["window"], "; ".join(faults)))
        for check in result["checks"]:
            for line in check["wrong"][:8]:
                report.append("  - %s %s" % (check["name"], line))
    report.extend(skips)
    for result, faults, why in excused:
        report.append("- %s, %s %s (the emulator's fault: %s): %s" % (
            result["emulator"], result["program"], result["window"], why, "; ".join(faults)))
    return report


def main():
    args = parse_arguments()
    if args.packages:
        print("\n".join(sorted({e.package for e in EMULATORS})))
        return 0
    build = os.path.abspath(args.build)
    out = os.path.abspath(args.out or os.path.join(build, "terminal-matrix"))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    expected = write_expected_screens(build, out)
    kinds = key_kinds(read_key_script(KEY_SCRIPT))
    jobs = plan_runs(args, build, expected, out)
    versions = {e.package: package_version(e.package) for e in EMULATORS}

    started = time.time()
    results = run_all(jobs, args, build, out, kinds)
    elapsed = time.time() - started

    failed, excused, skips = sort_results(results, kinds, out)
    report = report_lines(results, kinds, versions, elapsed, failed, excused, skips)
    with open(os.path.join(out, "report.md"), "w") as f:
        f.write("\n".join(report) + "\n")
    with open(os.path.join(out, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    print("\n".join(report))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
