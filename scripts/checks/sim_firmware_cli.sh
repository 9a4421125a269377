#!/usr/bin/env bash
# `telvane-cli firmware list|check|download` against telvane-sim's update server, with the
# preferences and the package folder of a temporary configuration (XDG_CONFIG_HOME,
# XDG_CACHE_HOME). `info` first records the simulated telescope in the device list, as
# connecting to it does. Then the update server's faults, told through the simulator's input.
source "$(dirname "$0")/../lib/sim_check.sh"
mkfifo "$work/control"
exec 3<>"$work/control"  # read-write, so that neither side waits for the other to open it
sim_input="$work/control"
start_sim update-port --packages "$work/packages" --release 2.0.0
update_port=$port
cmd_port=$(sim_port cmd-port)
cli=(./build/default/cli/telvane-cli --device 127.0.0.1 --cmd-port "$cmd_port"
  --update-server "http://127.0.0.1:$update_port" --timeout 20)
fail() { echo "sim_firmware_cli: $*"; exit 1; }

"${cli[@]}" info >/dev/null
"${cli[@]}" firmware list | grep -q '^STL_SIM01  SN SIM000001  camera "SIM CAM" 1.2.0  motor "SIM MOTOR" 1.0.3$' \
  || { "${cli[@]}" firmware list; fail "list"; }
"${cli[@]}" firmware list --json | grep -q '"SN":"SIM000001"' || fail "list --json"

"${cli[@]}" firmware check >"$work/check"
grep -q 'camera SIM_CAM  installed 1.2.0  available 2.0.0  update needed' "$work/check" || fail "check camera"
grep -q 'motor SIM_MOTOR  installed 1.0.3  available 2.0.0  update needed' "$work/check" || fail "check motor"
"${cli[@]}" firmware check --sn SIM000001 --json | grep -q '"part":"camera".*"update":true' || fail "check --json"
if "${cli[@]}" firmware check --sn NOSUCH 2>/dev/null; then fail "unknown SN accepted"; fi

"${cli[@]}" firmware download >"$work/download" 2>"$work/progress" || { cat "$work/progress"; fail "download"; }
folder="$XDG_CACHE_HOME/Telvane/Telvane/firmware"
cmp "$work/packages/package_1.bin" "$folder/SIM_CAM/SIM_CAM_2.0.0.bin"
cmp "$work/packages/package_2.bin" "$folder/SIM_MOTOR/SIM_MOTOR_2.0.0.bin"
[ "$(stat -c %a "$folder")" = 700 ] || fail "package folder is open to others"
grep -q "recorded camera SIM_CAM 2.0.0 md5 .* $folder/SIM_CAM/SIM_CAM_2.0.0.bin" "$work/download" || fail "record"
grep -q 'upgradeInfoList' "$XDG_CONFIG_HOME/Telvane/Telvane/preferences.ini" || fail "upgradeInfoList"

# Faults, each applied by the simulator shortly after the line arrives: retry until it shows.
expect_failure() {  # expect_failure TEXT COMMAND...
  local text=$1; shift
  for _ in $(seq 50); do
    if ! "${cli[@]}" "$@" >/dev/null 2>"$work/err" && grep -q "$text" "$work/err"; then return 0; fi
    sleep 0.1
  done
  cat "$work/err"; fail "no \"$text\" from $*"
}
echo "update-wrong-md5 on" >&3
expect_failure "The download file is incomplete, please download again!" firmware download
echo "update-wrong-md5 off" >&3
echo "update-cut 1000" >&3
expect_failure "remaining to read\\|ended after" firmware download
echo "http-clear" >&3
echo "update-status 503" >&3
expect_failure "Service Unavailable" firmware check
echo "update-status off" >&3
echo "update-not-json on" >&3
expect_failure "could not be read" firmware check
echo "update-not-json off" >&3
"${cli[@]}" firmware check >/dev/null || fail "check after the faults"
echo "sim_firmware_cli: ok"
