#!/usr/bin/env bash
# Takes docs/main-window.png: the window as it opens with -debug, on a virtual
# X display exactly the window's size. Needs xvfb and imagemagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
program=${1:-build/release/app/orvanta}
xvfb-run -a -s "-screen 0 1017x508x24" bash -c '
  "$1" -debug &
  pid=$!
  sleep 3
  import -window root docs/main-window.png
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' _ "$program"
echo "screenshot: docs/main-window.png"
