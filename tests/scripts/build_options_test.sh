#!/usr/bin/env bash
# scripts/build.sh configures a folder with the options its caller gives, every
# time: a warnings-as-errors or sanitizer setting left in the cache by another
# script does not carry over.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cached() { sed -n "s/^$1:[A-Z]*=//p" "$dir/CMakeCache.txt"; }
expect() {
  local got
  got=$(cached "$1")
  if [ "$got" != "$2" ]; then
    echo "after $3: $1 is '$got', expected '$2'" >&2
    exit 1
  fi
}

export ORVANTA_CONFIGURE_ONLY=1
bash "$root/scripts/build.sh" "$dir" -DORVANTA_WERROR=ON -DORVANTA_SANITIZE=address,undefined -DORVANTA_BENCH=OFF
expect ORVANTA_WERROR ON "the test script's options"
expect ORVANTA_SANITIZE address,undefined "the test script's options"
bash "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
expect ORVANTA_WERROR OFF "the run script's options"
expect ORVANTA_SANITIZE "" "the run script's options"
expect ORVANTA_BENCH ON "the run script's options"
bash "$root/scripts/build.sh" "$dir" -DORVANTA_WERROR=ON
expect ORVANTA_WERROR ON "the test script's options again"
echo "build.sh: each run configured with the options it was given"
