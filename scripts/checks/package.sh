#!/usr/bin/env bash
# The Debian package, end to end: builds what is installed (in the default build, reused), makes
# the package with CPack, validates the desktop entry and the AppStream metainfo, runs lintian
# (no errors allowed), installs the package with dpkg, runs the installed programs (--version,
# --help, and `telvane --demo` under Xvfb until its window shows) and removes the package again.
# Needs root (or sudo) for dpkg. Usage: scripts/checks/package.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

if [ ! -f build/default/build.ninja ]; then cmake --preset default >/dev/null; fi
cmake --build --preset default --target telvane_installables

work="$(mktemp -d)"
installed=0
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ "$installed" = 1 ]; then $SUDO dpkg -r telvane >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# dpkg takes a lock; another apt or dpkg run may hold it for a while.
dpkg_retry() {
  for _ in $(seq 1 30); do
    if $SUDO "$@" 2>"$work/dpkg.err"; then return 0; fi
    grep -q "lock" "$work/dpkg.err" || { cat "$work/dpkg.err" >&2; return 1; }
    sleep 5
  done
  cat "$work/dpkg.err" >&2
  return 1
}

(cd build/default && cpack -G DEB -B "$work/out" >"$work/cpack.log") || {
  cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/out/telvane_*.deb)"
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Version Depends

stage="$work/stage"
dpkg-deb -x "$deb" "$stage"
desktop-file-validate "$stage/usr/share/applications/org.telvane.Telvane.desktop"
appstreamcli validate --no-net "$stage/usr/share/metainfo/org.telvane.Telvane.metainfo.xml"
for f in usr/bin/telvane usr/bin/telvane-cli usr/bin/telvane-sim \
         usr/share/icons/hicolor/scalable/apps/org.telvane.Telvane.svg \
         usr/share/icons/hicolor/48x48/apps/org.telvane.Telvane.png \
         usr/share/icons/hicolor/256x256/apps/org.telvane.Telvane.png \
         usr/share/man/man1/telvane.1.gz usr/share/man/man1/telvane-cli.1.gz \
         usr/share/doc/telvane/copyright; do
  [ -e "$stage/$f" ] || { echo "missing in the package: /$f"; exit 1; }
done
# The manual pages list every option the programs have (the staged programs find their libraries
# through their $ORIGIN-relative RUNPATH).
for prog in telvane telvane-cli; do
  page="$(zcat "$stage/usr/share/man/man1/$prog.1.gz" | sed 's/\\-/-/g')"
  for opt in $("$stage/usr/bin/$prog" --help | grep -oE -- '^ +(-[a-zA-Z], )?--[a-z-]+' |
                 grep -oE -- '--[a-z-]+'); do
    grep -q -- "$opt" <<<"$page" || { echo "the manual page of $prog lacks $opt"; exit 1; }
  done
done

lintian --fail-on error "$deb" | tee "$work/lintian.txt"

dpkg_retry dpkg -i "$deb"
installed=1
/usr/bin/telvane --version | grep -q "^Telvane " || { echo "telvane --version failed"; exit 1; }
/usr/bin/telvane-cli --help | grep -q -- "--device" || { echo "telvane-cli --help failed"; exit 1; }
if ldd /usr/bin/telvane | grep -E "not found|$root"; then
  echo "the installed telvane resolves libraries outside the package"; exit 1
fi

# The installed demo under Xvfb, in a home of its own, until its window is mapped.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
source "scripts/lib/xvfb.sh"
start_xvfb
HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb \
  /usr/bin/telvane --demo >"$work/app.log" 2>&1 &
app_pid=$!
shown=0
for _ in $(seq 1 300); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Telvane"'; then shown=1; break; fi
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$shown" != 1 ]; then
  echo "the installed telvane --demo showed no window"; cat "$work/app.log"; exit 1
fi
has_icon() {
  for win in $(xwininfo -root -tree | awk '/"Telvane": \("telvane"/ {print $1}'); do
    xprop -id "$win" _NET_WM_ICON | grep -q "Icon (" && return 0
  done
  return 1
}
iconed=0
for _ in $(seq 1 50); do
  if has_icon; then iconed=1; break; fi
  sleep 0.1
done
[ "$iconed" = 1 ] || { echo "the window carries no icon"; xwininfo -root -tree | grep Telvane; exit 1; }
echo "installed telvane --demo: window shown, with its icon"
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""

dpkg_retry dpkg -r telvane
installed=0
[ ! -e /usr/bin/telvane ] || { echo "telvane still installed after removal"; exit 1; }
echo "package: ok"
