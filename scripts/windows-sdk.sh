#!/usr/bin/env bash
# windows-sdk.sh: makes the Windows x86-64 SDK of the Windows build ready and prints its
# folder (the one holding qt6-win64/, qcustomplot-win64/ and mosquitto-win64/) as the
# last line of its output.
#   ORVANTA_WINSDK=DIR          an unpacked SDK, used where it is
#   ORVANTA_WINSDK=FILE.tar.xz  an archive of one, unpacked once into the cache folder
#   ORVANTA_WINSDK unset        built once from Debian's source packages into the cache
#                               folder by scripts/build-winsdk.sh (as root, about 35 minutes
#                               on two cores), then reused
# The cache folder is ${XDG_CACHE_HOME:-~/.cache}/orvanta, outside the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/orvanta"

is_sdk() {
  [ -f "$1/qt6-win64/lib/cmake/Qt6/Qt6Config.cmake" ] &&
    [ -f "$1/qcustomplot-win64/lib/cmake/QCustomPlot/QCustomPlotConfig.cmake" ] &&
    [ -f "$1/mosquitto-win64/lib/libmosquitto.dll.a" ]
}

# Unpacks the archive $1 into $2 unless an earlier run did; a half-unpacked folder
# (an interrupted run) is thrown away and unpacked again.
unpack() {
  local archive=$1 dir=$2 stamp
  stamp="$(stat -c '%s %Y' "$archive")"
  if [ -f "$dir/.unpacked" ] && [ "$(cat "$dir/.unpacked")" = "$stamp" ] && is_sdk "$dir"; then
    return
  fi
  echo "windows-sdk: unpacking $archive into $dir" >&2
  rm -rf "$dir" "$dir.partial"
  mkdir -p "$dir.partial"
  tar -xJf "$archive" -C "$dir.partial"
  is_sdk "$dir.partial" || { echo "windows-sdk: $archive holds no SDK" >&2; exit 1; }
  echo "$stamp" >"$dir.partial/.unpacked"
  mv "$dir.partial" "$dir"
}

if [ -n "${ORVANTA_WINSDK:-}" ]; then
  given=$(realpath -m "$ORVANTA_WINSDK")
  if [ -d "$given" ]; then
    is_sdk "$given" || { echo "windows-sdk: $given holds no SDK (qt6-win64, qcustomplot-win64, mosquitto-win64)" >&2; exit 1; }
    sdk=$given
  elif [ -f "$given" ]; then
    name=$(basename "$given")
    sdk="$cache/${name%%.tar*}"
    unpack "$given" "$sdk"
  else
    echo "windows-sdk: ORVANTA_WINSDK names nothing: $ORVANTA_WINSDK" >&2
    exit 1
  fi
else
  sdk="$cache/winsdk-built"
  if ! is_sdk "$sdk" || [ ! -f "$sdk/.built" ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "windows-sdk: building the SDK installs packages and needs root (or set ORVANTA_WINSDK)" >&2
      exit 1
    fi
    if ! apt-get source --print-uris qt6-base=6.4.2+dfsg-10 >/dev/null 2>&1; then
      echo "windows-sdk: apt finds no Debian source packages: add deb-src to the bookworm" >&2
      echo "windows-sdk: entry (Types: deb deb-src in /etc/apt/sources.list.d/debian.sources)," >&2
      echo "windows-sdk: run apt-get update, or set ORVANTA_WINSDK to a prebuilt SDK" >&2
      exit 1
    fi
    echo "windows-sdk: building the SDK from Debian's sources into $sdk (about 35 minutes)" >&2
    mkdir -p "$sdk"
    bash "$root/scripts/build-winsdk.sh" "$sdk" >&2
    rm -rf "$sdk/src" "$sdk/build" # the sources and objects: gigabytes the build needs no more
    date -u +%FT%TZ >"$sdk/.built"
  fi
fi
echo "$sdk"
