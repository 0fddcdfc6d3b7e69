#!/usr/bin/env python3
"""A UDP relay that loses, delays and damages datagrams between network
clients and a server on this machine. Each client gets a front port of its
own; each front forwards to the server from a back socket of its own, so the
server sees one address per client.

usage: relay.py SERVERPORT FRONTPORT [FRONTPORT ...]
                [--seed N] [--loss PERCENT] [--delay LO_MS HI_MS] [--damage PERCENT]

Every datagram, either way, is lost with the given chance; otherwise it is
damaged (1 to 4 bits flipped) with the given chance and delivered after a
delay drawn between LO and HI milliseconds (so datagrams may overtake each
other). Counts go to standard error every 10 seconds.
"""
import argparse
import asyncio
import random
import sys

ap = argparse.ArgumentParser()
ap.add_argument("server", type=int)
ap.add_argument("fronts", type=int, nargs="+")
ap.add_argument("--seed", type=int, default=1)
ap.add_argument("--loss", type=float, default=5)
ap.add_argument("--delay", type=float, nargs=2, default=[50, 100])
ap.add_argument("--damage", type=float, default=2)
a = ap.parse_args()
rng = random.Random(a.seed)
stats = {"in": 0, "lost": 0, "damaged": 0}


def fate(data):
    """The datagram as it arrives (None: lost) and its delay in seconds."""
    stats["in"] += 1
    if rng.random() * 100 < a.loss:
        stats["lost"] += 1
        return None, 0
    if data and rng.random() * 100 < a.damage:
        b = bytearray(data)
        for _ in range(rng.randint(1, 4)):
            i = rng.randrange(len(b) * 8)
            b[i // 8] ^= 1 << (i % 8)
        data = bytes(b)
        stats["damaged"] += 1
    return data, rng.uniform(a.delay[0], a.delay[1]) / 1000.0


class Back(asyncio.DatagramProtocol):
    """The server's side of one client: answers go to that client's front."""

    def __init__(self, front):
        self.front = front

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, addr):
        data, wait = fate(data)
        if data is not None and self.front.client is not None:
            loop.call_later(wait, self.front.transport.sendto, data, self.front.client)


class Front(asyncio.DatagramProtocol):
    """One client's port: what it sends goes to the server from its back."""

    client = None
    back = None

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, addr):
        self.client = addr
        data, wait = fate(data)
        if data is not None and self.back is not None:
            loop.call_later(wait, self.back.transport.sendto, data, ("127.0.0.1", a.server))


async def main():
    for port in a.fronts:
        _, front = await loop.create_datagram_endpoint(Front, local_addr=("127.0.0.1", port))
        _, back = await loop.create_datagram_endpoint(lambda: Back(front),
                                                      local_addr=("127.0.0.1", 0))
        front.back = back
    while True:
        await asyncio.sleep(10)
        print("relay:", stats, file=sys.stderr, flush=True)


loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
loop.run_until_complete(main())
