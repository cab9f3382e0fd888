#!/usr/bin/env python3
"""`trx-ctl send` of a 16-record project that differs in one value per
loudspeaker, against the same send as sixteen whole settings blocks.

Each figure is the wall time from the start of `trx-ctl send` to the last
frame the simulator reads from it (its log stamps each frame), on a line
held to 19200 bit/s; both include the same scan, so the scan alone is given
too. The whole-block reference is the project with every record's crossover
moved one step, which goes out as a block per loudspeaker.

Needs only Python 3 and the build; nothing here is a test.

    bench/send-figures.py [--build build] [--runs 3]
"""

import argparse
import datetime
import os
import statistics
import subprocess
import sys
import tempfile
import time

RECORD = 44
XOVER_FREQ = 2 + 3 + 2 + 30 + 1  # offset of the crossover frequency in a record


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    ctl = os.path.join(args.build, "tools", "ctl", "trx-ctl")
    linesim = os.path.join(args.build, "tools", "linesim", "trx-linesim")
    for program in (ctl, linesim):
        if not os.access(program, os.X_OK):
            sys.exit("no %s: build first" % program)

    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, XDG_CONFIG_HOME=folder)
        log = os.path.join(folder, "line.log")
        sim = subprocess.Popen([linesim, "--count", "16", "--baud", "19200", "--log", log],
                               stdout=subprocess.PIPE, text=True)
        try:
            port = sim.stdout.readline().strip()

            def run(*command):
                done = subprocess.run([ctl, "--port", port, *command], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, env=env, stdin=subprocess.DEVNULL)
                if done.returncode != 0:
                    sys.exit("trx-ctl %s exited %d" % (" ".join(command), done.returncode))

            def to_last_frame(*command):
                """Seconds from the start of `command` to the last frame it wrote."""
                seen = os.path.getsize(log)
                start = datetime.datetime.now()
                t0 = time.perf_counter()
                run(*command)
                took = time.perf_counter() - t0
                time.sleep(0.5)  # what is still on its way is logged
                last = None
                with open(log) as f:
                    f.seek(seen)
                    for line in f:
                        if " in  " in line:
                            last = datetime.datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f")
                return (last - start).total_seconds() if last else took

            project = os.path.join(folder, "p16.ksy")
            blocks = os.path.join(folder, "p16x.ksy")
            run("save", project)
            with open(project, "rb") as f:
                data = bytearray(f.read())
            for k in range(len(data) // RECORD):
                data[k * RECORD + XOVER_FREQ] = (data[k * RECORD + XOVER_FREQ] + 1) % 100
            with open(blocks, "wb") as f:
                f.write(data)

            scans, singles, wholes = [], [], []
            for _ in range(args.runs):
                scans.append(to_last_frame("scan"))
                run("set", "all", "level=-3")
                singles.append(to_last_frame("send", project))
                wholes.append(to_last_frame("send", blocks))
                run("send", project)
                run("set", "all", "level=-6")
                run("send", project)
        finally:
            sim.terminate()
            sim.wait()

    def figure(values):
        return "%.3f s (%.3f .. %.3f)" % (statistics.median(values), min(values), max(values))

    scan = statistics.median(scans)
    print("16 loudspeakers at 19200 bit/s, %d runs, medians (min .. max)" % args.runs)
    print("scan alone                 %s" % figure(scans))
    print("send, one value each       %s  after the scan %+.0f ms" %
          (figure(singles), (statistics.median(singles) - scan) * 1000))
    print("send, sixteen whole blocks %s  after the scan %+.0f ms" %
          (figure(wholes), (statistics.median(wholes) - scan) * 1000))


if __name__ == "__main__":
    main()
