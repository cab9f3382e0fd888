#!/usr/bin/env python3
"""`trx-ctl send` of a 16-record project that differs in one value per
loudspeaker, against the same send as sixteen whole settings blocks: on
trx-ctl's own line, and through a running trx-editor (Qt's offscreen
platform), whose "Send Project to Loudspeakers" sends it then.

Each figure is the wall time from the start of `trx-ctl send` to the last
frame the simulator reads from it (its log stamps each frame), on a line
held to 19200 bit/s; both include the same scan, so the scan alone is given
too. The whole-block reference is the project with every record's crossover
moved one step, which goes out as a block per loudspeaker.

Needs only Python 3 and the build; nothing here is a test.

    bench/send-figures.py [--build build] [--runs 3] [--no-editor]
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
    parser.add_argument("--no-editor", action="store_true", help="trx-ctl's own line only")
    args = parser.parse_args()
    ctl = os.path.abspath(os.path.join(args.build, "tools", "ctl", "trx-ctl"))
    linesim = os.path.abspath(os.path.join(args.build, "tools", "linesim", "trx-linesim"))
    editor = os.path.abspath(os.path.join(args.build, "app", "trx-editor"))
    print("16 loudspeakers at 19200 bit/s, %d runs, medians (min .. max)" % args.runs)
    Measure(args, ctl, linesim, None, "trx-ctl's own line")
    if not args.no_editor:
        Measure(args, ctl, linesim, editor, "through the running editor")


def Measure(args, ctl, linesim, editor_program, title):
    for program in (ctl, linesim) + ((editor_program,) if editor_program else ()):
        if not os.access(program, os.X_OK):
            sys.exit("no %s: build first" % program)

    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder, QT_QPA_PLATFORM="offscreen")
        log = os.path.join(folder, "line.log")
        sim = subprocess.Popen([linesim, "--count", "16", "--baud", "19200", "--log", log],
                               stdout=subprocess.PIPE, text=True)
        editor = None
        try:
            port = sim.stdout.readline().strip()
            if editor_program:
                # The editor holds the line; trx-ctl's commands go through it.
                os.makedirs(os.path.join(folder, "Ostra Audio"))
                with open(os.path.join(folder, "Ostra Audio", "T-RX Editor.ini"), "w") as ini:
                    ini.write("[Ports]\nCOM1=%s\n" % port)
                editor = subprocess.Popen([editor_program, "--scan"], env=env, cwd=folder, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                until = time.monotonic() + 60
                while time.monotonic() < until and not any(n.startswith("trx-session-") for n in os.listdir(folder)):
                    time.sleep(0.05)
                time.sleep(8)  # its scan of sixteen at 19200 bit/s

            def run(*command):
                done = subprocess.run([ctl, "--port", port, *command], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, env=env, stdin=subprocess.DEVNULL)
                if done.returncode != 0:
                    sys.exit("trx-ctl %s exited %d" % (" ".join(command), done.returncode))

            def to_last_frame(*command, settings_only=False):
                """Seconds from the start of `command` to the last frame it wrote; with
                `settings_only` the last settings value or block, so that the editor's
                status polling and goodbye do not count."""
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
                        if " in  " not in line:
                            continue
                        frame = line.split(" in  ", 1)[1].split()
                        if settings_only and not (len(frame) > 6 and frame[5] == "01" and frame[6] == "02"):
                            continue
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
                # The editor asks each loudspeaker edited whether it took the edit; a
                # send waits for those answers, which are no part of the send.
                time.sleep(2 if editor_program else 0)
                singles.append(to_last_frame("send", project, settings_only=True))
                wholes.append(to_last_frame("send", blocks, settings_only=True))
                run("send", project)
                run("set", "all", "level=-6")
                run("send", project)
        finally:
            if editor:
                editor.terminate()
                editor.wait()
            sim.terminate()
            sim.wait()

    def figure(values):
        return "%.3f s (%.3f .. %.3f)" % (statistics.median(values), min(values), max(values))

    scan = statistics.median(scans)
    print(title + (": the scan answers from the editor's last one" if editor_program else ""))
    print("scan alone                 %s" % figure(scans))
    print("send, one value each       %s  after the scan %+.0f ms" %
          (figure(singles), (statistics.median(singles) - scan) * 1000))
    print("send, sixteen whole blocks %s  after the scan %+.0f ms" %
          (figure(wholes), (statistics.median(wholes) - scan) * 1000))


if __name__ == "__main__":
    main()
