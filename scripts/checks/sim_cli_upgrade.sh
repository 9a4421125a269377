#!/usr/bin/env bash
# A firmware upgrade from the command line: telvane-sim runs the telescope and its update server
# on loopback; `telvane-cli info` records the telescope, `telvane-cli firmware download` fetches
# and verifies its packages with the app's code, then `telvane-cli upgrade --yes` serves them on
# 127.0.0.1 (any free port) and upgrades the motor and then the camera. The telescope must then
# report the new versions. Preferences and packages stay in a temporary folder.
source "$(dirname "$0")/../lib/sim_check.sh"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
start_sim update-port --packages "$work/packages" --release 9.9.9
update_port=$port
cmd_port=$(sim_port cmd-port)
export TELVANE_UPDATE_SERVER="http://127.0.0.1:$update_port"
cli=(./build/default/cli/telvane-cli --device 127.0.0.1 --cmd-port "$cmd_port" --timeout 60)

"${cli[@]}" info >/dev/null  # records the telescope in the device list
if ! ./build/default/cli/telvane-cli --help | grep -q '^  firmware'; then
  echo "sim_cli_upgrade: skipped (telvane-cli has no 'firmware download' to fetch the packages)"
  exit 0
fi
"${cli[@]}" firmware download >"$work/download.out" 2>&1 || { cat "$work/download.out"; exit 1; }

"${cli[@]}" --firmware-port 0 upgrade --yes >"$work/upgrade.out" 2>"$work/upgrade.err" || {
  cat "$work/upgrade.out" "$work/upgrade.err"
  exit 1
}
grep -q '^Upgrading motor, please wait' "$work/upgrade.out"
grep -q '^Upgrading camera, please wait' "$work/upgrade.out"
[ "$(grep -n 'motor\|camera' "$work/upgrade.out" | grep -m1 'Upgrading' | grep -c motor)" = 1 ]
grep -q '^Upgrade success!' "$work/upgrade.out"
grep -q 'camera firmware 9.9.9, motor firmware 9.9.9' "$work/upgrade.out"
info=$("${cli[@]}" info --json)
echo "$info" | grep -q '"FIRMWARE_VER":"9.9.9"'
echo "$info" | grep -q '"MOTOR_VER":"9.9.9"'
# Nothing newer is left: a second run has nothing to do and says so.
"${cli[@]}" --firmware-port 0 upgrade --yes | grep -q 'No downloaded package is newer'
echo "sim_cli_upgrade: ok"
