#!/usr/bin/env bash
# Builds the Debian package orvanta_<version>_amd64.deb in the repository's top
# folder: the programs in a build of their own (build/package, without tests or
# benchmarks), then CPack's DEB generator, which takes the library dependencies
# from dpkg-shlibdeps. Install it with: sudo apt install ./orvanta_<version>_amd64.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build/package -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANTA_TESTS=OFF -DORVANTA_BENCH=OFF
rm -f build/package/orvanta_*.deb
(cd build/package && cpack -G DEB)
deb=$(ls build/package/orvanta_*.deb)
cp "$deb" .
echo "package: $root/$(basename "$deb")"
dpkg-deb --info "$(basename "$deb")" | sed -n '/Package:/,$p'
