#!/usr/bin/env bash
# docs/views-shot.sh BUILD PREFIX (e.g. build/release docs/views): pictures of the Connect page's two views on a virtual
# X display, the program (BUILD/app/orvanta -debug) talking to the simulated
# controller on a pseudo-terminal (BUILD/tools/sim/orvanta-sim --link PATH):
#   PREFIX-scrolled-up.png  40 replies (every third with "L:<mm>,<tenth>"), then the
#                           wheel up on both views and a click on the raw view's up arrow
#   PREFIX-long-line.png    the "endless" controller: 4096 characters a reply, no line end
#   PREFIX-long-line-up.png the same, after two notches of the wheel up
set -euo pipefail
build=$1 prefix=$2
xvfb-run -a -s "-screen 0 1017x508x24" bash -c '
  set -euo pipefail
  build=$1 prefix=$2
  run() {  # scenario, replies, picture, then what to do before the picture
    local scenario=$1 count=$2
    work=$(mktemp -d)
    "$build/tools/sim/orvanta-sim" --scenario "$scenario" --seed 7 --link "$work/line" >"$work/sim.out" &
    sim=$!
    for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
    cp "$build/app/orvanta" "$work/orvanta"
    ORVANTA_PORTS="$work/line" "$work/orvanta" -debug &
    app=$!
    win=""
    for _ in $(seq 50); do
      win=$(xdotool search --name "^Orvanta$" 2>/dev/null | head -n1 || true)
      [ -n "$win" ] && break
      sleep 0.2
    done
    sleep 1
    xdotool mousemove --window "$win" 32 476 click 1    # the Connect page
    sleep 0.5
    xdotool mousemove --window "$win" 130 21 click 1    # Connect
    sleep 4
    for _ in $(seq "$count"); do
      xdotool mousemove --window "$win" 435 443 click 1 # Transmit "M700"
      sleep 0.1
    done
    sleep 1
  }
  stop() {
    kill "$app" "$sim"
    wait "$app" "$sim" 2>/dev/null || true
    rm -rf "$work"
  }

  run bad-numbers 40
  xdotool mousemove --window "$win" 500 100 click 4   # the wheel up on the communications log
  xdotool mousemove --window "$win" 500 280 click 4   # and on the raw receive view
  sleep 0.3
  xdotool mousemove --window "$win" 1007 181 click 1  # the raw view bar'"'"'s up arrow
  sleep 0.5
  xdotool mousemove 1016 507
  import -window root "$prefix-scrolled-up.png"
  stop

  run endless 6
  xdotool mousemove 1016 507
  import -window root "$prefix-long-line.png"
  xdotool mousemove --window "$win" 500 280 click 4 click 4
  sleep 0.5
  xdotool mousemove 1016 507
  import -window root "$prefix-long-line-up.png"
  stop
' _ "$build" "$prefix"
convert "$prefix-scrolled-up.png" -crop 520x350+0+40 +repage -scale 200% "$prefix-scrolled-up-zoom.png"
echo "pictures: $prefix-*.png"
