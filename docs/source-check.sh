#!/usr/bin/env bash
# source-check.sh [test-all]: checks the README's two commands on a Debian 12
# where nothing is installed yet, since a package installed by hand on a
# developer's machine hides a line missing from scripts/install-deps.sh. In a
# fresh bookworm chroot (docs/chroot.sh) it unpacks the committed tree (git
# archive HEAD) and runs
#   bash scripts/run.sh                   without a display: installs, builds, says it needs one
#   xvfb-run -a bash scripts/run.sh       with ORVANTA_EXIT_AFTER_PAINT=1: the window opens and quits
#   bash scripts/test-all.sh              only when asked ("test-all"): about an hour on two cores
# Needs root, git and debootstrap; not part of CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/docs/chroot.sh"

chroot_make
mkdir -p "$chroot_dir/root/orvanta"
git -C "$root" archive HEAD | tar -x -C "$chroot_dir/root/orvanta"
echo "sources: $(git -C "$root" rev-parse --short HEAD)"

echo "== bash scripts/run.sh (no display)"
set +e
in_chroot "cd /root/orvanta && bash scripts/run.sh" > "$chroot_dir.run.log" 2>&1
status=$?
set -e
grep -E '^install-deps:' "$chroot_dir.run.log" | cut -c1-300
tail -n 3 "$chroot_dir.run.log"
echo "exit status $status"
rm -f "$chroot_dir.run.log"

echo "== xvfb-run -a bash scripts/run.sh (the window quits after its first paint)"
in_chroot "cd /root/orvanta && ORVANTA_EXIT_AFTER_PAINT=1 timeout 300 xvfb-run -a bash scripts/run.sh"

if [ "${1:-}" = test-all ]; then
  echo "== bash scripts/test-all.sh"
  in_chroot "cd /root/orvanta && bash scripts/test-all.sh" > "$chroot_dir.test.log" 2>&1 && status=0 || status=$?
  grep -E '^(==|[0-9]+% tests passed|The following tests FAILED|\s+[0-9]+ - )' "$chroot_dir.test.log"
  echo "exit status $status (log: $chroot_dir.test.log)"
fi
