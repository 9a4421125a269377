#!/usr/bin/env bash
# The README's export session: telvane-sim serves a generated media folder on loopback, then
# `telvane-cli export` copies everything; the result must match the simulator's files byte for
# byte. A second run into the same folder must replace what the first wrote.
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

./build/default/sim/telvane-sim --media "$work/media" --generate --albums 3 --pictures 4 \
  --video-folders 2 --videos 2 --video-size 3000000 </dev/null >"$work/ports" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 200); do
  grep -q '^http-port ' "$work/ports" && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.err"; exit 1; }
  sleep 0.1
done
port=$(awk '/^http-port/ {print $2}' "$work/ports")
[ -n "$port" ] || { echo "telvane-sim printed no http-port"; exit 1; }
cli=(./build/default/cli/telvane-cli --device 127.0.0.1 --http-port "$port")

for round in 1 2; do
  "${cli[@]}" export "$work/out" 2>"$work/progress"
  diff -r "$work/media/Pictures" "$work/out/TELVANE/Pictures"
  diff -r "$work/media/Videos" "$work/out/TELVANE/Videos"
done
[ "$("${cli[@]}" albums)" = $'Album 1\nAlbum 2\nAlbum 3' ]
grep -q '^Album 1/IMG_0001.jpeg' "$work/progress"
echo "sim_cli_export: ok"
