#!/usr/bin/env bash
# Measures orvanta-audit report on a day's spool: an audit file of REPLIES status
# replies (260000 by default, a day at about three a second, about 28 MB and 2.6 km
# of filament in one spool) is made up, with a surging screw (0.01 mm, one wave per
# 72 mm) under gauge noise of 0.004 mm sd. Then the table, the CSV, the PDF and the
# HTML report are written from it, spectrum included, each with its wall time, CPU
# time (user + system), peak memory and output size, and the CSV's periodic
# components are printed. On a busy machine the wall time is the CPU time and the
# wait for a core.
#   bash docs/report-time.sh [replies] [orvanta-audit]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
replies=${1:-260000}
audit=${2:-$root/build/release/tools/audit/orvanta-audit}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$replies" "$work/audit.txt" <<'PY'
import math, random, sys
n, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(3)
with open(path, "w", newline="") as f:
    for i in range(1, n + 1):
        length = i * 10.0
        width = 1.75 + 0.01 * math.sin(2 * math.pi * length / 72.0) + rng.gauss(0, 0.004)
        f.write(f"ok D:{i * 333} /{max(0, 86400000 - i * 333)} L:{length:.1f} Fil:{width:.3f} "
                f"Avg:1.750 Mn:1.69 Mx:1.81 E:25.00 P:30.00 W:6 T0:220.0 /220.0\r\n")
PY
echo "audit file: $replies replies, $(stat -c %s "$work/audit.txt") bytes"
for out in table.txt spools.csv report.pdf report.html; do
  args=()
  case "$out" in
    spools.csv) args=(--csv) ;;
    report.*) args=(-o "$work/$out") ;;
  esac
  target=$work/$out
  [ "${out#report.}" != "$out" ] && target=/dev/null
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$audit" report "$work/audit.txt" "${args[@]}" \
    >"$target"
  read -r seconds user system kb <"$work/time"
  cpu=$(python3 -c "print(f'{$user + $system:.2f}')")
  echo "$out: ${seconds} s wall, ${cpu} s CPU, peak ${kb} KB, $(stat -c %s "$work/$out") bytes"
done
echo "periodic components (wave1..3: mm, amplitude mm, cause):"
tail -n +2 "$work/spools.csv" | cut -d, -f17-25
