#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARGS...]: runs a Windows program of the Windows build under
# wine, the way the tests need it (ctest runs every Windows test through it).
#
# - The wine prefix is $WINEPREFIX (required), made on first use. A prefix wine makes
#   links COM1-COM4 to /dev/ttyS0-3, which are the machine's own: every dosdevices/com*
#   link is removed right after, and the tests link only pseudo-terminals there.
# - wine looks for serial ports whenever a session starts and opens every /dev/ttyS*,
#   /dev/ttyUSB* and /dev/ttyACM* it finds to probe it. So wine runs in a private mount
#   namespace in which each of them is /dev/null; without one this script refuses to run.
# - Headless unless told otherwise: Qt's offscreen platform, fonts from a folder of the
#   prefix, Qt's messages on standard error. wine hands the Unix QT_* variables to a
#   Windows program only under the name WINEQT_*, so this script passes each on that way.
# - ORVANTA_UNIX_PID names the program's process as the Debian side knows it, and
#   ORVANTA_HOST_SPOOL a folder where it leaves scripts for the Debian side to run.
# - The prefix's server stays up for $ORVANTA_WINESERVER_LINGER seconds (60) after the
#   last program ended, so the next one starts in half a second instead of several.
#   `WINEPREFIX=... wineserver -k` ends it.
set -euo pipefail
: "${WINEPREFIX:?wine-run.sh: set WINEPREFIX to the private prefix to run in}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"
linger="${ORVANTA_WINESERVER_LINGER:-60}"

if [ "${1:-}" = --in-namespace ]; then
  # Inside the private namespace: hide the real serial devices, then run.
  shift
  for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
    if [ -e "$device" ]; then
      mount --bind /dev/null "$device"
    fi
  done
  exec "$@"
fi

# Runs "$@" in a private mount namespace with the serial devices hidden.
self=$(realpath "${BASH_SOURCE[0]}")
namespace=(unshare --mount --propagation private)
if [ "$(id -u)" -ne 0 ]; then
  namespace=(unshare --map-root-user --mount --propagation private)
fi
in_namespace() {
  "${namespace[@]}" bash "$self" --in-namespace "$@"
}

if ! in_namespace true 2>/dev/null; then
  echo "wine-run.sh: cannot make a private mount namespace (unshare --mount) to hide" >&2
  echo "wine-run.sh: the serial devices from wine: not running wine" >&2
  exit 125
fi

make_prefix() {
  local fonts="$WINEPREFIX/orvanta-fonts"
  mkdir -p "$WINEPREFIX"
  in_namespace wine wineboot --init </dev/null >/dev/null 2>&1 9>&-
  in_namespace wineserver --wait
  rm -f "$WINEPREFIX"/dosdevices/com*
  # The offscreen platform reads fonts from one folder: wine's Tahoma (the window's
  # face), the metric twins of Arial and Times New Roman, DejaVu for everything else.
  mkdir -p "$fonts"
  for font in /usr/share/wine/fonts/tahoma*.ttf /usr/share/fonts/truetype/liberation2/*.ttf \
    /usr/share/fonts/truetype/dejavu/*.ttf; do
    if [ -f "$font" ]; then
      ln -sf "$font" "$fonts/$(basename "$font")"
    fi
  done
  touch "$WINEPREFIX/.orvanta-ready"
}

(
  flock 9
  if [ ! -f "$WINEPREFIX/.orvanta-ready" ]; then
    make_prefix
  fi
  # A second server for the prefix ends at once; the first one stays. When this one
  # is new, the session's own programs (services, device drivers) start now, from a
  # program whose output goes nowhere: they last as long as the server, and had they
  # inherited the caller's output, the caller (ctest) would wait for them. Neither
  # may inherit the lock.
  if in_namespace wineserver --persistent="$linger" </dev/null >/dev/null 2>&1 9>&-; then
    in_namespace wine wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$WINEPREFIX.lock"

# Qt's variables under the names wine hands on, with the headless defaults.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QT_QPA_FONTDIR="${QT_QPA_FONTDIR:-Z:$WINEPREFIX/orvanta-fonts}"
export QT_FORCE_STDERR_LOGGING="${QT_FORCE_STDERR_LOGGING:-1}"
while IFS='=' read -r name _; do
  export "WINE$name=${!name}"
done < <(env | grep -E '^QT_[A-Z0-9_]*=' || true)
if [ "$QT_QPA_PLATFORM" = offscreen ]; then
  unset DISPLAY WAYLAND_DISPLAY
fi
# The program keeps this process's id through the execs below: tests that have the
# Debian side act on their process (prlimit) find it here. A file size limit set so
# makes writes beyond it fail instead of ending the program.
export ORVANTA_UNIX_PID=$$
trap '' XFSZ

# The Debian side's helper: it runs each script the program leaves in its spool
# folder (NAME.job) with /bin/sh, for as long as the program runs. Tests start the
# host's programs this way (pdfinfo, mosquitto, prlimit); a Windows program could
# start them itself, but wine forks the program for that, and after such forks
# timed waits of the program's other threads were seen never to end.
spool=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-host.XXXXXX")
export ORVANTA_HOST_SPOOL="Z:$spool"
host_runner() {
  local owner=$1 job
  while kill -0 "$owner" 2>/dev/null; do
    for job in "$spool"/*.job; do
      if [ -e "$job" ]; then
        mv "$job" "$job.taken"
        sh "$job.taken" &
      fi
    done
    sleep 0.02
  done
  rm -rf "$spool"
}
host_runner $$ </dev/null >/dev/null 2>&1 9>&- &
exec "${namespace[@]}" bash "$self" --in-namespace wine "$@"
