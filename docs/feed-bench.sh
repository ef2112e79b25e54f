#!/usr/bin/env bash
# The window logging on its Graph page while a pseudo-terminal is fed 200 and
# 1000 status replies a second: the program's own CPU per reply, memory, the
# replies in the audit file, the feeder's achieved rate and longest blocked
# write, and how long a click waited. Once offscreen, once on a virtual X
# display (xvfb-run, the xcb platform).
#   bash docs/feed-bench.sh [seconds] [build dir]
# The build dir needs the benchmarks (ORVANTA_BENCH=ON, the default):
#   cmake --build DIR --target feed_bench
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=${2:-$root/build/release}
bench=$build/bench/app/feed_bench
[ -x "$bench" ] || { echo "feed-bench: no $bench (cmake --build $build --target feed_bench)" >&2; exit 2; }

# Each rate twice: the line at its real speed (1000 / rate ms of line time a reply),
# and ten times faster at 200 replies/s (50 ms a reply), where the chart moves on
# and rescales ten times as often.
status=0
for platform in offscreen xcb; do
  for rate in 200 1000; do
    for lineMs in $((1000 / rate)) 50; do
      echo "== $platform, $rate replies/s for $seconds s, $lineMs ms of line time a reply"
      if [ "$platform" = xcb ]; then
        xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
          "$bench" --rate "$rate" --seconds "$seconds" --line-ms "$lineMs" || status=1
      else
        QT_QPA_PLATFORM=offscreen "$bench" --rate "$rate" --seconds "$seconds" \
          --line-ms "$lineMs" || status=1
      fi
    done
  done
done
exit $status
