#!/usr/bin/env python3
"""Writes sample_audit.txt: an audit file of a short run as the program writes it
(CR LF line ends, Windows-1252), with the controller's start-up lines, a few
hundred status replies, one reply garbled on the line, and a length counter reset
when the spool was changed. Deterministic: the same file every time."""

import os
import random

rng = random.Random(20240611)
lines = [
    "start",
    "echo: line controller firmware 2.4.1 ready",
    "echo: width sensor zeroed",
]

total_ms = 3_600_000
elapsed = 0
length = 0.0
widths = []


def reply(fil, avg, mn, mx, ext, pul, wind, temp):
    return (f"ok D:{elapsed} /{total_ms - elapsed} L:{length:.1f} Fil:{fil:.2f} Avg:{avg:.2f} "
            f"Mn:{mn:.2f} Mx:{mx:.2f} E:{ext:.2f} P:{pul:.2f} W:{wind} T0:{temp:.1f} /220.0")


def status():
    fil = 1.75 + rng.uniform(-0.04, 0.04)
    widths.append(round(fil, 2))
    avg = sum(widths) / len(widths)
    ext = 25.0 + rng.uniform(-0.3, 0.3)
    pul = 30.0 + rng.uniform(-0.5, 0.5)
    temp = 219.0 + rng.uniform(-1.5, 1.5)
    return reply(fil, avg, min(widths), max(widths), ext, pul, 12 + rng.randint(0, 1), temp)


for i in range(240):
    elapsed += 333 + rng.randint(0, 2)
    length += 10.0 + rng.uniform(-0.2, 0.2)
    lines.append(status())
    if i == 80:
        lines.append("echo: busy processing")
    if i == 150:
        # one reply garbled on the line: its length does not convert
        good = status()
        lines.append(good.replace(" L:", " L:1#", 1))

# The spool is changed: the controller's length counter starts again at 0.
elapsed += 333
length = 0.0
widths = [1.75]
lines.append(reply(1.75, 1.75, 1.70, 1.80, 25.0, 30.0, 12, 219.0))
widths = []
for i in range(149):
    elapsed += 333 + rng.randint(0, 2)
    length += 10.0 + rng.uniform(-0.2, 0.2)
    lines.append(status())

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "sample_audit.txt"), "wb") as f:
    f.write("".join(l + "\r\n" for l in lines).encode("cp1252"))
