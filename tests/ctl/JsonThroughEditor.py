#!/usr/bin/env python3
"""Runs trx-ctl's commands with --json through a running trx-editor (Qt's
offscreen platform) that holds a trx-linesim line, and reads each document
back as strict UTF-8 with Python's own JSON parser: scan, get, set, name,
group, mute, solo, store, save, send (and its dry run), diff, scene recall
and list, monitor, the transfers the editor
leaves to its File menu and the refusals the editor gives. A loudspeaker
name with quotes, a backslash and non-ASCII text garbled by the line goes
through it, and so does a file name of bytes that are no UTF-8."""
import os
import signal
import subprocess
import sys
import tempfile
import time

from json_documents import check, failures, parse

ctl, linesim, editor_program = (os.path.abspath(a) for a in sys.argv[1:4])
# Held on a loaded 2-core machine: the editor's start and its scan.
DEADLINE_S = 60


with tempfile.TemporaryDirectory() as folder:
    # The runtime folder is the test's own (mkdtemp makes it 0700).
    env = dict(os.environ, XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder, QT_QPA_PLATFORM="offscreen")
    sim = subprocess.Popen([linesim, "--ids", "0,3,4", "--names", 'Front "fill",Sub\\1,Tour Est',
                            "--groups", "2,5,5", "--models", "0,7,4"], stdout=subprocess.PIPE)
    editor = None
    try:
        port = sim.stdout.readline().decode().strip()
        os.makedirs(os.path.join(folder, "Ostra Audio"))
        with open(os.path.join(folder, "Ostra Audio", "T-RX Editor.ini"), "w") as ini:
            ini.write("[Ports]\nCOM1=%s\n" % port)
        with open(os.path.join(folder, "editor.err"), "wb") as err:
            editor = subprocess.Popen([editor_program, "--scan"], env=env, cwd=folder, stdout=subprocess.DEVNULL,
                                      stderr=err, stdin=subprocess.DEVNULL)
        until = time.monotonic() + DEADLINE_S
        while time.monotonic() < until and not any(n.startswith("trx-session-") for n in os.listdir(folder)):
            time.sleep(0.05)

        def run(*args, code=None):
            command = [ctl, "--json", *args]
            done = subprocess.run(command, capture_output=True, env=env, cwd=folder, stdin=subprocess.DEVNULL,
                                  timeout=DEADLINE_S)
            what = " ".join(a if isinstance(a, str) else repr(a) for a in args)
            if code is not None:
                check("%s exits %d, not %d: %s" % (what, code, done.returncode, done.stderr[-300:]),
                      done.returncode == code)
            documents = parse(what, done.stdout)
            check("%s prints one document" % what, documents is not None and len(documents) == 1)
            return documents[0] if documents else {}

        # The editor's scan answers once it has ended.
        scan = run("scan", code=0)
        check("the editor's three loudspeakers", [s["id"] for s in scan.get("loudspeakers", [])] == [0, 3, 4])
        check("names with quote and backslash",
              [s["name"] for s in scan.get("loudspeakers", [])[:2]] == ['Front "fill"', "Sub\\1"])
        check("models and releases as the editor shows them",
              [(s.get("modelName"), s.get("release")) for s in scan.get("loudspeakers", [])] ==
              [("T10", "1.00"), ("2\u00d718", "1.00"), ("S12", "1.00")])
        setting = run("set", "3", "eq2.gain=-4.0", "xover.type=butterworth-24", code=0)
        check("set says what went out", [e["parameter"] for e in setting.get("set", [])] == ["eq2.gain", "xover.type"])
        got = run("get", "3", "eq2.gain", code=0)
        settings = got["loudspeakers"][0]["settings"] if got.get("loudspeakers") else {}
        check("eq2.gain from the editor's records", settings.get("eq2.gain") == {"value": -4, "unit": "dB",
                                                                                  "text": "-4 dB"})
        with open(os.path.join(folder, "room.frd"), "w") as out:
            out.writelines("%g %g\n" % (20 * 1.1 ** k, 80 + (9 if 55 < 20 * 1.1 ** k < 70 else 0)) for k in range(73))
        fitted = run("eq", "fit", "3", "room.frd", "--apply", code=0)
        check("eq fit --apply goes out through the editor",
              fitted.get("applied") is True and any(e["parameter"] == "eq1.gain" for e in fitted.get("set", [])))
        check("the fitted cut in the editor's records",
              run("get", "3", "eq1.gain", code=0)["loudspeakers"][0]["settings"]["eq1.gain"]["value"] < 0)
        check("name", run("name", "4", "Balcony", code=0) == {"id": 4, "name": "Balcony"})
        check("group", run("group", "4", "3", code=0) == {"id": 4, "group": 3})
        mute = run("mute", "group:5", "on", code=0)
        check("modes", [m["mode"] for m in mute.get("loudspeakers", [])] == ["playing", "muted", "playing"])
        check("solo", run("solo", "0", "on", code=0).get("loudspeakers", [{}])[0].get("mode") == "soloed")
        check("unsolo", run("solo", "0", "off", code=0).get("loudspeakers", [{}])[0].get("mode") == "playing")
        check("store", run("--yes", "store", "0", code=0) == {"stored": "ID 0 (Front \"fill\")"})

        saved = run("save", "rig.ksy", code=0)
        check("save names the file as given", saved == {"file": "rig.ksy", "records": 3})
        check("the project is three records", os.path.getsize(os.path.join(folder, "rig.ksy")) == 3 * 44)
        sent = run("send", "rig.ksy", code=0)
        check("send", sent.get("complete") is True and sent.get("recordsLeftOver") == [] and
              [s["id"] for s in sent.get("sent", [])] == [0, 3, 4])
        # The table from the editor, nothing sent; the companion the save wrote matches by ID.
        check("the save wrote the companion", os.path.exists(os.path.join(folder, "rig.ksy.json")))
        dry = run("send", "--dry-run", "rig.ksy", code=0)
        check("dry run: each record to its ID, nothing to change",
              [(r["loudspeaker"]["id"], r["by"], r["changes"]) for r in dry.get("records", [])] ==
              [(0, "id", 0), (3, "id", 0), (4, "id", 0)])
        diff = run("diff", "rig.ksy", code=0)
        check("diff as the dry run", diff == dry)
        # A scene beside the project, recalled through the editor.
        import json as jsonlib
        with open(os.path.join(folder, "rig.ksy.json")) as f:
            companion = jsonlib.load(f)
        record = open(os.path.join(folder, "rig.ksy"), "rb").read()[44:88]
        quiet = bytearray(record)
        quiet[34] ^= 1  # band 6's gain
        companion["scenes"] = [{"name": "Nuit \u00e9t\u00e9", "loudspeakers": [
            {"id": 3, "name": "Sub\\1", "settings": bytes(quiet).hex()}]}]
        with open(os.path.join(folder, "rig.ksy.json"), "w") as f:
            jsonlib.dump(companion, f)
        recalled = run("scene", "recall", "rig.ksy", "Nuit \u00e9t\u00e9", code=0)
        check("scene recalled through the editor: %r" % recalled,
              recalled.get("scene") == "Nuit \u00e9t\u00e9" and recalled.get("leftOver") == [] and
              recalled.get("changed") == [3])
        listed = run("scene", "list", "rig.ksy", code=0)
        check("scene list", [s["name"] for s in listed.get("scenes", [])] == ["Nuit \u00e9t\u00e9"])
        with open(os.path.join(folder, "show.kmw"), "wb") as dump:
            dump.write(b"AFD \xb8\x0b\x00\x00" + bytes(i * 7 % 256 for i in range(3000)))
        dumped = run("dump", "3", "show.kmw", code=0)
        check("dump through the editor's own transfer",
              dumped == {"id": 3, "done": True, "message": "The dump \"show.kmw\" was sent to loudspeaker 3."})

        refused = run("set", "9", "level=-6", code=3)
        check("an ID the editor's scan did not find", "ID 9" in refused.get("error", ""))
        # A file name of Latin-1 bytes would reach the editor as another name.
        latin = os.path.join(folder.encode(), b"caf\xe9.ksy")
        with open(latin, "wb") as f:
            f.write(open(os.path.join(folder, "rig.ksy"), "rb").read())
        done = subprocess.run([ctl.encode(), b"--json", b"send", b"caf\xe9.ksy"], capture_output=True, env=env,
                              cwd=folder, timeout=DEADLINE_S)
        documents = parse("send of a Latin-1 file name", done.stdout) or [{}]
        check("a file name that is no UTF-8 is refused, shown with U+FFFD",
              done.returncode == 4 and "caf\ufffd.ksy" in documents[0].get("error", ""))

        # The editor's traffic: one object a line until interrupted, then exit 0.
        monitor = subprocess.Popen([ctl, "--json", "monitor"], stdout=subprocess.PIPE, env=env,
                                   stdin=subprocess.DEVNULL)
        data = b""
        until = time.monotonic() + DEADLINE_S
        while not (b'"way":"sent"' in data and b'"way":"received"' in data) and time.monotonic() < until:
            line = monitor.stdout.readline()
            if not line:
                break
            data += line
        monitor.send_signal(signal.SIGINT)
        rest, _ = monitor.communicate(timeout=DEADLINE_S)
        rows = parse("monitor", data + rest) or []
        check("monitor exits 0 on an interrupt", monitor.returncode == 0)
        check("monitor sees both ways", {"sent", "received"} <= {r["way"] for r in rows})
        check("monitor times are whole milliseconds",
              rows and all(isinstance(r["timeMs"], int) and isinstance(r["wallClockMs"], int) for r in rows))
    finally:
        if editor is not None:
            editor.terminate()
            try:
                editor.wait(timeout=DEADLINE_S)
            except subprocess.TimeoutExpired:
                editor.kill()
                editor.wait()
        sim.terminate()
        sim.wait()
        if failures:
            with open(os.path.join(folder, "editor.err"), "rb") as err:
                sys.stdout.write(err.read().decode("utf-8", "replace")[-2000:])

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
