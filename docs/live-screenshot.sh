#!/usr/bin/env bash
# Takes docs/live-run.png: the program following a live run of the simulated
# controller. On a virtual X display the size of the window it starts the
# simulator (4 times faster than real time), clicks Connect, then Start Log,
# lets the run go on for a while and takes the picture.
# Needs xvfb, xdotool and imagemagick (Debian packages).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-40}
out=${2:-docs/live-run.png}
xvfb-run -a -s "-screen 0 1017x508x24" bash -c '
  set -euo pipefail
  seconds=$1 out=$2
  work=$(mktemp -d)
  build/release/tools/sim/orvanta-sim --speed 4 --seed 7 --link "$work/line" >"$work/sim.out" &
  sim=$!
  for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
  # The program writes its audit file beside itself: run a copy in the scratch folder.
  cp build/release/app/orvanta "$work/orvanta"
  ORVANTA_PORTS="$work/line" "$work/orvanta" &
  app=$!
  win=""
  for _ in $(seq 50); do
    win=$(xdotool search --name "^Orvanta$" 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    sleep 0.2
  done
  sleep 1
  xdotool mousemove --window "$win" 130 21 click 1   # Connect
  sleep 4                                            # the wait after connecting
  xdotool mousemove --window "$win" 302 20 click 1   # Start Log
  sleep "$seconds"
  xdotool mousemove 1016 507
  import -window root "$out"
  kill "$app" "$sim"
  wait "$app" "$sim" 2>/dev/null || true
  rm -rf "$work"
' _ "$seconds" "$out"
echo "screenshot: $out"
