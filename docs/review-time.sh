#!/usr/bin/env bash
# Measures orvanta --review on a day of replies: an audit file of REPLIES full status
# replies (260000 by default, a day at about three a second, three spools of 1000 m)
# is made up, then the program opens it offscreen and quits after its first paint.
# Prints the time to that paint and the peak memory, beside the same figures of the
# live window started without a file.
#   bash docs/review-time.sh [replies] [orvanta]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
replies=${1:-260000}
program=${2:-$root/build/release/app/orvanta}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$replies" "$work/audit.txt" <<'PY'
import random, sys
n, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(3)
per_spool = (n + 2) // 3
with open(path, "w", newline="") as f:
    for i in range(n):
        k = i % per_spool
        w = 1.75 + rng.uniform(-0.03, 0.03)
        f.write(f"ok D:{k * 333} /{(per_spool - k) * 333} L:{k * 3.85:.1f} Fil:{w:.3f} "
                f"Avg:1.750 Mn:1.72 Mx:1.78 E:{25 + rng.uniform(-0.5, 0.5):.2f} "
                f"P:{30 + rng.uniform(-0.3, 0.3):.2f} W:13 T0:{220 + rng.uniform(-1, 1):.1f} /220.0\r\n")
PY
echo "audit file: $replies replies, $(stat -c %s "$work/audit.txt") bytes"
export QT_QPA_PLATFORM=offscreen ORVANTA_EXIT_AFTER_PAINT=1
for call in "live window" "review"; do
  args=()
  [ "$call" = review ] && args=(--review "$work/audit.txt")
  /usr/bin/time -f "%e %M" -o "$work/time" "$program" "${args[@]}" >"$work/out" 2>/dev/null
  read -r seconds kb <"$work/time"
  echo "$call: $(cat "$work/out" | sed 's/^orvanta: //'), ${seconds} s in all, peak ${kb} KB"
done
