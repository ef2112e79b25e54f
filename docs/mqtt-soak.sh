#!/usr/bin/env bash
# A soak of the readings over MQTT, by hand (not in CI): the window logs a
# pseudo-terminal fed 200 status replies a second, one write in a thousand
# carrying two replies, and publishes to a broker of its own on 127.0.0.1 (Debian's
# mosquitto). At the end it compares the audit file with the status topic: every
# reply in the file once, and every reply on the topic once, with its own values.
#   bash docs/mqtt-soak.sh [seconds] [build dir]
# Offscreen; run it under xvfb-run with QT_QPA_PLATFORM=xcb for a real display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-240}
build=${2:-$root/build/release}
bench=$build/bench/app/feed_bench
broker=/usr/sbin/mosquitto
[ -x "$bench" ] || { echo "mqtt-soak: no $bench (cmake --build $build --target feed_bench)" >&2; exit 2; }
[ -x "$broker" ] || { echo "mqtt-soak: no $broker (apt-get install mosquitto)" >&2; exit 2; }

work=$(mktemp -d)
broker_pid=
cleanup() {
  if [ -n "$broker_pid" ]; then kill "$broker_pid" 2>/dev/null || true; wait "$broker_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/broker.conf" <<EOF
listener $port 127.0.0.1
allow_anonymous true
max_queued_messages 0
log_dest file $work/broker.log
user $(id -un)
EOF
"$broker" -c "$work/broker.conf" >"$work/broker.out" 2>&1 &
broker_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done

echo "mqtt-soak: $seconds s at 200 replies/s, one write in 1000 with two replies, broker on port $port"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" --rate 200 --seconds "$seconds" \
  --pair-every 1000 --mqtt "$port" --folder "$work" --every ${SOAK_EVERY:-60}
