#!/usr/bin/env bash
# package-check.sh [DEB]: proves the Debian package on a Debian 12 where nothing
# is installed yet. In a fresh bookworm chroot (docs/chroot.sh) it installs DEB
# with apt as a user would, runs orvanta-audit --help and orvanta-sim --help,
# starts orvanta offscreen to its first paint, then under Xvfb runs a short log
# against the simulated controller (Connect, Start Log, SIGTERM) publishing to a
# broker of its own, reads the audit file back from ~/Documents/Orvanta with
# orvanta-audit and counts what reached the broker; finally it
# removes the package with apt remove --purge and checks that none of its files
# is left. DEB defaults to the one scripts/package.sh made.
# Needs root and debootstrap; not part of CI (it downloads the base system and
# the package's dependencies).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "${1:-$(ls "$root"/orvanta_*_amd64.deb | tail -n1)}")
source "$root/docs/chroot.sh"

echo "== the package"
dpkg-deb --field "$deb" Package Version Architecture Depends Suggests
# The window's version label reads the version section of the installed executable.
extracted=$(mktemp -d)
dpkg-deb -x "$deb" "$extracted"
echo "version section of /usr/bin/orvanta:"
readelf -x .orvanta_version "$extracted/usr/bin/orvanta" | grep 0x
rm -rf "$extracted"

echo "== a fresh Debian 12"
chroot_make
cp "$deb" "$chroot_dir/root/"
name=$(basename "$deb")

echo "== apt install ./$name"
in_chroot "apt-get update -qq && cd /root && apt install -y ./$name 2>&1 | grep -E '^(Setting up orvanta|The following NEW|[0-9]+ upgraded)'"
in_chroot "dpkg -L orvanta | sort" > "$chroot_dir/root/package-files"
echo "files of the package:"
while read -r f; do
  [ -f "$chroot_dir$f" ] && echo "  $f"
done < "$chroot_dir/root/package-files"

echo "== orvanta-audit --help"
in_chroot "orvanta-audit --help | head -n 4"
echo "== orvanta-sim --help"
in_chroot "orvanta-sim --help | head -n 3"
echo "== manual pages"
in_chroot "for p in orvanta orvanta-audit orvanta-sim; do zcat /usr/share/man/man1/\$p.1.gz | grep -m1 '^\.TH'; done"

echo "== orvanta offscreen"
in_chroot "cd /root && QT_QPA_PLATFORM=offscreen ORVANTA_EXIT_AFTER_PAINT=1 timeout 60 orvanta -debug"
in_chroot "orvanta --audit-dir; echo \"exit status \$?\""

echo "== orvanta under Xvfb: a short log against orvanta-sim, published to a broker"
# Test tools only, installed after the package so that they cannot stand in for
# one of its dependencies.
in_chroot "apt-get install -y -qq --no-install-recommends xvfb xauth xdotool x11-apps netpbm \
  mosquitto mosquitto-clients >/dev/null 2>&1"
in_chroot "ORVANTA_EXIT_AFTER_PAINT=1 timeout 60 xvfb-run -a orvanta"
# Run on the virtual display: the simulated controller, a broker on a free port
# with a subscriber to every topic of the plant, and the window, which is
# clicked through Connect and Start Log, pictured, and ended with SIGTERM.
cat > "$chroot_dir/root/log-run.sh" <<'RUN'
set -euo pipefail
port=$(( 20000 + RANDOM % 20000 ))
mosquitto -p "$port" >/tmp/broker.log 2>&1 &
broker=$!
sleep 1
stdbuf -oL mosquitto_sub -h 127.0.0.1 -p "$port" -v -t 'orvanta/#' >/tmp/plant.out &
sub=$!
orvanta-sim --speed 4 --seed 7 --link /tmp/line >/tmp/sim.out &
sim=$!
for _ in $(seq 50); do [ -s /tmp/sim.out ] && break; sleep 0.1; done
ORVANTA_PORTS=/tmp/line orvanta --mqtt "127.0.0.1:$port" --line L1 &
app=$!
win=""
for _ in $(seq 100); do
  win=$(xdotool search --name "^Orvanta$" 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "no window"; exit 1; }
sleep 1
xdotool mousemove --window "$win" 130 21 click 1   # Connect
sleep 4                                            # its wait
xdotool mousemove --window "$win" 302 20 click 1   # Start Log
sleep 6
# The window mid-log: the version label, the chart, the audit file in the status bar.
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >/root/window.png
kill -TERM "$app"                                  # finishes the log, then quits
wait "$app" || true
sleep 1
kill -TERM "$sim" "$sub" "$broker" 2>/dev/null || true
wait "$sim" "$sub" "$broker" 2>/dev/null || true
RUN
in_chroot 'xvfb-run -a -s "-screen 0 1280x800x24" bash /root/log-run.sh'
in_chroot '
  set -euo pipefail
  ls -l /root/Documents/Orvanta
  audit=$(ls /root/Documents/Orvanta/Audit_*.txt | head -n1)
  echo "$(wc -l < "$audit") lines in $audit, the first two:"
  head -n 2 "$audit"
  orvanta-audit report "$audit"
  orvanta-audit png "$audit" /tmp/run.png && echo "chart: $(stat -c %s /tmp/run.png) bytes of PNG"
  echo "on the broker: $(grep -c "^orvanta/L1/status " /tmp/plant.out || true) status messages, the states:"
  grep "^orvanta/L1/state " /tmp/plant.out | tr "\n" " " || true; echo
  echo "the first status message:"
  grep -m1 "^orvanta/L1/status " /tmp/plant.out || cat /tmp/broker.log
'

shot=${ORVANTA_SCREENSHOT:-/tmp/orvanta-package-check.png}
cp "$chroot_dir/root/window.png" "$shot" && echo "the window mid-log: $shot"

echo "== apt remove --purge orvanta"
in_chroot "apt remove --purge -y orvanta 2>&1 | grep -E '^(Removing|Purging) orvanta'"
in_chroot "dpkg -L orvanta" 2>&1 || true
left=0
while read -r f; do
  case "$f" in /. | /usr | /usr/bin | /usr/share | /usr/share/*/ ) continue ;; esac
  if [ -f "$chroot_dir$f" ] || [ -L "$chroot_dir$f" ]; then
    echo "left behind: $f"
    left=1
  fi
done < "$chroot_dir/root/package-files"
for d in /usr/share/doc/orvanta /usr/share/icons/hicolor/scalable/apps/orvanta.svg; do
  if [ -e "$chroot_dir$d" ]; then echo "left behind: $d"; left=1; fi
done
[ "$left" = 0 ] && echo "nothing of the package is left"
exit "$left"
