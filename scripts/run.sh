#!/usr/bin/env bash
# Sets up everything and runs the program; arguments go to the program (-debug shows the page tabs).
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
exec build/release/app/orvanta "$@"
