#!/usr/bin/env bash
# Starts the controller simulator on a pseudo-terminal and the panel on it.
# A velmora.ini that already names another port (a real controller) is left
# alone and the panel is started on that port without the simulator.
set -euo pipefail

bin=$1
sim_link=${VELMORA_SIM_LINK:-/tmp/velmora-sim.tty}
# The demo behaves like a configured lathe: homing enabled ($22=1), so the
# controller starts in Alarm until Home (or Kill Alarm). Set
# VELMORA_SIM_OPTIONS= (empty) for the firmware's stock defaults.
read -r -a sim_options <<<"${VELMORA_SIM_OPTIONS---homing}"
ini="$bin/velmora.ini"

if [[ ! -f "$ini" ]]; then
  printf '[ComPort]\r\nPort=%s\r\nBaudRate=115200\r\n' "$sim_link" >"$ini"
  echo "velmora: wrote $ini for the controller simulator at $sim_link"
fi
port=$(sed -n 's/\r$//; /^\[[Cc][Oo][Mm][Pp][Oo][Rr][Tt]\]/,/^\[/{s/^[Pp][Oo][Rr][Tt]=//p}' "$ini" | head -n 1)

sim_pid=""
cleanup() { [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [[ "$port" == "$sim_link" ]]; then
  "$bin/velmora-sim" --link "$sim_link" "${sim_options[@]}" >/tmp/velmora-sim.out 2>/tmp/velmora-sim.log &
  sim_pid=$!
  for _ in $(seq 50); do [[ -e "$sim_link" ]] && break; sleep 0.1; done
  echo "velmora: controller simulator running on $(head -n 1 /tmp/velmora-sim.out) ($sim_link)" \
    "with options: ${sim_options[*]:-none (stock defaults)}"
else
  echo "velmora: $ini names port $port; the simulator is not started"
fi

cd "$bin"
if [[ ! -x ./velmora ]]; then
  echo "velmora: the panel is not built yet; the simulator keeps running until Ctrl-C"
  wait "$sim_pid"
  exit 0
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "velmora: no display; starting the panel under Xvfb (display :42)"
  exec_cmd=(xvfb-run -n 42 -s "-screen 0 1280x800x24" ./velmora)
else
  exec_cmd=(./velmora)
fi
"${exec_cmd[@]}"
