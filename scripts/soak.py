#!/usr/bin/python3
"""Drives a running trx-editor on an X display for a while: random clicks and
drags through xdotool, a _NET_WM_PING to its window every 100 ms to time how
long the window takes to answer, and its memory sampled every 10 s. Prints
what it saw; exits 1 when the editor ended, stopped answering or answered
later than 0.2 s. scripts/soak.sh starts everything it needs."""

import argparse
import collections
import random
import select
import subprocess
import sys
import threading
import time

from Xlib import X, display, error, protocol

TITLE = "T:RX Editor"
PING_EVERY_S = 0.1
PING_GIVE_UP_S = 10.0
SLOW_S = 0.2
MEMORY_EVERY_S = 10.0

# Places no click goes, in system panel coordinates (left, top, right,
# bottom): LOAD and SAVE, IMPORT and EXPORT. Their file dialogs are the one
# place a random click could change files on this machine. The menu bar is
# left alone for the same reason.
SYSTEM_PANEL_LEFT = 15
BLOCK_HEIGHT = 620
MENU_BAR_HEIGHT = 24
FILE_BUTTONS = [(22, 26, 192, 54), (23, 205, 119, 233)]


def windows_of(disp, pid):
    """The viewable top-level windows the process made."""
    pid_atom = disp.intern_atom("_NET_WM_PID")
    found = []
    for w in disp.screen().root.query_tree().children:
        try:
            if w.get_attributes().map_state != X.IsViewable:
                continue
            prop = w.get_full_property(pid_atom, X.AnyPropertyType)
            if prop is not None and prop.value and prop.value[0] == pid:
                found.append(w)
        except error.XError:
            continue
    return found


def title_of(w):
    try:
        name = w.get_wm_name()
        return name if isinstance(name, str) else (name or b"").decode("latin-1")
    except error.XError:
        return ""


class Pinger(threading.Thread):
    """Sends _NET_WM_PING to the editor's window, which the window answers
    from its own event loop: the time to the answer is how long the window
    took to take notice of anything."""

    def __init__(self, window_id):
        super().__init__(daemon=True)
        self.disp = display.Display()
        root = self.disp.screen().root
        # The answer is sent to the root window.
        root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        self.window = self.disp.create_resource_object("window", window_id)
        self.protocols = self.disp.intern_atom("WM_PROTOCOLS")
        self.ping = self.disp.intern_atom("_NET_WM_PING")
        self.times = []
        self.worst_at = 0.0
        self.unanswered = 0
        self.stop = threading.Event()

    def run(self):
        stamp = 0
        while not self.stop.is_set():
            stamp += 1
            event = protocol.event.ClientMessage(window=self.window, client_type=self.protocols,
                                                 data=(32, [self.ping, stamp, self.window.id, 0, 0]))
            sent = time.monotonic()
            self.window.send_event(event, event_mask=0)
            self.disp.flush()
            answered = self.wait_for(stamp, sent + PING_GIVE_UP_S)
            if answered is None:
                self.unanswered += 1
            else:
                if answered - sent > max(self.times, default=0.0):
                    self.worst_at = sent
                self.times.append(answered - sent)
            self.stop.wait(PING_EVERY_S)

    def wait_for(self, stamp, until):
        while True:
            while self.disp.pending_events():
                event = self.disp.next_event()
                if (event.type == X.ClientMessage and event.data[1][0] == self.ping
                        and event.data[1][1] == stamp):
                    return time.monotonic()
            left = until - time.monotonic()
            if left <= 0 or self.stop.is_set():
                return None
            select.select([self.disp.fileno()], [], [], min(left, 0.5))


def rss_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            fields = dict(line.split(":", 1) for line in status if ":" in line)
    except OSError:
        return None
    if fields.get("State", "").strip().startswith("Z"):
        return None
    return int(fields["VmRSS"].split()[0]) / 1024.0


def alive(pid):
    return rss_mb(pid) is not None


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


