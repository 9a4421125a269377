#!/usr/bin/env bash
# Takes the README's screenshots from the real app: `telvane --demo` under Xvfb (1280 x 860, a
# home and runtime folder of its own), driven with xdotool:
#   docs/screenshots/enter.png      the radar once it has found the simulated telescope
#   docs/screenshots/telescope.png  the telescope tab after connecting (USB screen, one tap)
#   docs/screenshots/pictures.png   the pictures tab (album tiles with their newest picture)
#   docs/screenshots/pictures-grid.png   an open album: its stretched night pictures in the grid
#   docs/screenshots/picture-detail.png  the picture detail page (Enter on the selected picture)
#   docs/screenshots/copy-ending.png  the ending of a copy of six pictures with their RAWs
#   docs/screenshots/videos.png     the videos tab
#   docs/screenshots/toolbox.png    the toolbox tab
# Re-run after screens change. Usage: scripts/screenshots.sh [path/to/telvane]
# (default: build/default/host/telvane, built first). Needs Xvfb, xdotool, xwininfo, ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
exe="${1:-}"
if [ -z "$exe" ]; then
  bash scripts/build.sh default telvane >/dev/null
  exe="build/default/host/telvane"
fi
out="docs/screenshots"
mkdir -p "$out"

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "scripts/lib/xvfb.sh"
start_xvfb

mkdir -p "$work/home" "$work/run" "$work/state"
chmod 700 "$work/run"
HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb \
  QT_LOGGING_RULES="telvane.*.debug=true" "$exe" --demo --verbose >"$work/app.out" 2>&1 &
app_pid=$!
log="$work/state/telvane/telvane-demo.log"

# Waits (up to 60 s) until the app's log has a line matching $1.
wait_for_log() {
  for _ in $(seq 1 600); do
    if [ -f "$log" ] && grep -qE "$1" "$log"; then return 0; fi
    kill -0 "$app_pid" 2>/dev/null || { echo "telvane ended"; cat "$work/app.out"; exit 1; }
    sleep 0.1
  done
  echo "timed out waiting for: $1"; tail -20 "$log" 2>/dev/null; exit 1
}

window=""
for _ in $(seq 1 300); do
  window="$(xdotool search --onlyvisible --name '^Telvane$' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window"; cat "$work/app.out"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y, WIDTH, HEIGHT

# Lets an animation or a page change come to rest before a picture is taken.
settle() { sleep "${1:-1}"; }
shot() {
  import -window "$window" "$out/$1.png"
  echo "$out/$1.png"
}
click() {  # window-relative coordinates
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
}

wait_for_log 'device name: +"?STL_DEMO'
settle 2
shot enter

# The USB symbol (bottom right corner) opens the USB screen; one tap there connects.
click $((WIDTH - 15 - 17)) $((HEIGHT - 15 - 22))
settle 1
click $((WIDTH / 2)) $((HEIGHT / 2))
wait_for_log 'create "HomeBloc"'
# On 2.4 GHz the home shell offers to switch to 5 GHz: decline (Escape) for a clear view.
wait_for_log 'message = \{"cmd":"wifi_freq_get"'
settle 1
xdotool key --window "$window" Escape

# The rail: Pictures, Videos, Toolbox, Telescope, 80 px apart from y = 90.
click 70 330
settle 3
shot telescope
click 70 90
settle 3
shot pictures
# Album 1 (the first tile), its first picture selected, then the detail page and back.
xdotool mousemove --sync $((X + 235)) $((Y + 120)) click --repeat 2 --delay 80 1
settle 3
click 250 170
settle 3
shot pictures-grid
xdotool key --window "$window" Return
settle 3
shot picture-detail
xdotool key --window "$window" Escape
settle 1

# All six pictures (Ctrl+A), "Copy 6 items to computer" from the context menu; the folder
# dialog opens in ~/Pictures: into "Night" (double click), "Choose". The ending says what is on
# the PC now and where.
mkdir -p "$work/home/Pictures/Night"
xdotool key --window "$window" ctrl+a
settle 1
xdotool mousemove --sync $((X + 250)) $((Y + 170)) click 3
settle 1
click 347 214
settle 2
xdotool mousemove --sync $((X + 444)) $((Y + 238)) click --repeat 2 --delay 80 1
settle 1
click 870 525
settle 8
shot copy-ending
xdotool key --window "$window" Escape
settle 1
click 195 25  # Back to the albums
settle 1
click 70 170
settle 3
shot videos
click 70 250
settle 2
shot toolbox
