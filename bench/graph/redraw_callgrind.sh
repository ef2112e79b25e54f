#!/usr/bin/env bash
# Instructions per redraw of the chart, counted by callgrind: timings on a shared
# machine are noisy, instruction counts are not. Runs graph_bench once per case with
# only the measured step collected, and divides by the number of times it ran.
#
# usage: bench/graph/redraw_callgrind.sh BUILD_DIR [CASE...]
#   CASE is a benchmark name such as RedrawAfterReply/1/150 (all cases by default).
set -euo pipefail

build=${1:?usage: redraw_callgrind.sh BUILD_DIR [CASE...]}
shift
bench=$build/bench/graph/graph_bench
[[ -x $bench ]] || { echo "no $bench: build the target graph_bench" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

cases=("$@")
if ((${#cases[@]} == 0)); then
  for run in 1/150 1440/150 1/8 60/8 1440/8; do
    cases+=("RedrawAfterReply/$run" "RedrawAfterWindowMove/$run")
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for case in "${cases[@]}"; do
  step=replyAndRedraw
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect="*${step}*" \
    --callgrind-out-file="$work/out" \
    "$bench" --benchmark_filter="^${case}\$" --benchmark_min_time=1 >/dev/null 2>&1
  # The step's id is named once; every call to it is a "calls=" line after "cfn=(id)".
  awk -v step="$step" -v name="$case" '
    /^summary:/ { total = $2 }
    /^fn=/ && index($0, step) > 0 { id = $1; sub(/^fn=/, "", id) }
    /^cfn=/ {
      target = $1; sub(/^cfn=/, "", target)
      if (index($0, step) > 0) { id = target }
      pending = (target == id && id != "")
      next
    }
    /^calls=/ { if (pending) { split($1, c, "="); calls += c[2] } pending = 0 }
    END {
      if (calls == 0) { print name ": the measured step never ran" > "/dev/stderr"; exit 1 }
      printf "%-26s %14.0f instructions per redraw (%d redraws)\n", name, total / calls, calls
    }' "$work/out"
done
