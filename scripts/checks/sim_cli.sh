#!/usr/bin/env bash
# The README's "Simulator and command line" session: telvane-sim on loopback, then
# `telvane-cli info --json` against the port it printed. The answer must carry the simulator's
# device information and status. Preferences go to a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build.sh default telvane-sim telvane-cli >/dev/null

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"

./build/default/sim/telvane-sim --sn CHECK0001 --battery 42 </dev/null >"$work/ports" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
  grep -q '^cmd-port ' "$work/ports" && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.err"; exit 1; }
  sleep 0.1
done
port=$(awk '/^cmd-port/ {print $2}' "$work/ports")
[ -n "$port" ] || { echo "telvane-sim printed no cmd-port"; exit 1; }

answer=$(./build/default/cli/telvane-cli --device 127.0.0.1 --cmd-port "$port" --timeout 20 info --json)
echo "$answer"
python3 - "$answer" <<'PY'
import json, sys
a = json.loads(sys.argv[1])
assert list(a) == ["device", "status"], a
assert list(a["device"]) == ["DEVICE_NAME", "CAMERA_NAME", "MOTOR_NAME", "FIRMWARE_VER", "MOTOR_VER", "SN"], a
assert list(a["status"]) == ["sta_sys_battery", "sta_storage", "sta_wifi_link_quality", "sta_motor"], a
assert a["device"]["SN"] == "CHECK0001" and a["status"]["sta_sys_battery"] == "42", a
PY

# No telescope: a clear message and exit 1.
if ./build/default/cli/telvane-cli --device 127.0.0.1 --cmd-port 1 --timeout 1 info 2>"$work/err"; then
  echo "info succeeded without a telescope"; exit 1
fi
grep -q '^telvane-cli: no telescope answered at ws://127.0.0.1:1' "$work/err"
echo "sim_cli: ok"
