#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures the project in DIR with exactly the
# options given (every project option not given takes its default, whatever an
# earlier run left in DIR's cache) and builds it. With ORVANTA_CONFIGURE_ONLY=1 it
# stops after configuring.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
# The project's options and their defaults; the caller's -D options come after
# them on the command line and so win.
defaults=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DORVANTA_WERROR=OFF
  -DORVANTA_SANITIZE=
  -DORVANTA_BENCH=ON
  -DORVANTA_TESTS=ON
)
cmake -S "$root" -B "$dir" -G Ninja "${defaults[@]}" "$@" >/dev/null
if [ "${ORVANTA_CONFIGURE_ONLY:-0}" = 1 ]; then
  exit 0
fi
cmake --build "$dir" -j"$(nproc)"
