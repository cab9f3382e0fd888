#!/usr/bin/env python3
"""trx-ctl's wall times, each against its reference in the same run:

  scan   `trx-ctl scan` from start to exit, on a line held to 19200 bit/s,
         against the scan's own schedule (sixteen IDs, six 50 ms ticks each:
         4.8 s) -- what the program adds to the line's own time;
  get    `trx-ctl get ID` (its scan, then one loudspeaker's settings from
         the settings block the scan read) against `trx-ctl scan` alone,
         runs taken in turn, so the difference is what get itself costs;
  set    `trx-ctl set 1 level=...` from the process's start to the value's
         frame at the far end (the simulator's log stamps each frame as it
         reads it), alone on the line; with --before, against another
         build's trx-ctl (say main before a change), runs taken in turn;
  editor the same set through a running trx-editor (Qt's offscreen
         platform) that holds the line and polls it, taken after the alone
         runs of the same run, on the same line.

Needs only Python 3 and the build; nothing here is a test.

    bench/ctl-figures.py [--build build] [--runs 5] [--count 3] [--before OTHER/trx-ctl] [--only set]
                          [--editor build/app/trx-editor]
"""

import argparse
import datetime
import os
import statistics
import subprocess
import sys
import tempfile
import time

SCHEDULE_S = 16 * 6 * 0.050  # CDeviceScan: kIds IDs, six kTickMs ticks each


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--count", type=int, default=3, help="loudspeakers on the simulated line")
    parser.add_argument("--before", help="another trx-ctl whose set is timed in turn with this build's")
    parser.add_argument("--only", choices=["scan", "get", "set", "editor"], help="one figure alone")
    parser.add_argument("--editor", help="the editor that holds the line for the last figure (default: the build's)")
    args = parser.parse_args()
    ctl = os.path.join(args.build, "tools", "ctl", "trx-ctl")
    linesim = os.path.join(args.build, "tools", "linesim", "trx-linesim")
    editor = os.path.abspath(args.editor or os.path.join(args.build, "app", "trx-editor"))
    for program in (ctl, linesim) + ((editor,) if args.only in (None, "editor") else ()):
        if not os.access(program, os.X_OK):
            sys.exit("no %s: build first" % program)

    with tempfile.TemporaryDirectory() as folder:
        # The runtime folder is the run's own (mkdtemp makes it 0700): the
        # editor's session socket goes there, and trx-ctl looks there.
        env = dict(os.environ, XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder)
        log = os.path.join(folder, "line.log")
        sim = subprocess.Popen([linesim, "--count", str(args.count), "--baud", "19200", "--log", log],
                               stdout=subprocess.PIPE, text=True)
        try:
            port = sim.stdout.readline().strip()

            def timed(*command, program=ctl):
                start = time.perf_counter()
                done = subprocess.run([program, "--port", port, *command], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, env=env, stdin=subprocess.DEVNULL)
                took = time.perf_counter() - start
                if done.returncode != 0:
                    sys.exit("%s %s exited %d" % (program, " ".join(command), done.returncode))
                return took

            def to_frame(value, program):
                """Seconds from the start of `trx-ctl set` to its frame in the simulator's log."""
                seen = os.path.getsize(log)
                start = datetime.datetime.now()
                timed("set", "1", "level=%d" % value, program=program)
                # The simulator logs what it read; it may still be writing.
                until = time.monotonic() + 5
                while time.monotonic() < until:
                    with open(log) as f:
                        f.seek(seen)
                        lines = f.read().splitlines()
                    for i, line in enumerate(lines[:-1]):
                        if " in  " in line and lines[i + 1].strip().startswith("= Settings value: MASTER LEVEL"):
                            stamp = datetime.datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f")
                            return (stamp - start).total_seconds()
                    time.sleep(0.01)
                sys.exit("no level frame from %s" % program)

            scans, gets, sets, befores, throughs = [], [], [], [], []
            for run in range(args.runs):
                if args.only in (None, "scan"):
                    scans.append(timed("scan"))
                if args.only in (None, "get"):
                    gets.append(timed("get", "1"))
                if args.only in (None, "set"):
                    sets.append(to_frame(-6 - run % 2, ctl))
                    if args.before:
                        befores.append(to_frame(-6 - run % 2, args.before))
            if args.only in (None, "editor"):
                throughs = through_editor(editor, env, folder, port, args.runs, ctl, timed, to_frame)
        finally:
            sim.terminate()
            sim.wait()

    print("%d loudspeakers, %d runs each, medians (min .. max)" % (args.count, args.runs))
    scan = statistics.median(scans) if scans else None
    if scans:
        print("scan      %.3f s (%.3f .. %.3f)  schedule %.3f s  ratio %.3f  added %+.0f ms" %
              (scan, min(scans), max(scans), SCHEDULE_S, scan / SCHEDULE_S, (scan - SCHEDULE_S) * 1000))
    if gets and scan:
        get = statistics.median(gets)
        print("get 1     %.3f s (%.3f .. %.3f)  scan     %.3f s  ratio %.3f  added %+.0f ms" %
              (get, min(gets), max(gets), scan, get / scan, (get - scan) * 1000))
    if throughs:
        through = statistics.median(throughs)
        print("editor    %.0f ms (%.0f .. %.0f) through the running editor, from start to the frame at the far end%s" %
              (through * 1000, min(throughs) * 1000, max(throughs) * 1000,
               "  alone/editor %.1f" % (statistics.median(sets) / through) if sets else ""))
    if sets:
        one = statistics.median(sets)
        print("set 1     %.0f ms (%.0f .. %.0f) from start to the frame at the far end" %
              (one * 1000, min(sets) * 1000, max(sets) * 1000))
        if befores:
            before = statistics.median(befores)
            print("before    %.0f ms (%.0f .. %.0f)  ratio %.3f" %
                  (before * 1000, min(befores) * 1000, max(befores) * 1000, one / before))

def through_editor(editor, env, folder, port, runs, ctl, timed, to_frame):
    """The set's times through an editor started on the line, which then goes."""
    os.makedirs(os.path.join(folder, "Ostra Audio"), exist_ok=True)
    with open(os.path.join(folder, "Ostra Audio", "T-RX Editor.ini"), "w") as ini:
        ini.write("[Ports]\nCOM1=%s\n" % port)
    process = subprocess.Popen([editor, "--scan"], env=dict(env, QT_QPA_PLATFORM="offscreen"), cwd=folder,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    try:
        until = time.monotonic() + 30
        while not any(n.startswith("trx-session-") for n in os.listdir(folder)):
            if time.monotonic() > until or process.poll() is not None:
                sys.exit("the editor did not take the line")
            time.sleep(0.05)
        # Its scan answers once it has ended; the sets then find the loudspeakers known.
        timed("scan")
        return [to_frame(-6 - run % 2, ctl) for run in range(runs)]
    finally:
        process.terminate()
        process.wait()


if __name__ == "__main__":
    main()
