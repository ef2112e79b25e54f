#!/usr/bin/env bash
# Takes docs/report-page.png and docs/report-analysis.png: the first page of the
# quality report of a simulated run, and the top of its second, with the first
# spool's histogram and spectrum. The simulated controller runs short spools
# (2500 mm each) with a fixed seed and a surging screw (0.01 mm), one status
# request per 333 ms of its model; the replies are written as an audit file,
# orvanta-audit writes the PDF report and pdftoppm renders its pages.
# Needs poppler-utils, imagemagick and python3. BUILD names the build folder
# (build/release).
# The simulator's device is a pseudo-terminal; no serial device is opened.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD:-build/release}
out=${1:-docs/report-page.png}
analysis=${2:-docs/report-analysis.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/sim/orvanta-sim" --seed 11 --tick 333 --cutoff 2500 --screw-pulsation 0.01 \
  >"$work/sim.out" &
sim=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
device=$(head -n1 "$work/sim.out")

# Poll the simulator's pseudo-terminal as a log would and keep every reply.
python3 - "$device" "$work/Audit_20240611093000.txt" <<'PY'
import os, sys, termios, tty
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

# A tolerance tighter than the default, so that the page shows stretches out of it.
audit="$root/$build/tools/audit/orvanta-audit"
(cd "$work" && "$audit" report Audit_20240611093000.txt --tolerance 0.015 &&
  "$audit" report Audit_20240611093000.txt --tolerance 0.015 -o report.pdf)
pdftoppm -f 1 -l 1 -r 90 -png -singlefile "$work/report.pdf" "${out%.png}"
# The second page's first block: spool 1's histogram and spectrum.
pdftoppm -f 2 -l 2 -r 110 -png -singlefile "$work/report.pdf" "$work/page2"
convert "$work/page2.png" -crop 1287x330+0+20 +repage "$analysis"
echo "pictures: $out $analysis"
