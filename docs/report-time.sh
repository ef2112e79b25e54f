#!/usr/bin/env bash
# Measures orvanta-audit report on one long spool: an audit file of REPLIES status
# replies (300000 by default, about 12 MB, 3000 m of filament) is made up, then the
# table, the PDF and the HTML report are written from it, each with its wall time,
# peak memory and output size.
#   bash docs/report-time.sh [replies] [orvanta-audit]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
replies=${1:-300000}
audit=${2:-$root/build/release/tools/audit/orvanta-audit}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$replies" "$work/audit.txt" <<'PY'
import random, sys
n, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(3)
with open(path, "w", newline="") as f:
    for i in range(1, n + 1):
        f.write(f"ok L:{i * 10.0:.1f} Fil:{1.75 + rng.uniform(-0.06, 0.06):.3f} "
                f"Mn:1.69 Mx:1.81\r\n")
PY
echo "audit file: $replies replies, $(stat -c %s "$work/audit.txt") bytes"
for out in table.txt report.pdf report.html; do
  args=()
  [ "$out" != table.txt ] && args=(-o "$work/$out")
  /usr/bin/time -f "%e %M" -o "$work/time" "$audit" report "$work/audit.txt" "${args[@]}" \
    >"$work/table.txt"
  read -r seconds kb <"$work/time"
  echo "$out: ${seconds} s, peak ${kb} KB, $(stat -c %s "$work/$out") bytes"
done
