#!/usr/bin/env python3
"""How far every player's position on each client is from the server's, for
a run of play.py.

usage: analyse.py NAME [WINDOW_SECONDS]

A client's report of a player at time t is held to the server's path of
that player over t - WINDOW to t + WINDOW (default 0.3 s; the path between
two server reports taken as straight): its distance is the least distance
to that stretch. A client's own player runs ahead of the server by the time
its actions take to arrive, and its copies of the others lag by the time
the server's frames take: the window covers both. Reports with no server
report after t + WINDOW (the player left) are not counted.

Prints the count, median, 99th percentile and largest distance, then each
sample over 1 unit (the client's own player, or its copy of another) with
what was near that player on that client within
0.35 s: another player (centres under 1.6 apart) or a box (under 1.4 apart
across the floor), the contacts a client can only predict from where it
last saw the other player or the box.
"""
import bisect
import math
import re
import sys

name = sys.argv[1]
window = float(sys.argv[2]) if len(sys.argv) > 2 else 0.3
player = re.compile(r"^([\d.]+) Sample game: client (\d+)'s player at (\S+) (\S+) (\S+)")
box = re.compile(r"^([\d.]+) Sample game: (box\d) at (\S+) (\S+) (\S+)")
entity_of = re.compile(r"^[\d.]+ Sample game: client (\d+)'s player is (\d+) here")
takes_keys = re.compile(r"^[\d.]+ Sample game: player (\d+) takes the keys")


def reports(path, pattern):
    found = []
    for line in open(path, errors="replace"):
        m = pattern.match(line)
        if m:
            found.append((float(m[1]), m[2], (float(m[3]), float(m[4]), float(m[5]))))
    return found


def own_client(path):
    """The client number of the player this client steers (None: unknown)."""
    players, own = {}, None
    for line in open(path, errors="replace"):
        m = entity_of.match(line)
        if m:
            players[m[2]] = m[1]
        m = takes_keys.match(line)
        if m:
            own = players.get(m[1], own)
    return own


def to_segment(p, a, b):
    ab = [b[k] - a[k] for k in range(3)]
    n = sum(c * c for c in ab)
    t = 0 if n == 0 else max(0, min(1, sum((p[k] - a[k]) * ab[k] for k in range(3)) / n))
    return math.dist(p, [a[k] + t * ab[k] for k in range(3)])


def near(rows, t, who, p, reach, flat):
    for tt, w, q in rows:
        if w != who and abs(tt - t) <= 0.35:
            d = math.dist((p[0], p[2]), (q[0], q[2])) if flat else math.dist(p, q)
            if d < reach:
                return w
    return None


paths = {}
for t, who, p in reports(name + ".server", player):
    paths.setdefault(who, []).append((t, p))
distances, over = [], []
for side in ("c0", "c1"):
    seen = reports(name + "." + side, player)
    boxes = reports(name + "." + side, box)
    own = own_client(name + "." + side)
    for t, who, p in seen:
        path = paths.get(who, [])
        times = [tt for tt, _ in path]
        if not times or times[-1] < t + window:
            continue
        lo = max(bisect.bisect_left(times, t - window) - 1, 0)
        hi = min(bisect.bisect_right(times, t + window) + 1, len(path))
        if lo >= hi:
            continue
        d = min(to_segment(p, path[i][1], path[i + 1][1]) if i + 1 < hi else
                math.dist(p, path[i][1]) for i in range(lo, hi))
        distances.append(d)
        if d > 1.0:
            other = near(seen, t, who, p, 1.6, False)
            crate = near(boxes, t, None, p, 1.4, True)
            what = ("near client %s's player" % other if other else
                    "near %s" % crate if crate else "nothing near")
            kind = "own player" if who == own else "copy of client %s's player" % who
            over.append((side, kind, t, d, p, what))

distances.sort()


def share(q):
    return distances[min(len(distances) - 1, int(q * len(distances)))] if distances else 0.0


print("%s: %d samples within %.1f s of the server's path: median %.3f, p99 %.3f, max %.3f; "
      "over 1 unit: %d (%d with nothing near)"
      % (name, len(distances), window, share(0.5), share(0.99), distances[-1] if distances else 0,
         len(over), sum(1 for o in over if o[5] == "nothing near")))
for side, kind, t, d, p, what in over:
    print("  %s at %.2f s: its %s %.2f off at (%.2f %.2f %.2f), %s"
          % (side, t, kind, d, p[0], p[1], p[2], what))
