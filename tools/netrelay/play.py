#!/usr/bin/env python3
"""A dedicated server on the sample level and two roaming headless clients
joined through relay.py, every line they print stamped with the time it
arrived (seconds since the start).

usage: play.py NAME PORT SECONDS [--bin DIR] [-- RELAY FLAGS...]

Writes NAME.server, NAME.c0, NAME.c1 and NAME.relay in the current folder.
The server listens on PORT, the clients join through PORT+1 and PORT+2.
--bin is the game tree's Bin/ (default: build/release/Bin of this
checkout). Each program runs from a game tree of its own (a copy of
VexEditor, links to the engine, the null renderer and Data/), as two
programs never share a Bin/. The clients roam the sample's rounds
(Cfg.NetRoam 1 and 2) and print where they see every player each 10 ticks
(Cfg.NetReportTicks) at 100 frames a second; the server prints where it has
them each 2 ticks (of 45 a second), and closes when both clients have gone.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
argv = sys.argv[1:]
relay_flags = argv[argv.index("--") + 1:] if "--" in argv else []
argv = argv[:argv.index("--")] if "--" in argv else argv
ap = argparse.ArgumentParser()
ap.add_argument("name")
ap.add_argument("port", type=int)
ap.add_argument("seconds", type=int)
ap.add_argument("--bin", default=os.path.join(here, "..", "..", "build", "release", "Bin"))
a = ap.parse_args(argv)
bin_dir = os.path.abspath(a.bin)
t0 = time.time()


def tree(config):
    """A game tree of its own with the given configuration file."""
    t = tempfile.mkdtemp(prefix="vexrelay")
    os.mkdir(t + "/Bin")
    shutil.copy(bin_dir + "/VexEditor", t + "/Bin/")
    for f in ("libengine.so", "rendmod_null.so"):
        os.symlink(bin_dir + "/" + f, t + "/Bin/" + f)
    os.symlink(os.path.join(bin_dir, "..", "Data"), t + "/Data")
    with open(t + "/Bin/net.ini", "w") as f:
        f.write(config)
    return t


def launch(t, args, out):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", ALSOFT_DRIVERS="null",
               VEX_REGISTRY_INI=t + "/registry.ini")
    p = subprocess.Popen(["timeout", str(a.seconds + 60), t + "/Bin/VexEditor", "-cfg", "net.ini"]
                         + args, cwd="/", env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    f = open(out, "w")

    def pump():
        for line in p.stdout:
            f.write("%.3f %s" % (time.time() - t0, line.decode(errors="replace")))
            f.flush()

    th = threading.Thread(target=pump)
    th.start()
    return p, th


server = tree("QuitWhenEmpty = 1\nNetReportTicks = 2\n")
client_cfg = "NetWaitPlayers = 2\nNetReportTicks = 10\nNetQuitTicks = %d\n" % (a.seconds * 100)
clients = [tree(client_cfg + "NetRoam = 1\n"), tree(client_cfg + "NetRoam = 2\n")]
sp, sth = launch(server, ["+dedicatedserver", "+map", "../Data/maps/tworooms.mpk",
                          "+port", str(a.port)], a.name + ".server")
time.sleep(8)
fronts = [a.port + 1, a.port + 2]
rp = subprocess.Popen([sys.executable, os.path.join(here, "relay.py"), str(a.port)]
                      + [str(f) for f in fronts] + relay_flags,
                      stderr=open(a.name + ".relay", "w"))
time.sleep(1)
cs = [launch(c, ["+maxfps", "100", "+connect", "127.0.0.1:%d" % f], a.name + ".c%d" % i)
      for i, (c, f) in enumerate(zip(clients, fronts))]
codes = []
for p, th in cs:
    codes.append(p.wait())
    th.join()
codes.append(sp.wait())
sth.join()
rp.terminate()
for t in [server] + clients:
    shutil.rmtree(t, ignore_errors=True)
print(a.name, "exit codes (c0 c1 server):", codes)
sys.exit(1 if any(codes) else 0)
