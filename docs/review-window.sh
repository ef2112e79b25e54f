#!/usr/bin/env bash
# Takes docs/review-window.png: the review of a saved run, with the pointer over the
# chart and the readings of the reply there in the strip under it; then, a click on
# the tab "Histogram and spectrum" later, docs/review-analysis.png. The simulated
# controller runs short spools (2500 mm each) with a fixed seed and a surging screw
# (0.01 mm), one status request per 333 ms of its model; the replies are written as
# an audit file, which the program opens with --review on a virtual X display
# exactly the window's size.
# Needs xvfb, xdotool, imagemagick and python3. BUILD names the build folder
# (build/release). The simulator's device is a pseudo-terminal; no serial device
# is opened.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD:-build/release}
out=${1:-docs/review-window.png}
analysis=${2:-docs/review-analysis.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/sim/orvanta-sim" --seed 11 --tick 333 --cutoff 2500 --screw-pulsation 0.01 \
  >"$work/sim.out" &
sim=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
device=$(head -n1 "$work/sim.out")

# Poll the simulator's pseudo-terminal as a log would and keep every reply.
python3 - "$device" "$work/Audit_20240611093000.txt" <<'PY'
import os, sys, tty
device, path = sys.argv[1], sys.argv[2]
fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
with open(path, "wb") as audit:
    pending = b""
    for _ in range(400):
        os.write(fd, b"M700\r\n")
        while b"\n" not in pending:
            pending += os.read(fd, 4096)
        line, pending = pending.split(b"\n", 1)
        audit.write(line.rstrip(b"\r") + b"\r\n")
os.close(fd)
PY
kill "$sim"
wait "$sim" 2>/dev/null || true

# A tolerance tighter than the default, so that the widths leave the band.
xvfb-run -a -s "-screen 0 1017x508x24" bash -c '
  "$1" --review "$2" --tolerance 0.015 &
  pid=$!
  sleep 3
  xdotool mousemove 560 230
  sleep 1
  import -window root "$3"
  xdotool mousemove 120 81 click 1
  sleep 2
  import -window root "$4"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' _ "$root/$build/app/orvanta" "$work/Audit_20240611093000.txt" "$out" "$analysis"
echo "screenshots: $out $analysis"
