#!/usr/bin/env python3
"""Runs trx-ctl --json against trx-linesim and reads every document back
with Python's own JSON parser: scan, get, set, mute, a refusal and a
missing port."""
import json
import os
import signal
import subprocess
import sys
import tempfile

ctl, linesim = sys.argv[1], sys.argv[2]
failures = []


def check(what, condition):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as folder:
    env = dict(os.environ, XDG_CONFIG_HOME=folder)
    sim = subprocess.Popen([linesim, "--ids", "0,3", "--names", 'Front "fill",Sub\\1', "--groups", "2,5"],
                           stdout=subprocess.PIPE, text=True)
    try:
        port = sim.stdout.readline().strip()

        def run(*args):
            done = subprocess.run([ctl, "--port", port, "--json", *args], capture_output=True, text=True,
                                  env=env, stdin=subprocess.DEVNULL, timeout=60)
            return done.returncode, json.loads(done.stdout)

        code, scan = run("scan")
        check("scan exits 0", code == 0)
        speakers = scan["loudspeakers"]
        check("two loudspeakers", [s["id"] for s in speakers] == [0, 3])
        check("names with quote and backslash", [s["name"] for s in speakers] == ['Front "fill"', "Sub\\1"])
        check("groups", [s["group"] for s in speakers] == [2, 5])
        check("temperatures are numbers", all(isinstance(s["temperature"], (int, float)) for s in speakers))
        check("protection is a truth value", all(isinstance(s["protection"], bool) for s in speakers))

        code, setting = run("set", "3", "eq2.gain=-4.0", "xover.type=butterworth-24")
        check("set exits 0", code == 0)
        check("set says what went out", [e["parameter"] for e in setting["set"]] == ["eq2.gain", "xover.type"])
        check("set sent both", all(e["sent"] for e in setting["set"]))

        code, got = run("get", "3")
        check("get exits 0", code == 0)
        settings = got["loudspeakers"][0]["settings"]
        check("eq2.gain read back", settings["eq2.gain"] == {"value": -4, "unit": "dB", "text": "-4 dB"})
        check("xover.type read back", settings["xover.type"]["value"] == "butterworth-24")
        check("every band", all("eq%d.q" % k in settings for k in range(1, 7)))

        code, mute = run("mute", "group:5", "on")
        check("mute exits 0", code == 0)
        check("modes", [m["mode"] for m in mute["loudspeakers"]] == ["playing", "muted"])

        # The monitor: one object a line until interrupted, then exit 0.
        monitor = subprocess.Popen([ctl, "--port", port, "--json", "monitor"], stdout=subprocess.PIPE, text=True,
                                   env=env, stdin=subprocess.DEVNULL)
        rows = []
        for line in monitor.stdout:
            rows.append(json.loads(line))
            if rows[-1]["message"].startswith("Status:"):
                break
        monitor.send_signal(signal.SIGINT)
        rest, _ = monitor.communicate(timeout=30)
        rows += [json.loads(line) for line in rest.splitlines()]
        check("monitor exits 0 on an interrupt", monitor.returncode == 0)
        check("monitor sees both ways", {"sent", "received"} <= {r["way"] for r in rows})
        check("monitor decodes the probes", any(r["message"] == "Identify probe" and r["device"] == 3 for r in rows))
        check("monitor names the names", any('Front \\"fill\\"' in r["message"] or 'Front "fill"' in r["message"]
                                             for r in rows))
        check("monitor ends with the editor offline", rows[-1]["message"] == "Editor online: offline")

        code, refused = run("set", "0", "level=+1")
        check("refusal exits 4", code == 4)
        check("refusal says why", "out of range" in refused["error"] and refused["exit"] == 4)
    finally:
        sim.terminate()
        sim.wait()

    done = subprocess.run([ctl, "--port", os.path.join(folder, "none"), "--json", "scan"], capture_output=True,
                          text=True, env=env, timeout=60)
    error = json.loads(done.stdout)
    check("missing port exits 2", done.returncode == 2 and error["exit"] == 2)
    check("missing port says why", "was not found" in error["error"])

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
