# Sourced by the checks that drive telvane-sim with telvane-cli (scripts/checks/sim_cli*.sh):
# builds both programs, makes a temporary work folder with its own preferences, and starts the
# simulator on loopback. The simulator and the folder go away when the check exits.
#
#   source scripts/lib/sim_check.sh
#   start_sim http-port --media "$work/media" --generate   # waits for the "http-port N" line
#   echo "$port" "$(sim_port cmd-port)"
#
# The simulator reads its control lines from $sim_input (default /dev/null); a check that sends
# faults sets it to a FIFO it has made in $work and opens for writing on descriptor 3 after
# start_sim.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
bash scripts/build.sh default telvane-sim telvane-cli >/dev/null

work=$(mktemp -d)
sim_pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
cli=./build/default/cli/telvane-cli

# start_sim PORT_NAME [ARGS...]: runs telvane-sim ARGS and sets $port to the port it prints on
# its "PORT_NAME N" line (waits up to 20 s; fails with the simulator's errors if it ends first).
start_sim() {
  local name=$1
  shift
  ./build/default/sim/telvane-sim "$@" <"${sim_input:-/dev/null}" >"$work/ports" 2>"$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 200); do
    grep -q "^$name " "$work/ports" && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.err"; exit 1; }
    sleep 0.1
  done
  port=$(sim_port "$name")
}

# sim_port PORT_NAME: the port on the simulator's "PORT_NAME N" line (fails when there is none).
sim_port() {
  local p
  p=$(awk -v n="$1" '$1 == n {print $2}' "$work/ports")
  [ -n "$p" ] || { echo "telvane-sim printed no $1" >&2; exit 1; }
  echo "$p"
}
