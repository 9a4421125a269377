#!/usr/bin/env bash
# The README's export session: telvane-sim serves a generated media folder on loopback, then
# `telvane-cli export` copies everything; the result must match the simulator's files byte for
# byte. A second run into the same folder fetches nothing: every file is already there.
source "$(dirname "$0")/../lib/sim_check.sh"
start_sim http-port --media "$work/media" --generate --albums 3 --pictures 4 \
  --video-folders 2 --videos 2 --video-size 3000000
export_cli=("$cli" --device 127.0.0.1 --http-port "$port")

for round in 1 2; do
  "${export_cli[@]}" --json export "$work/out" >"$work/summary.$round"
  diff -r "$work/media/Pictures" "$work/out/TELVANE/Pictures"
  diff -r "$work/media/Videos" "$work/out/TELVANE/Videos"
done
[ "$("${export_cli[@]}" albums)" = $'Album 1\nAlbum 2\nAlbum 3' ]
grep -q '"message":"Export all data success."' "$work/summary.1"
grep -q '"copied":0,' "$work/summary.2"
echo "sim_cli_export: ok ($(find "$work/out" -type f | wc -l) files exported twice, identical)"