class Driver:
    def __init__(self, disp, pid, main, rng):
        self.disp = disp
        self.pid = pid
        self.main = main
        self.rng = rng
        self.clicks = 0
        self.drags = 0
        self.dialogs_closed = 0
        # What was done last, in window coordinates, for a report on a crash.
        self.recent = collections.deque(maxlen=12)
        geometry = main.get_geometry()
        origin = main.translate_coords(disp.screen().root, 0, 0)
        self.left, self.top = -origin.x, -origin.y
        self.width, self.height = geometry.width, geometry.height
        client_height = self.height - MENU_BAR_HEIGHT
        self.panel_top = MENU_BAR_HEIGHT + ((client_height - BLOCK_HEIGHT) >> 1)

    def allowed(self, x, y):
        if y < MENU_BAR_HEIGHT:
            return False
        px, py = x - SYSTEM_PANEL_LEFT, y - self.panel_top
        return not any(l <= px < r and t <= py < b for l, t, r, b in FILE_BUTTONS)

    def point(self):
        while True:
            x = self.rng.randrange(0, self.width)
            y = self.rng.randrange(MENU_BAR_HEIGHT, self.height)
            if self.allowed(x, y):
                return x, y

    def near(self, x, y, reach):
        for _ in range(20):
            nx = min(max(x + self.rng.randint(-reach, reach), 0), self.width - 1)
            ny = min(max(y + self.rng.randint(-reach, reach), MENU_BAR_HEIGHT), self.height - 1)
            if self.allowed(nx, ny):
                return nx, ny
        return x, y

    def close_dialogs(self):
        """Answers every other window of the editor (message boxes, the
        configuration dialog, menus) with Escape; never clicks in them."""
        others = [w for w in windows_of(self.disp, self.pid) if w.id != self.main.id]
        for w in others:
            self.recent.append(f"Escape to \"{title_of(w)}\"")
            xdotool("windowfocus", "--sync", w.id, "key", "Escape")
            self.dialogs_closed += 1
        return bool(others)

    def act(self):
        if self.close_dialogs():
            return
        x, y = self.point()
        ax, ay = self.left + x, self.top + y
        roll = self.rng.random()
        if roll < 0.6:
            button = 3 if self.rng.random() < 0.05 else 1
            repeat = 2 if self.rng.random() < 0.05 else 1
            self.recent.append(f"click {button} x{repeat} at {x},{y}")
            xdotool("mousemove", ax, ay, "click", "--repeat", repeat, button)
            self.clicks += 1
            return
        if roll < 0.7:
            # A few wheel notches, up, down or sideways.
            button = self.rng.choice([4, 5, 6, 7])
            repeat = self.rng.randint(1, 6)
            self.recent.append(f"wheel {button} x{repeat} at {x},{y}")
            xdotool("mousemove", ax, ay, "click", "--repeat", repeat, "--delay", 30, button)
            self.clicks += 1
            return
        # A drag: press, a few moves, release, as on a knob or a fader; a
        # quarter of them slowed with Shift.
        shift = self.rng.random() < 0.25
        steps = ["mousemove", ax, ay] + (["keydown", "shift"] if shift else []) + ["mousedown", 1]
        path = [f"{x},{y}"]
        for _ in range(self.rng.randint(2, 8)):
            x, y = self.near(x, y, 60)
            steps += ["sleep", 0.02, "mousemove", self.left + x, self.top + y]
            path.append(f"{x},{y}")
        steps += ["mouseup", 1] + (["keyup", "shift"] if shift else [])
        self.recent.append(("shift-drag " if shift else "drag ") + " ".join(path))
        xdotool(*steps)
        self.drags += 1


def find_main_window(disp, pid, wait_s):
    until = time.monotonic() + wait_s
    while time.monotonic() < until:
        for w in windows_of(disp, pid):
            if title_of(w).startswith(TITLE):
                return w
        time.sleep(0.2)
    return None


def percentile(values, share):
    if not values:
        return 0.0
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def trend_per_10_min(samples):
    """Least-squares slope of the memory samples, in MB per 10 minutes."""
    if len(samples) < 2:
        return 0.0
    n = len(samples)
    mt = sum(t for t, _ in samples) / n
    mm = sum(m for _, m in samples) / n
    var = sum((t - mt) ** 2 for t, _ in samples)
    if var == 0:
        return 0.0
    return sum((t - mt) * (m - mm) for t, m in samples) / var * 600.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--actions-per-second", type=float, default=10.0)
    args = parser.parse_args()

    disp = display.Display()
    main_window = find_main_window(disp, args.pid, 30.0)
    if main_window is None:
        print("soak: the editor's window did not appear", file=sys.stderr)
        return 1
    rng = random.Random(args.seed)
    driver = Driver(disp, args.pid, main_window, rng)
    pinger = Pinger(main_window.id)
    pinger.start()

    start = time.monotonic()
    end = start + args.minutes * 60.0
    memory = []
    next_sample = start
    next_line = start + 300.0
    ended = False
    print(f"soak: {args.minutes:g} min, seed {args.seed}, window {driver.width}x{driver.height}", flush=True)
    print(f"{'min':>5} {'RSS MB':>8} {'actions':>8} {'max answer ms':>14}", flush=True)
    while time.monotonic() < end:
        now = time.monotonic()
        if now >= next_sample:
            rss = rss_mb(args.pid)
            if rss is None:
                ended = True
                break
            memory.append((now - start, rss))
            next_sample += MEMORY_EVERY_S
        if now >= next_line:
            worst = max(pinger.times, default=0.0) * 1000.0
            print(f"{(now - start) / 60:5.0f} {memory[-1][1]:8.1f} {driver.clicks + driver.drags:8d} {worst:14.1f}",
                  flush=True)
            next_line += 300.0
        driver.act()
        time.sleep(rng.uniform(0.5, 1.5) / args.actions_per_second)
    if not alive(args.pid):
        ended = True
    pinger.stop.set()
    pinger.join(PING_GIVE_UP_S + 1.0)

    times = pinger.times
    worst = max(times, default=0.0)
    slow = sum(1 for t in times if t > SLOW_S)
    settled = [(t, m) for t, m in memory if t >= 120.0] or memory
    print(f"soak: {(time.monotonic() - start) / 60:.1f} min, {driver.clicks} clicks, {driver.drags} drags, "
          f"{driver.dialogs_closed} dialogs answered with Escape")
    worst_at = max(pinger.worst_at - start, 0.0)
    print(f"answer time: max {worst * 1000:.1f} ms (at {int(worst_at // 60)}:{int(worst_at % 60):02d}), 99.9% within {percentile(times, 0.999) * 1000:.1f} ms, "
          f"median {percentile(times, 0.5) * 1000:.2f} ms; {len(times)} pings, {slow} over 200 ms, "
          f"{pinger.unanswered} unanswered")
    if memory:
        print(f"memory (RSS): first {memory[0][1]:.1f} MB, at 2 min {settled[0][1]:.1f} MB, "
              f"end {memory[-1][1]:.1f} MB, max {max(m for _, m in memory):.1f} MB, "
              f"trend after 2 min {trend_per_10_min(settled):+.2f} MB per 10 min")
    print(f"editor: {'ENDED DURING THE SOAK' if ended else 'still running'}")
    if ended:
        print("the last actions before it ended:")
        for action in driver.recent:
            print(f"  {action}")
    return 1 if ended or slow or pinger.unanswered else 0


if __name__ == "__main__":
    sys.exit(main())
