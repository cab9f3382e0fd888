#!/usr/bin/env python3
"""trx-ctl's wall times, each against its reference in the same run:

  scan   `trx-ctl scan` from start to exit, on a line held to 19200 bit/s,
         against the scan's own schedule (sixteen IDs, six 50 ms ticks each:
         4.8 s) -- what the program adds to the line's own time;
  get    `trx-ctl get ID` (its scan, then one loudspeaker's settings from
         the settings block the scan read) against `trx-ctl scan` alone,
         runs taken in turn, so the difference is what get itself costs.

Needs only Python 3 and the build; nothing here is a test.

    bench/ctl-figures.py [--build build] [--runs 5] [--count 3]
"""

import argparse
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
    args = parser.parse_args()
    ctl = os.path.join(args.build, "tools", "ctl", "trx-ctl")
    linesim = os.path.join(args.build, "tools", "linesim", "trx-linesim")
    for program in (ctl, linesim):
        if not os.access(program, os.X_OK):
            sys.exit("no %s: build first" % program)

    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, XDG_CONFIG_HOME=folder)
        sim = subprocess.Popen([linesim, "--count", str(args.count), "--baud", "19200"], stdout=subprocess.PIPE,
                               text=True)
        try:
            port = sim.stdout.readline().strip()

            def timed(*command):
                start = time.perf_counter()
                done = subprocess.run([ctl, "--port", port, *command], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, env=env, stdin=subprocess.DEVNULL)
                took = time.perf_counter() - start
                if done.returncode != 0:
                    sys.exit("trx-ctl %s exited %d" % (" ".join(command), done.returncode))
                return took

            scans, gets = [], []
            for _ in range(args.runs):
                scans.append(timed("scan"))
                gets.append(timed("get", "1"))
        finally:
            sim.terminate()
            sim.wait()

    scan = statistics.median(scans)
    get = statistics.median(gets)
    print("%d loudspeakers, %d runs each, medians (min .. max)" % (args.count, args.runs))
    print("scan      %.3f s (%.3f .. %.3f)  schedule %.3f s  ratio %.3f  added %+.0f ms" %
          (scan, min(scans), max(scans), SCHEDULE_S, scan / SCHEDULE_S, (scan - SCHEDULE_S) * 1000))
    print("get 1     %.3f s (%.3f .. %.3f)  scan     %.3f s  ratio %.3f  added %+.0f ms" %
          (get, min(gets), max(gets), scan, get / scan, (get - scan) * 1000))


if __name__ == "__main__":
    main()
