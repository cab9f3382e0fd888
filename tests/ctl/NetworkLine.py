#!/usr/bin/env python3
"""trx-ctl on network lines: Debian's ser2net serves trx-linesim's terminal
over raw TCP and RFC 2217 on the loopback address, and trx-ctl scans and sets
through both; a port nobody serves gives exit 2 with the editor's reason."""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ctl, linesim = sys.argv[1], sys.argv[2]
ser2net = shutil.which("ser2net") or (os.path.exists("/usr/sbin/ser2net") and "/usr/sbin/ser2net")
if not ser2net:
    print("ser2net is not installed")
    sys.exit(77)
failures = []


def check(what, condition):
    if not condition:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


with tempfile.TemporaryDirectory() as folder:
    env = dict(os.environ, XDG_CONFIG_HOME=folder)
    sim = subprocess.Popen([linesim, "--count", "2", "--names", "Tower,Stage", "--state",
                            os.path.join(folder, "state")], stdout=subprocess.PIPE, text=True)
    # A line of its own for RFC 2217, as ser2net gives a device to one connection.
    sim2 = subprocess.Popen([linesim, "--count", "2", "--names", "Tower,Stage"], stdout=subprocess.PIPE, text=True)
    server = None
    try:
        tty = sim.stdout.readline().strip()
        tty2 = sim2.stdout.readline().strip()
        raw, telnet = free_port(), free_port()
        config = os.path.join(folder, "ser2net.yaml")
        with open(config, "w") as yaml:
            yaml.write("connection: &raw\n    accepter: tcp,127.0.0.1,%d\n"
                       "    connector: serialdev,%s,19200n81,local\n" % (raw, tty))
            yaml.write("connection: &telnet\n    accepter: telnet(rfc2217),tcp,127.0.0.1,%d\n"
                       "    connector: serialdev,%s,19200n81,local\n" % (telnet, tty2))
        server = subprocess.Popen([ser2net, "-n", "-u", "-c", config, "-P", os.path.join(folder, "ser2net.pid")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        until = time.monotonic() + 10
        while not (accepts(raw) and accepts(telnet)) and time.monotonic() < until:
            time.sleep(0.02)

        def run(address, *args):
            done = subprocess.run([ctl, "--port", address, "--json", *args], capture_output=True, text=True,
                                  env=env, stdin=subprocess.DEVNULL, timeout=60)
            return done.returncode, json.loads(done.stdout), done.stderr

        code, scan, err = run("socket://127.0.0.1:%d" % raw, "scan")
        check("scan over TCP exits 0: " + err, code == 0)
        check("scan over TCP names them", [s["name"] for s in scan.get("loudspeakers", [])] == ["Tower", "Stage"])
        code, _, err = run("socket://127.0.0.1:%d" % raw, "set", "1", "level=-9")
        check("set over TCP exits 0: " + err, code == 0)
        code, got, err = run("socket://127.0.0.1:%d" % raw, "get", "1", "level")
        check("the value came back over TCP", code == 0 and got["loudspeakers"][0]["settings"]["level"]["value"] == -9)

        code, scan, err = run("rfc2217://127.0.0.1:%d" % telnet, "scan")
        check("scan over RFC 2217 exits 0: " + err, code == 0)
        check("scan over RFC 2217 names them", [s["name"] for s in scan.get("loudspeakers", [])] == ["Tower", "Stage"])

        nobody = free_port()
        code, failed, err = run("socket://127.0.0.1:%d" % nobody, "scan")
        check("a port nobody serves exits 2", code == 2)
        check("with the reason: " + err,
              failed.get("error", "").startswith("could not connect to 127.0.0.1:%d: the connection was refused" % nobody))
        code, failed, err = run("socket://127.0.0.1:99999", "scan")
        check("a bad address exits 2: " + err, code == 2 and "not one trx-ctl can use" in failed.get("error", ""))
    finally:
        if server:
            server.terminate()
            server.wait()
        for process in (sim, sim2):
            process.terminate()
            process.wait()

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
