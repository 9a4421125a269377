# Sourced by scripts that show the app on a virtual screen. start_xvfb starts Xvfb (1280 x 860,
# no TCP) in the caller's $work folder, sets $xvfb_pid (the caller's cleanup kills it) and
# exports DISPLAY once the server accepts clients; it fails with Xvfb's log when it does not.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x860x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local display=""
  # Xvfb writes its display number, with a newline, once it accepts clients.
  for _ in $(seq 1 100); do
    if grep -q '^[0-9][0-9]*$' "$work/display" &&
      xwininfo -root -display ":$(cat "$work/display")" >/dev/null 2>&1; then
      display="$(cat "$work/display")"
      break
    fi
    sleep 0.1
  done
  [ -n "$display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$display"
}
