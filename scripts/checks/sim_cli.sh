#!/usr/bin/env bash
# The README's "Simulator and command line" session: telvane-sim on loopback, then
# `telvane-cli info --json` against the port it printed. The answer must carry the simulator's
# device information and status. Preferences go to a temporary folder.
source "$(dirname "$0")/../lib/sim_check.sh"
start_sim cmd-port --sn CHECK0001 --battery 42

answer=$("$cli" --device 127.0.0.1 --cmd-port "$port" --timeout 20 info --json)
python3 - "$answer" <<'PY'
import json, sys
a = json.loads(sys.argv[1])
assert list(a) == ["device", "status"], a
assert list(a["device"]) == ["DEVICE_NAME", "CAMERA_NAME", "MOTOR_NAME", "FIRMWARE_VER", "MOTOR_VER", "SN"], a
assert list(a["status"]) == ["sta_sys_battery", "sta_storage", "sta_wifi_link_quality", "sta_motor"], a
assert a["device"]["SN"] == "CHECK0001" and a["status"]["sta_sys_battery"] == "42", a
PY

# No telescope: a clear message and exit 1.
if "$cli" --device 127.0.0.1 --cmd-port 1 --timeout 1 info 2>"$work/err"; then
  echo "info succeeded without a telescope"; exit 1
fi
grep -q '^telvane-cli: no telescope answered at ws://127.0.0.1:1' "$work/err"
echo "sim_cli: ok (info --json from the simulator; a clear error without one)"
