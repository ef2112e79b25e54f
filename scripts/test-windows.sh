#!/usr/bin/env bash
# Builds Orvanta for Windows x86-64 on this Debian machine and runs its tests under
# wine: the Windows build's packages, the SDK (scripts/windows-sdk.sh: the archive
# ORVANTA_WINSDK names, else the one in ../shared/winsdk beside the repository, else
# built once from Debian's sources), a warnings-as-errors cross build in
# build/windows, then ctest in a fresh wine prefix of the build's own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh windows

if [ -z "${ORVANTA_WINSDK:-}" ]; then
  for archive in "$root"/../shared/winsdk/winsdk-*.tar.xz; do
    if [ -f "$archive" ]; then
      export ORVANTA_WINSDK="$archive"
    fi
  done
fi
sdk=$(bash scripts/windows-sdk.sh | tail -n1)

dir=build/windows
echo "== Windows build (warnings as errors), SDK $sdk"
bash scripts/build.sh "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DORVANTA_WINSDK_DIR="$sdk" -DORVANTA_WERROR=ON -DORVANTA_BENCH=OFF

# A fresh prefix for every run; its server goes with the run.
prefix="$root/$dir/wineprefix"
stop_wine() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
}
stop_wine
rm -rf "$prefix" "$prefix.lock"
trap stop_wine EXIT

echo "== Windows tests under wine"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
