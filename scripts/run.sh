#!/usr/bin/env bash
# Sets up everything and runs the program with a simulated controller.
# Arguments go to the program (-debug shows the page tabs). ORVANTA_NO_SIM=1
# starts the program alone, with the system's serial ports only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: orvanta is a desktop program and needs a display: start it from a graphical" >&2
  echo "run: session (DISPLAY or WAYLAND_DISPLAY set), or under a virtual one: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi

if [ "${ORVANTA_NO_SIM:-0}" = 1 ]; then
  exec build/release/app/orvanta "$@"
fi

# The simulated controller, on a pseudo-terminal, listed first in the port box. Its
# extruder screw surges a little, for the quality report and the review to find.
link="${XDG_RUNTIME_DIR:-/tmp}/orvanta-sim-$$"
simout=$(mktemp)
build/release/tools/sim/orvanta-sim --link "$link" --screw-pulsation 0.01 >"$simout" &
sim=$!
stop_sim() {
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  rm -f "$simout"
}
trap stop_sim EXIT
for _ in $(seq 50); do
  [ -s "$simout" ] && break
  kill -0 "$sim" 2>/dev/null || { echo "run: the simulated controller did not start" >&2; exit 1; }
  sleep 0.1
done
echo "run: simulated controller on $(head -n1 "$simout") ($link); click Connect, then Start Log"
ORVANTA_PORTS="$link${ORVANTA_PORTS:+:$ORVANTA_PORTS}" build/release/app/orvanta "$@"
