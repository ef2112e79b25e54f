#!/usr/bin/env bash
# Measures start-up: from main() to the first painted window (the program's own
# figure with ORVANTA_EXIT_AFTER_PAINT=1) and the whole process wall time (exec
# to exit, loading included). Runs on the X display in DISPLAY, or on a virtual
# one when there is none.
#   bash docs/startup-time.sh [runs] [program]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
program=${2:-$root/build/release/app/orvanta}

measure() {
  local paint=() wall=()
  for _ in $(seq "$runs"); do
    local t0 t1 line
    t0=$(date +%s%N)
    line=$(ORVANTA_EXIT_AFTER_PAINT=1 "$program" 2>/dev/null)
    t1=$(date +%s%N)
    paint+=("$(sed -n 's/^orvanta: first paint after \([0-9.]*\) ms$/\1/p' <<<"$line")")
    wall+=("$(( (t1 - t0) / 100000 ))")
  done
  local sorted
  sorted=$(printf '%s\n' "${paint[@]}" | sort -n)
  echo "first paint after main(), ms: min $(head -1 <<<"$sorted")  median $(sed -n "$(( (runs + 1) / 2 ))p" <<<"$sorted")  max $(tail -1 <<<"$sorted")"
  sorted=$(printf '%s\n' "${wall[@]}" | sort -n | awk '{ printf "%.1f\n", $1 / 10 }')
  echo "whole run (exec to exit), ms: min $(head -1 <<<"$sorted")  median $(sed -n "$(( (runs + 1) / 2 ))p" <<<"$sorted")  max $(tail -1 <<<"$sorted")"
}

if [ -n "${QT_QPA_PLATFORM:-}" ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "startup-time: $runs runs, platform ${QT_QPA_PLATFORM:-default}, display ${DISPLAY:-${WAYLAND_DISPLAY:-none}}"
  measure
else
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$runs" "$program"
fi
