#!/usr/bin/env python3
"""The editor's process-level figures, each with the reference it is
measured against in the same run and their ratio:

  first frame  from starting trx-editor to its first frame on the screen,
               against trx-plain-window (a plain Qt window) started the same
               way, runs taken in turn (trx-editor --trace-start tells where
               the time goes);
  idle         CPU and wake-ups a second of the editor connected to
               trx-linesim, before a scan, against the same editor without a
               port (and a plain Qt window, for scale);
  idle, polled the same after a scan, while the editor polls the three
               simulated loudspeakers five times a second: wake-ups per poll,
               the polls counted as the simulator logs them in the same
               window, against trx-plain-window --poll, the same request and
               read five times a second in a plain Qt window (the toolkit's
               floor), its polls counted the same way;
  fast sweep   trx-sweep-bench --fast-sweep on a line held to 19200 bit/s:
               200 distinct values a second for 2 s and for 6 s, steps 1 to
               9 ms apart from a random start against the pacer, then MUTE
               0 to 15 ms after the last edit: how long after the last edit
               the final value, and after the click the MUTE, reach the
               simulator (the far end), median and worst of --fast-runs runs,
               against a single edit and a MUTE after it (a sweep of 0 s);
  edit to wire trx-sweep-bench --window-edits on the X display, COMP ON
               clicked with X test events: from each click to the first byte
               of its frame at the far end of a pseudo-terminal the script
               reads itself, none left out, against an X round trip;
  memory       resident memory (Rss of /proc/PID/smaps_rollup) of the
               editor after a scan of 16 simulated loudspeakers and then
               each minute for --memory-seconds, against trx-plain-window
               running beside it for the same time (with --before, that
               build's editor on a line of its own beside them too);
  sweep        trx-sweep-bench on a line held to 19200 bit/s: frames
               written and dropped, edit to the editor's write() of its first
               byte (p50/p99, taken inside the editor, not at the far end),
               and the time from the last edit that changed the value until
               the simulator holds it, against the time a single edit takes
               to be held.

Runs on a private Xvfb display when Xvfb is installed, else on Qt's
offscreen platform. Needs only Python 3 and the build. With --before BUILD
the first frame, idle polling, fast sweep and memory figures of that build (an earlier state of
the program) are taken in the same run, runs in turn, and shown beside.

    bench/process-figures.py [--build build] [--runs 10] [--idle-seconds 10]
                             [--before BUILD]
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from datetime import datetime

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def log(text):
    print(text, flush=True)


class Display:
    """A private Xvfb display (the server picks a free number) or offscreen."""

    def __init__(self, kind):
        self.server = None
        self.env = {}
        if kind == "offscreen" or (kind == "auto" and shutil.which("Xvfb") is None):
            self.env = {"QT_QPA_PLATFORM": "offscreen"}
            self.name = "offscreen"
            return
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            raise SystemExit("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.env = {"QT_QPA_PLATFORM": "xcb", "DISPLAY": self.name}

    def close(self):
        if self.server:
            self.server.terminate()
            self.server.wait()


class Sandbox:
    """Private settings and runtime folders, so no run meets another editor."""

    def __init__(self, display):
        self.root = tempfile.mkdtemp(prefix="trx-figures-")
        os.chmod(self.root, 0o700)
        self.env = dict(os.environ)
        self.env.update(display.env)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.root, "config")
        self.env["XDG_RUNTIME_DIR"] = self.root
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)

    def path(self, name):
        return os.path.join(self.root, name)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Simulator:
    """trx-linesim on a pseudo-terminal, linked at a path of the sandbox."""

    def __init__(self, program, sandbox, name, *options, count=3):
        self.link = sandbox.path(name)
        self.log = sandbox.path(name + ".log")
        self.process = subprocess.Popen([program, "--count", str(count), "--link", self.link, "--log", self.log,
                                         *options],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if not self.process.stdout.readline():
            raise SystemExit("trx-linesim did not start")

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait()

    def arrivals(self):
        """(wall time in microseconds, frame in hex) of every frame that came in."""
        found = []
        pattern = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) in  ((?:[0-9A-F]{2} ?)+)")
        with open(self.log) as lines:
            for line in lines:
                match = pattern.match(line)
                if match:
                    when = datetime.strptime(match.group(1), "%Y-%m-%d %H:%M:%S.%f").timestamp()
                    found.append((int(when * 1e6), match.group(2).strip()))
        return found


def first_frame_ms(command, sandbox):
    started = time.monotonic()
    process = subprocess.Popen(command, env=sandbox.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline()
    elapsed = (time.monotonic() - started) * 1000.0
    process.wait(timeout=30)
    return elapsed if line.strip() == "first frame" else None


def process_counts(pid):
    """CPU seconds and context switches (every thread's), so far. The CPU
    time is the scheduler's own count in nanoseconds where the kernel keeps
    it (a clock tick is 10 ms: too coarse for a tenth of a percent)."""
    seconds = 0.0
    switches = 0
    precise = True
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                seconds += int(stat.read().split()[0]) / 1e9
        except (FileNotFoundError, IndexError, ValueError):
            precise = False
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    if not precise:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        seconds = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    return seconds, switches


def idle(command, sandbox, settle, seconds):
    """CPU percent and wake-ups a second of a running program, once settled."""
    process = subprocess.Popen(command, env=sandbox.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(settle)
        cpu0, switches0 = process_counts(process.pid)
        start = time.monotonic()
        wall0 = time.time()
        time.sleep(seconds)
        cpu1, switches1 = process_counts(process.pid)
        elapsed = time.monotonic() - start
        wall1 = time.time()
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=30)
    return 100.0 * (cpu1 - cpu0) / elapsed, (switches1 - switches0) / elapsed, switches1 - switches0, wall0, wall1


def ratio(a, b):
    return a / b if b else float("nan")


def shown(value):
    return "n/a (reference 0)" if value != value else f"{value:5.2f}"


def measure_first_frame(args, sandbox):
    """Runs taken in turn: the editor, the plain window and, with --before,
    that build's editor, so that all meet the same machine."""
    editors = [("editor", args.editor)] + ([("editor before", args.before_editor)] if args.before else [])
    programs = editors + [("plain", args.plain_window)]
    times = {label: [] for label, _ in programs}
    for run in range(args.runs):
        # Each program follows each of the others in turn: what one leaves
        # behind on the display speeds the next.
        for label, program in programs[run % len(programs):] + programs[:run % len(programs)]:
            times[label].append(first_frame_ms([program, "--exit-on-first-frame"], sandbox))
    plain = [ms for ms in times["plain"] if ms is not None]
    if not plain:
        raise SystemExit("no first frame reported")
    p = statistics.median(plain)
    figures = {"plainMs": p}
    for label, _ in editors:
        runs = [ms for ms in times[label] if ms is not None]
        if not runs:
            raise SystemExit("no first frame reported")
        e = statistics.median(runs)
        log(f"first frame{label[len('editor'):]:7}  editor {e:7.1f} ms   plain Qt window {p:7.1f} ms   ratio "
            f"{shown(ratio(e, p))}   (medians of {len(runs)} and {len(plain)} runs)")
        figures[label] = {"editorMs": e, "ratio": ratio(e, p)}
    return figures


def idle_on_line(args, sandbox, name, command, settle):
    """idle() of `command(link)` against a simulated line of its own, and
    the status requests the simulator logged while it was measured."""
    sim = Simulator(args.linesim, sandbox, name)
    try:
        result = idle(command(sim.link), sandbox, settle, args.idle_seconds)
    finally:
        sim.stop()
    first, last = result[3] * 1e6, result[4] * 1e6
    polls = sum(1 for when, frame in sim.arrivals() if first <= when < last and is_status_request(frame))
    return result + (polls,)


def is_status_request(frame):
    """F0 31 device group 03 00 01 01 checksum F7: page 1, item 1, no data."""
    words = frame.split()
    return len(words) == 10 and words[:2] == ["F0", "31"] and words[4:8] == ["03", "00", "01", "01"]


def measure_idle(args, sandbox):
    connected = idle_on_line(args, sandbox, "idle-line", lambda link: [args.editor, "--port", link], args.settle)
    alone = idle([args.editor, "--port", sandbox.path("no-such-port")], sandbox, args.settle, args.idle_seconds)
    plain = idle([args.plain_window], sandbox, args.settle, args.idle_seconds)
    log(f"idle connected   CPU {connected[0]:5.2f} %   wake-ups {connected[1]:7.1f}/s"
        f"   ratio of wake-ups to the plain Qt window {shown(ratio(connected[1], plain[1]))}")
    log(f"idle, no port    CPU {alone[0]:5.2f} %   wake-ups {alone[1]:7.1f}/s"
        f"   ratio of wake-ups to the plain Qt window {shown(ratio(alone[1], plain[1]))}")
    log(f"plain Qt window  CPU {plain[0]:5.2f} %   wake-ups {plain[1]:7.1f}/s")
    return {"connected": connected, "noPort": alone, "plainWindow": plain}


def measure_idle_polling(args, sandbox, editor=None, label=""):
    editor = editor or args.editor
    # The scan takes 16 probes of 300 ms; the polling starts after it.
    polled = idle_on_line(args, sandbox, "polled-line", lambda link: [editor, "--port", link, "--scan"],
                          args.settle + 6.0)
    # The toolkit's own floor: the same request and read five times a
    # second, nothing else.
    plain = idle_on_line(args, sandbox, "plain-polled-line", lambda link: [args.plain_window, "--poll", link],
                         args.settle)
    alone = idle([editor, "--port", sandbox.path("no-such-port")], sandbox, args.settle, args.idle_seconds)
    # Wake-ups per poll the far end saw; the editor's own without a port
    # taken off first, at the same rate for the measured time.
    extra = max(polled[2] - alone[1] * args.idle_seconds, 0.0)
    per_poll = ratio(extra, polled[5])
    # The plain poller the same way: beyond the plain window that polls nothing.
    still = idle([args.plain_window], sandbox, args.settle, args.idle_seconds)
    plain_per_poll = ratio(max(plain[2] - still[1] * args.idle_seconds, 0.0), plain[5])
    log(f"idle polling{label:5} CPU {polled[0]:5.2f} %   wake-ups {polled[1]:7.1f}/s   {polled[5]} polls at the far end:"
        f" {per_poll:5.2f} wake-ups a poll beyond the editor without a port ({alone[1]:.1f}/s)"
        f"   ratio to the plain poller {shown(ratio(per_poll, plain_per_poll))}")
    log(f"plain Qt polling CPU {plain[0]:5.2f} %   wake-ups {plain[1]:7.1f}/s   {plain[5]} polls at the far end: "
        f"{plain_per_poll:5.2f} wake-ups a poll beyond the plain window ({still[1]:.1f}/s)   ratio of CPU {shown(ratio(polled[0], plain[0]))}")
    return {"polled": polled, "noPort": alone, "perPoll": per_poll, "plainPolling": plain,
            "plainPerPoll": plain_per_poll}


def measure_fast(args, sandbox, seconds, run, bench=None):
    bench = bench or args.sweep_bench
    sim = Simulator(args.linesim, sandbox, f"fast-line-{seconds}-{run}", "--baud", "19200")
    try:
        out = subprocess.run([bench, "--port", sim.link, "--fast-sweep", str(seconds), "--seed",
                              str(args.seed + 1000 * seconds + run)], env=sandbox.env,
                             capture_output=True, text=True, timeout=120)
    finally:
        sim.stop()
    if out.returncode != 0 or not out.stdout.strip():
        raise SystemExit("trx-sweep-bench --fast-sweep failed:\n" + out.stderr)
    result = json.loads(out.stdout.strip().splitlines()[-1])
    arrivals = sim.arrivals()
    # Whichever loudspeaker the scan left current: compared past the address
    # and before the checksum.
    def body(frame):
        return frame.split()[4:-2]
    final = [when for when, frame in arrivals
             if body(frame) == body(result["finalFrame"]) and when >= result["lastEditWallUs"] - 2000]
    muted = [when for when, frame in arrivals
             if body(frame) == body(result["muteFrame"]) and when >= result["muteWallUs"] - 2000]
    result["finalHeldMs"] = (final[-1] - result["lastEditWallUs"]) / 1000.0 if final else None
    result["muteHeldMs"] = (muted[0] - result["muteWallUs"]) / 1000.0 if muted else None
    return result


def report_fast(args, sandbox):
    """The fast sweeps of this build and, with --before, of that one, runs
    taken in turn so that both meet the same machine."""
    builds = [("", args.sweep_bench)] + ([(" before", args.before_sweep_bench)] if args.before else [])
    figures = {}
    for seconds in [0] + args.fast_seconds:
        runs = {label: [] for label, _ in builds}
        for run in range(args.fast_runs):
            for label, bench in builds:
                runs[label].append(measure_fast(args, sandbox, seconds, run, bench))
        for label, _ in builds:
            final = [r["finalHeldMs"] for r in runs[label] if r["finalHeldMs"] is not None]
            mute = [r["muteHeldMs"] for r in runs[label] if r["muteHeldMs"] is not None]
            figures[(label, seconds)] = (final, mute, runs[label])
    for label, _ in builds:
        ref_final, ref_mute = (statistics.median(v) if v else float("nan") for v in figures[(label, 0)][:2])
        log(f"single edit{label:7} held {ref_final:6.1f} ms after the edit, MUTE after it {ref_mute:6.1f} ms"
            f"   (at the far end; medians of {len(figures[(label, 0)][0])} runs)")
    for seconds in args.fast_seconds:
        for label, _ in builds:
            final, mute, runs = figures[(label, seconds)]
            if not final or not mute:
                log(f"fast sweep {seconds} s{label}  final value or MUTE never reached the simulator")
                continue
            took = statistics.median([(r["lastEditWallUs"] - r["firstEditWallUs"]) / 1e6 for r in runs])
            log(f"fast sweep {seconds} s{label:7} {runs[0]['distinctValues']} distinct values of {runs[0]['edits']}"
                f" edits in {took:.2f} s: final value after the last edit median {statistics.median(final):5.1f} ms,"
                f" worst {max(final):5.1f};  MUTE after its click median {statistics.median(mute):5.1f} ms, worst"
                f" {max(mute):5.1f}   (at the far end, {len(final)}/{len(mute)} of {len(runs)} runs)")
    return figures


def measure_window_edits(args, sandbox, display, count=200, gap=0.025):
    """Clicks COMP ON with X test events; each click to the first byte of
    its frame at the line's far end, in ms, and an X round trip for scale."""
    import ctypes
    import select
    import tty
    if display.server is None:
        log("edit to wire     needs Xvfb: not measured")
        return None
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name in ("XFlush", "XCloseDisplay"):
        getattr(x11, name).argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    master, slave = os.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    bench = subprocess.Popen([args.sweep_bench, "--port", path, "--window-edits"], env=sandbox.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    dpy = None
    try:
        line = bench.stdout.readline().split()
        if len(line) != 3 or line[0] != "click":
            raise SystemExit("trx-sweep-bench --window-edits found no window")
        x, y = int(line[1]), int(line[2])
        dpy = x11.XOpenDisplay(display.name.encode())
        if not dpy:
            raise SystemExit("cannot open " + display.name)
        xtst.XTestFakeMotionEvent(dpy, -1, x, y, 0)
        x11.XSync(dpy, 0)
        time.sleep(0.3)

        def drain(wait):
            got = b""
            while select.select([master], [], [], wait)[0]:
                got += os.read(master, 4096)
                wait = 0
            return got

        drain(0.2)
        latencies, missing, round_trips = [], 0, []
        for _ in range(count):
            started = time.monotonic_ns()
            x11.XSync(dpy, 0)
            round_trips.append((time.monotonic_ns() - started) / 1e6)
            clicked = time.monotonic_ns()
            xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
            xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
            x11.XFlush(dpy)
            arrived = None
            deadline = clicked + 1_000_000_000
            while arrived is None and time.monotonic_ns() < deadline:
                if select.select([master], [], [], 0.05)[0]:
                    now = time.monotonic_ns()
                    if 0xF0 in os.read(master, 4096):
                        arrived = now
            if arrived is None:
                missing += 1
            else:
                latencies.append((arrived - clicked) / 1e6)
            drain(0.003)
            rest = gap - (time.monotonic_ns() - clicked) / 1e9
            if rest > 0:
                time.sleep(rest)
    finally:
        if dpy:
            x11.XCloseDisplay(dpy)
        bench.send_signal(signal.SIGTERM)
        try:
            bench.wait(timeout=10)
        except subprocess.TimeoutExpired:
            bench.kill()
            bench.wait()
        os.close(master)
        os.close(slave)
    latencies.sort()

    def at(q):
        return latencies[min(len(latencies) - 1, int(q * len(latencies)))] if latencies else float("nan")

    over = sum(1 for ms in latencies if ms > 6.0)
    rt = statistics.median(round_trips)
    log(f"edit to wire     from the X event: p50 {at(0.5):5.2f} ms   p99 {at(0.99):5.2f} ms   max "
        f"{(latencies[-1] if latencies else float('nan')):5.2f} ms   over 6 ms {over}/{len(latencies)}   "
        f"never arrived {missing}   X round trip {rt:5.3f} ms   ratio of p50 {shown(ratio(at(0.5), rt))}")
    return {"p50": at(0.5), "p99": at(0.99), "max": latencies[-1] if latencies else None, "missing": missing,
            "roundTrip": rt}


def resident_mb(pid):
    """Resident memory of a process in MB, and its anonymous part."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            fields = line.split()
            if len(fields) >= 2 and fields[1].isdigit():
                values[fields[0].rstrip(":")] = int(fields[1]) / 1024.0
    return values.get("Rss", 0.0), values.get("Anonymous", 0.0)


def measure_memory(args, sandbox):
    """The editors scan 16 simulated loudspeakers each on a line of their own
    while the plain window runs beside them; all are sampled at the same
    moments, after the scan and then each minute."""
    runs = [("editor", args.editor)] + ([("editor before", args.before_editor)] if args.before else [])
    sims, processes = [], []
    try:
        for label, editor in runs:
            sim = Simulator(args.linesim, sandbox, "memory-line-" + label.replace(" ", "-"), count=16)
            sims.append(sim)
            processes.append((label, subprocess.Popen([editor, "--port", sim.link, "--scan"], env=sandbox.env,
                                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)))
        processes.append(("plain Qt window", subprocess.Popen([args.plain_window], env=sandbox.env,
                                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)))
        # The scan: 16 probes of 300 ms, then the records of those found.
        time.sleep(args.settle + 8.0)
        samples = {label: [resident_mb(process.pid)] for label, process in processes}
        waited = 0.0
        while waited < args.memory_seconds:
            step = min(60.0, args.memory_seconds - waited)
            time.sleep(step)
            waited += step
            for label, process in processes:
                samples[label].append(resident_mb(process.pid))
    finally:
        for _, process in processes:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=30)
        for sim in sims:
            sim.stop()
    plain = samples["plain Qt window"]
    for label, _ in runs:
        values = samples[label]
        rss = [v[0] for v in values]
        log(f"memory{label[len('editor'):]:7}     after a scan of 16 {rss[0]:5.1f} MB resident ({values[0][1]:.1f} MB"
            f" anonymous), after {args.memory_seconds:.0f} s {rss[-1]:5.1f} MB (lowest {min(rss):.1f}, highest"
            f" {max(rss):.1f})   plain Qt window {plain[0][0]:5.1f} MB, then {plain[-1][0]:5.1f}   ratio"
            f" {shown(ratio(rss[-1], plain[-1][0]))}")
    return samples


def measure_sweep(args, sandbox, run):
    sim = Simulator(args.linesim, sandbox, f"sweep-line-{run}", "--baud", "19200")
    try:
        out = subprocess.run([args.sweep_bench, "--port", sim.link], env=sandbox.env, capture_output=True, text=True,
                             timeout=120)
    finally:
        sim.stop()
    if out.returncode != 0 or not out.stdout.strip():
        raise SystemExit("trx-sweep-bench failed:\n" + out.stderr)
    result = json.loads(out.stdout.strip().splitlines()[-1])
    arrivals = sim.arrivals()
    # Single edits: the k-th COMP ON frame in the log is the k-th click's.
    comp = [when for when, frame in arrivals if frame.startswith("F0 31 00 00 03 01 02 00 00 ")]
    clicks = result["clickWallUs"]
    single = [(comp[i] - clicks[i]) / 1000.0 for i in range(min(len(clicks), len(comp)))]
    final = [when for when, frame in arrivals if frame == result["finalFrame"]]
    held = (final[-1] - result["lastChangeWallUs"]) / 1000.0 if final else None
    result["singleHeldMs"] = statistics.median(single) if single else None
    result["finalHeldMs"] = held
    return result


def report_sweeps(sweeps):
    held = [s["finalHeldMs"] for s in sweeps if s["finalHeldMs"] is not None]
    single = statistics.median([s["singleHeldMs"] for s in sweeps if s["singleHeldMs"] is not None])
    p99 = statistics.median([s["latencyP99Us"] / 1000.0 for s in sweeps])
    p50 = statistics.median([s["latencyP50Us"] / 1000.0 for s in sweeps])
    first = sweeps[0]
    missing = ", ".join(str(s.get("latencyMissing", -1)) for s in sweeps)
    log(f"edit to write()  p50 {p50:5.2f} ms   p99 {p99:5.2f} ms   (inside the editor; medians of {len(sweeps)} runs of "
        f"{first['latencyCount']} single edits; never written: {missing})")
    log(f"sweep            {first['sweepEdits']} edits in {first['sweepEdits'] * 5 / 1000:.1f} s "
        f"({first['sweepDistinctValues']} fader values, {first['sweepClicks']} other edits): frames written "
        + ", ".join(str(s["framesWritten"]) for s in sweeps)
        + "; dropped " + ", ".join(str(s["dropped"]) for s in sweeps)
        + "; other edits on the wire " + ", ".join(f"{s['clickFrames']}/{s['sweepClicks']}" for s in sweeps))
    if held:
        log(f"final value held {statistics.median(held):6.1f} ms after the last edit (median; max "
            f"{max(held):.1f})   single edit held {single:5.1f} ms   ratio "
            f"{shown(ratio(statistics.median(held), single))}")
    else:
        log("final value      never reached the simulator")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder (default: build)")
    parser.add_argument("--runs", type=int, default=10, help="first-frame runs of each program")
    parser.add_argument("--idle-seconds", type=float, default=10.0, help="how long idle is measured")
    parser.add_argument("--settle", type=float, default=4.0, help="seconds a program runs before idle is measured")
    parser.add_argument("--sweeps", type=int, default=3, help="sweep runs")
    parser.add_argument("--memory-seconds", type=float, default=300.0,
                        help="how long resident memory is followed after the scan (default: 300)")
    parser.add_argument("--fast-runs", type=int, default=9, help="fast sweep runs of each length (default: 9)")
    parser.add_argument("--seed", type=int, default=int(time.time()) % 100000,
                        help="where the fast sweeps' random phases and MUTE delays start")
    parser.add_argument("--before", help="a build of an earlier state, measured beside this one")
    parser.add_argument("--display", choices=["auto", "xvfb", "offscreen"], default="auto")
    parser.add_argument("--fast-seconds", type=int, action="append", help="fast sweep lengths (default: 2 and 6)")
    parser.add_argument("--only", choices=["first-frame", "idle", "idle-polling", "fast-sweep", "window-edits",
                                           "sweep", "memory"],
                        action="append")
    for name, where in [("editor", "app/trx-editor"), ("linesim", "tools/linesim/trx-linesim"),
                        ("plain-window", "bench/trx-plain-window"), ("sweep-bench", "bench/trx-sweep-bench")]:
        parser.add_argument("--" + name, help=f"default: BUILD/{where}")
    args = parser.parse_args()
    for name, where in [("editor", "app/trx-editor"), ("linesim", "tools/linesim/trx-linesim"),
                        ("plain_window", "bench/trx-plain-window"), ("sweep_bench", "bench/trx-sweep-bench")]:
        if getattr(args, name) is None:
            setattr(args, name, os.path.join(args.build, where))
        if not os.access(getattr(args, name), os.X_OK):
            raise SystemExit(f"{getattr(args, name)} is missing: build first")
    if args.before:
        args.before_editor = os.path.join(args.before, "app/trx-editor")
        args.before_sweep_bench = os.path.join(args.before, "bench/trx-sweep-bench")
    log(f"seed {args.seed}")
    only = set(args.only or ["first-frame", "idle", "idle-polling", "fast-sweep", "window-edits", "sweep", "memory"])
    args.fast_seconds = args.fast_seconds or [2, 6]

    display = Display(args.display)
    sandbox = Sandbox(display)
    log(f"on {display.name}, {os.cpu_count()} processors")
    try:
        if "first-frame" in only:
            measure_first_frame(args, sandbox)
        if "idle" in only:
            measure_idle(args, sandbox)
        if "idle-polling" in only:
            measure_idle_polling(args, sandbox)
            if args.before:
                measure_idle_polling(args, sandbox, args.before_editor, " before")
        if "fast-sweep" in only:
            report_fast(args, sandbox)
        if "window-edits" in only:
            measure_window_edits(args, sandbox, display)
        if "sweep" in only:
            report_sweeps([measure_sweep(args, sandbox, run) for run in range(args.sweeps)])
        if "memory" in only:
            measure_memory(args, sandbox)
    finally:
        sandbox.close()
        display.close()


if __name__ == "__main__":
    sys.exit(main())
