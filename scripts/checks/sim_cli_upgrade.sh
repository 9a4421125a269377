#!/usr/bin/env bash
# A firmware upgrade from the command line: telvane-sim runs the telescope and its update server
# on loopback; `telvane-cli info` records the telescope, `telvane-cli firmware download` fetches
# and verifies its packages with the app's code, then `telvane-cli upgrade --yes` serves them on
# 127.0.0.1 (any free port) and upgrades the motor and then the camera. The telescope must then
# report the new versions. Preferences and packages stay in a temporary folder.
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
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

./build/default/sim/telvane-sim --packages "$work/packages" --release 9.9.9 \
  </dev/null >"$work/ports" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 200); do
  grep -q '^update-port ' "$work/ports" && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.err"; exit 1; }
  sleep 0.1
done
cmd_port=$(awk '/^cmd-port/ {print $2}' "$work/ports")
update_port=$(awk '/^update-port/ {print $2}' "$work/ports")
[ -n "$cmd_port" ] && [ -n "$update_port" ] || { echo "telvane-sim printed no ports"; exit 1; }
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
