#!/usr/bin/env bash
# A soak run, by hand (not in CI): the window logs the simulated controller
# streaming status replies at the line's full rate (about 250 a second, 256000
# baud) for ten minutes, about fourteen hours of replies at the poll rate. It
# prints a row of figures a minute (CPU per reply, memory, the longest click
# wait), then the program's CPU, its memory at the start and end, and whether
# every reply the controller sent during the log is in the audit file once, in
# order (the controller's k-th reply says D:<50 k>).
#   bash docs/soak.sh [seconds] [build dir]
# Offscreen; run it under xvfb-run with QT_QPA_PLATFORM=xcb for a real display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${2:-$root/build/release}
bench=$build/bench/app/feed_bench
sim=$build/tools/sim/orvanta-sim
for p in "$bench" "$sim"; do
  [ -x "$p" ] || { echo "soak: no $p (cmake --build $build --target feed_bench orvanta-sim)" >&2; exit 2; }
done

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# One model step per reply: the k-th reply says D:<50 k>. A spool of 10 km lasts
# the whole run, and its remaining time still fits the duration reading.
"$sim" --scenario stream --seed 7 --tick 50 --cutoff 10000000 >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
  [ -s "$work/sim.out" ] && break
  sleep 0.1
done
device=$(head -1 "$work/sim.out")
[ -n "$device" ] || { echo "soak: the simulator printed no device" >&2; exit 1; }

echo "soak: $seconds s of the stream from $device, audit file in $work"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" --device "$device" --seconds "$seconds" --folder "$work" --every ${SOAK_EVERY:-60}
