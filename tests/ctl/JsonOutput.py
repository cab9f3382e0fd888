#!/usr/bin/env python3
"""Runs every trx-ctl command with --json against trx-linesim and reads each
document back as strict UTF-8 with Python's own JSON parser: scan, get, set,
name, group, mute, solo, store, save, send, dump, firmware and monitor, the
refusals, a missing port and none configured. Names with quotes and
backslashes, a model name and a refused name with non-ASCII letters, and a
file name of bytes that are no UTF-8 at all go through it."""
import os
import signal
import subprocess
import sys
import tempfile

from json_documents import check, failures, parse

ctl, linesim = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])


def integer_ms(row):
    return all(isinstance(row[k], int) and not isinstance(row[k], bool) for k in ("timeMs", "wallClockMs"))


with tempfile.TemporaryDirectory() as folder:
    env = dict(os.environ, XDG_CONFIG_HOME=folder)
    sim = subprocess.Popen([linesim, "--ids", "0,3,4,6,7", "--names", 'Front "fill",Sub\\1,Tour Est,Delay,Fill',
                            "--groups", "2,5,5,1,1", "--models", "0,7,4,1,6"], stdout=subprocess.PIPE)
    try:
        port = sim.stdout.readline().decode().strip()

        def run(*args, port=port, code=None):
            command = [ctl, "--json", *args] if port is None else [ctl, "--port", port, "--json", *args]
            done = subprocess.run(command, capture_output=True, env=env, cwd=folder, stdin=subprocess.DEVNULL,
                                  timeout=60)
            what = " ".join(args)
            if code is not None:
                check("%s exits %d, not %d: %s" % (what, code, done.returncode, done.stderr[-300:]),
                      done.returncode == code)
            documents = parse(what, done.stdout)
            check("%s prints one document" % what, documents is not None and len(documents) == 1)
            return documents[0] if documents else {}

        scan = run("scan", code=0)
        speakers = scan.get("loudspeakers", [])
        check("five loudspeakers", [s["id"] for s in speakers] == [0, 3, 4, 6, 7])
        check("names with quote and backslash", [s["name"] for s in speakers[:2]] == ['Front "fill"', "Sub\\1"])
        check("groups", [s["group"] for s in speakers] == [2, 5, 5, 1, 1])
        check("model names as the device list shows them",
              [s["modelName"] for s in speakers] == ["T10", "2\u00d718", "S12", "T12", "S18"])
        check("model codes", [s["model"] for s in speakers] == [0, 7, 4, 1, 6])
        check("release as the information page shows it", all(s["release"] == "1.00" for s in speakers))
        check("temperatures are numbers", all(isinstance(s["temperature"], int) for s in speakers))
        check("protection is a truth value", all(isinstance(s["protection"], bool) for s in speakers))

        setting = run("set", "3", "eq2.gain=-4.0", "xover.type=butterworth-24", code=0)
        check("set says what went out", [e["parameter"] for e in setting.get("set", [])] == ["eq2.gain", "xover.type"])
        check("set sent both", all(e["sent"] for e in setting.get("set", [])))

        got = run("get", "3", code=0)
        settings = got["loudspeakers"][0]["settings"] if got.get("loudspeakers") else {}
        check("eq2.gain read back", settings.get("eq2.gain") == {"value": -4, "unit": "dB", "text": "-4 dB"})
        check("a whole number is written as one", isinstance(settings.get("level", {}).get("value"), int))
        check("xover.type read back", settings.get("xover.type", {}).get("value") == "butterworth-24")
        check("every band", all("eq%d.q" % k in settings for k in range(1, 7)))

        measured = os.path.join(folder, "room.frd")
        with open(measured, "w") as out:
            out.write("* Freq(Hz) SPL(dB)\n")
            out.writelines("%g %g\n" % (20 * 1.1 ** k, 80 + (9 if 55 < 20 * 1.1 ** k < 70 else 0)) for k in range(73))
        fit = run("eq", "fit", "3", measured, "--to", "16000", code=0)
        check("eq fit gives its error in dB", isinstance(fit.get("rmsErrorDb"), float) and fit.get("toHz") == 16000)
        check("eq fit gives six bands", [b.get("band") for b in fit.get("bands", [])] == [1, 2, 3, 4, 5, 6])
        check("eq fit sends nothing without --apply", fit.get("applied") is False and "set" not in fit)
        fitted = run("eq", "fit", "3", measured, "--apply", code=0)
        check("eq fit --apply says what went out, in the one document",
              fitted.get("applied") is True and all(e["sent"] for e in fitted.get("set", [{"sent": False}])))

        check("name", run("name", "6", "Balcony", code=0) == {"id": 6, "name": "Balcony"})
        check("group", run("group", "6", "3", code=0) == {"id": 6, "group": 3})
        mute = run("mute", "group:5", "on", code=0)
        check("modes", [m["mode"] for m in mute.get("loudspeakers", [])] == ["playing", "muted", "muted", "playing",
                                                                              "playing"])
        solo = run("solo", "0", "on", code=0)
        check("solo", [m["mode"] for m in solo.get("loudspeakers", [])][0] == "soloed")
        check("store", run("--yes", "store", "0", code=0) == {"stored": "ID 0 (Front \"fill\")"})
        saved = run("save", "rig.ksy", code=0)
        check("save", saved == {"file": "rig.ksy", "records": 5})
        sent = run("send", "rig.ksy", code=0)
        check("send", sent.get("complete") is True and sent.get("recordsLeftOver") == [])
        with open(os.path.join(folder, "show.kmw"), "wb") as dump:
            dump.write(b"AFD \xb8\x0b\x00\x00" + bytes(i * 7 % 256 for i in range(3000)))
        dumped = run("dump", "3", "show.kmw")
        check("dump says how it ended", isinstance(dumped.get("done"), bool) and "message" in dumped)
        with open(os.path.join(folder, "code.bin"), "wb") as code:
            code.write(bytes(300))
        firmware = run("--wait", "1", "firmware", "4", "code.bin", code=3)
        check("firmware without a loader", firmware.get("done") is False and "did not prompt" in firmware["message"])

        # The monitor: one object a line until interrupted, then exit 0.
        monitor = subprocess.Popen([ctl, "--port", port, "--json", "monitor"], stdout=subprocess.PIPE, env=env,
                                   stdin=subprocess.DEVNULL)
        data = b""
        while b"Status:" not in data:
            line = monitor.stdout.readline()
            if not line:
                break
            data += line
        monitor.send_signal(signal.SIGINT)
        rest, _ = monitor.communicate(timeout=30)
        rows = parse("monitor", data + rest) or []
        check("monitor exits 0 on an interrupt", monitor.returncode == 0)
        check("monitor sees both ways", {"sent", "received"} <= {r["way"] for r in rows})
        check("monitor decodes the probes", any(r["message"] == "Identify probe" and r["device"] == 3 for r in rows))
        check("monitor names the names", any('Front "fill"' in r["message"] for r in rows))
        check("monitor times are whole milliseconds", rows and all(integer_ms(r) for r in rows))
        check("monitor ends with the editor offline", rows and rows[-1]["message"] == "Editor online: offline")

        refused = run("set", "0", "level=+1", code=4)
        check("refusal says why", "out of range" in refused.get("error", "") and refused.get("exit") == 4)
        refused = run("name", "0", "Caf\u00e9", code=4)
        check("a name it cannot hold, named in UTF-8", "\"\u00e9\"" in refused.get("error", ""))
        # A file name of Latin-1 bytes, as an old archive may hold: U+FFFD in the message.
        done = subprocess.run([ctl.encode(), b"--port", port.encode(), b"--json", b"send", b"caf\xe9.ksy"],
                              capture_output=True, env=env, cwd=folder, timeout=60)
        documents = parse("send of a Latin-1 file name", done.stdout) or [{}]
        check("a byte that is no UTF-8 shows as U+FFFD", "caf\ufffd.ksy" in documents[0].get("error", ""))
        usage = run("sett", "0", code=1)
        check("usage error as JSON", "did you mean set?" in usage.get("error", "") and usage.get("exit") == 1)
    finally:
        sim.terminate()
        sim.wait()

    error = run_missing = subprocess.run([ctl, "--port", os.path.join(folder, "none"), "--json", "scan"],
                                         capture_output=True, env=env, timeout=60)
    documents = parse("missing port", run_missing.stdout) or [{}]
    check("missing port exits 2", run_missing.returncode == 2 and documents[0].get("exit") == 2)
    check("missing port says why", "was not found" in documents[0].get("error", ""))

    fresh = subprocess.run([ctl, "--json", "scan"], capture_output=True, env=env, timeout=60)
    documents = parse("no port configured", fresh.stdout) or [{}]
    check("no port configured exits 2", fresh.returncode == 2)
    check("no port configured says so", documents[0].get("error", "").startswith("no port is configured"))

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
