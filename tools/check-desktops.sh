#!/usr/bin/env bash
# Opens the program on real desktops, each on a virtual display of its own:
# under the Openbox and xfwm4 window managers (X11), and on Wayland (weston,
# with Qt's Wayland plugin). Checks the window's outer frame and client area
# (the bottom box shows whole), that it is centred (X11; Wayland leaves the
# place to the compositor), that the window manager offers no maximise, the
# window's icon, and that Esc closes it. On weston it also clicks where Qt's
# own frame has its maximise button and presses weston's maximise key, and
# checks that the program keeps running at its size; its own close box then
# closes it. Screenshots go to build/desktops/<desktop>.png.
#
# Usage: tools/check-desktops.sh [--if-installed] [--out DIR] [PROGRAM]
#   PROGRAM         a built luting-search (default: built in build/desktops)
#   --if-installed  exit 77 (skipped) when a desktop is not installed, rather
#                   than installing them (tools/install-deps.sh desktops)
#   --out DIR       screenshots and log there (default: build/desktops)
# Prints what it measured on each desktop; exits 0 when every check passed,
# 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

title="鹭汀种子搜索/澜屿软件"
screen_w=1280
screen_h=800
out=build/desktops
background=204060  # weston's, to find the window by

if_installed=0
while [ $# -gt 0 ]; do
  case $1 in
    --if-installed) if_installed=1 ;;
    --out) out=$2; shift ;;
    *) break ;;
  esac
  shift
done
program=${1:-}

commands=(Xvfb xdotool xprop xwininfo import convert openbox xfwm4 dbus-daemon weston)
missing=0
for c in "${commands[@]}"; do command -v "$c" >/dev/null || missing=1; done
dpkg-query -W -f='${Status}' qt6-wayland 2>/dev/null | grep -q "install ok installed" || missing=1
if [ $missing -eq 1 ]; then
  [ $if_installed -eq 1 ] && { echo "check-desktops: skipped, desktops not installed"; exit 77; }
  tools/install-deps.sh desktops
fi

mkdir -p "$out"
out=$(realpath "$out")
log=$out/check-desktops.log
: >"$log"
if [ -z "$program" ]; then
  echo "== building the program in $out/build"
  cmake -S . -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUTING_BUILD_TESTS=OFF \
    -DLUTING_BUILD_TOOLS=OFF >>"$log" 2>&1
  cmake --build "$out/build" --target luting-search >>"$log" 2>&1
  program=$out/build/src/app/luting-search
fi
program=$(realpath "$program")

# Everything runs in a private folder: runtime dir, sockets, display number.
run=$(mktemp -d /tmp/luting-desktops.XXXXXX)
chmod 700 "$run"
export XDG_RUNTIME_DIR=$run
pids=()
stop() {  # stop PID...: ends processes this script started, and reaps them
  local pid
  for pid in "$@"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
cleanup() {
  stop "${pids[@]}"
  rm -rf "$run"
}
trap cleanup EXIT

failures=0
fail() {
  echo "  FAILED: $*"
  failures=$((failures + 1))
}

start_display() {  # a display of our own; sets DISPLAY and xvfb
  rm -f "$run/display"
  Xvfb -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp \
    3>"$run/display" 2>>"$log" &
  xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
  [ -s "$run/display" ] || { fail "Xvfb did not start"; return 1; }
  export DISPLAY=":$(cat "$run/display")"
}

# wait_exit PID SECONDS: sets status to the program's exit status, or
# "running" when it has not ended within the time.
wait_exit() {
  local pid=$1
  status=running
  for _ in $(seq $(($2 * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0
      wait "$pid" || status=$?
      return
    fi
    sleep 0.1
  done
}

# ---- X11: a window manager's frame around the client area ----

check_x11() {  # check_x11 NAME WM-COMMAND...
  local name=$1
  shift
  echo "== $name"
  start_display || return
  "$@" >>"$log" 2>&1 &
  local wm=$!
  pids+=("$wm")
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep "window id" >/dev/null && break
    sleep 0.1
  done
  QT_QPA_PLATFORM=xcb "$program" >>"$log" 2>&1 &
  local app=$!
  pids+=("$app")
  local win=""
  for _ in $(seq 150); do
    win=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) || true
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { fail "$name: no window within 15 s"; stop "$app" "$wm" "$xvfb"; return; }

  # The frame's margins come after the window shows, and the window fits
  # itself to them then: wait until it has.
  local l r t b x y w h want_w want_h
  for _ in $(seq 100); do
    read -r l r t b < <(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null |
      sed -n 's/.*= \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p') || true
    read -r x y w h < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$NF}
      /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
    if [ -n "${l:-}" ]; then
      want_w=$((861 - l - r > 856 ? 861 - l - r : 856))
      want_h=$((600 - t - b > 572 ? 600 - t - b : 572))
      [ "$w" = "$want_w" ] && [ "$h" = "$want_h" ] && break
    fi
    sleep 0.1
  done
  sleep 0.5  # a last move after the fit
  read -r x y w h < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$NF}
    /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
  if [ -z "${l:-}" ]; then
    fail "$name: the window manager gave no frame extents"
  else
    local outer_w=$((w + l + r)) outer_h=$((h + t + b))
    local frame_x=$((x - l)) frame_y=$((y - t))
    echo "  frame $l,$r,$t,$b; client ${w}x$h; outer ${outer_w}x$outer_h at $frame_x,$frame_y"
    [ "$w" = "$want_w" ] && [ "$h" = "$want_h" ] ||
      fail "$name: client area ${w}x$h, not ${want_w}x$want_h"
    [ $((y + 572)) -le $screen_h ] && [ $((x + 856)) -le $screen_w ] ||
      fail "$name: the bottom box does not show whole"
    [ "$frame_x" = $(((screen_w - outer_w) / 2)) ] && [ "$frame_y" = $(((screen_h - outer_h) / 2)) ] ||
      fail "$name: not centred by its outer frame (left $frame_x, top $frame_y)"
  fi
  local actions
  actions=$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)
  [[ "$actions" == *MAXIMIZE* ]] && fail "$name: the window manager offers maximise"
  [[ "$actions" == *MINIMIZE* ]] && echo "  (the window manager offers minimise, whatever the window asks)"
  xprop -id "$win" _NET_WM_ICON | grep "Icon (" >/dev/null || fail "$name: no window icon"
  import -window root "$out/$name.png" 2>>"$log" || fail "$name: no screenshot"
  echo "  screenshot $out/$name.png"

  xdotool windowactivate --sync "$win" key Escape 2>>"$log" || true
  wait_exit "$app" 10
  [ "$status" = 0 ] || fail "$name: Esc did not end the program with status 0 ($status)"
  stop "$app" "$wm" "$xvfb"
}

# ---- Wayland: weston, nested in a virtual X display ----
# weston's headless backend has no input devices to click with; its X11
# backend takes the virtual display's pointer and keys. It moves its pointer
# by the X pointer's motion, so the pointer is first pushed into a corner.

window_box() {  # the window's box on the output: "w h x y"
  local shot=$run/shot.png
  import -window root "$shot" 2>>"$log" || return 1
  # The pointer sits in the bottom right corner; painted over, it is no window.
  convert "$shot" -fill "#$background" -draw "rectangle $((screen_w - 16)),$((screen_h - 16)) \
    $((screen_w - 1)),$((screen_h - 1))" -bordercolor "#$background" -border 1 -trim \
    -format '%w %h %X %Y' info: 2>>"$log" | awk '{sub(/^\+/, "", $3); sub(/^\+/, "", $4); print $1, $2, $3 - 1, $4 - 1}'
}
pointer_to_corner() {
  for _ in 1 2; do
    xdotool mousemove 0 0
    sleep 0.1
    xdotool mousemove $((screen_w - 1)) $((screen_h - 1))
    sleep 0.1
  done
}
click_at() {  # click_at X Y, then the pointer back to its corner
  pointer_to_corner
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.2
  xdotool mousemove $((screen_w - 1)) $((screen_h - 1))
  sleep 0.2
}

check_weston() {
  local name=weston
  echo "== $name (Wayland)"
  start_display || return
  local socket=luting-wayland-$$
  # A plain background to find the window on, no panel, and no on-screen
  # keyboard, which would cover the window when an edit box takes the focus.
  cat >"$run/weston.ini" <<EOF
[core]
idle-time=0
[shell]
background-color=0xff$background
panel-position=none
locking=false
[input-method]
path=
EOF
  weston --config="$run/weston.ini" --backend=x11-backend.so --use-pixman \
    --width=$screen_w --height=$screen_h --socket="$socket" >>"$log" 2>&1 &
  local compositor=$!
  pids+=("$compositor")
  for _ in $(seq 100); do [ -S "$run/$socket" ] && break; sleep 0.1; done
  [ -S "$run/$socket" ] || { fail "weston did not start"; stop "$compositor" "$xvfb"; return; }
  pointer_to_corner

  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$socket "$program" >>"$log" 2>&1 &
  local app=$!
  pids+=("$app")
  local box="" w h x y
  for _ in $(seq 150); do
    box=$(window_box) || true
    read -r w h x y <<<"$box"
    [ "${w:-0}" -gt 100 ] && break
    sleep 0.1
  done
  sleep 0.5
  box=$(window_box)
  read -r w h x y <<<"$box"
  echo "  window ${w}x$h at $x,$y: the outer frame, since it draws its own caption"
  [ "$w" = 861 ] && [ "$h" = 600 ] || fail "$name: window ${w}x$h, not 861x600"
  [ $((y + h)) -le $screen_h ] && [ $((x + w)) -le $screen_w ] ||
    fail "$name: the bottom box does not show whole"

  # Qt's own frame had its maximise button 40 px left of the right edge and
  # 15 px down; a click there made weston end the program at its next paint
  # (Tab moves the focus, and so paints).
  click_at $((x + w - 40)) $((y + 15))
  xdotool key Tab
  wait_exit "$app" 1
  [ "$status" = running ] || fail "$name: a click where maximise was ended the program"
  # weston's own maximise key: the window takes the size, then goes back.
  xdotool key super+shift+m
  sleep 1
  xdotool key Tab
  wait_exit "$app" 1
  [ "$status" = running ] || fail "$name: weston's maximise key ended the program"
  local after
  after=$(window_box)
  [ "$after" = "$box" ] || fail "$name: after the clicks and keys the window is at $after, not $box"
  import -window root "$out/$name.png" 2>>"$log" || fail "$name: no screenshot"
  echo "  screenshot $out/$name.png"

  click_at $((x + w - 16)) $((y + 14))  # the close box
  wait_exit "$app" 10
  [ "$status" = 0 ] || fail "$name: the close box did not end the program with status 0 ($status)"
  stop "$app" "$compositor" "$xvfb"
}

started=$(date +%s)
check_x11 openbox openbox --sm-disable
# xfwm4 reads its settings over a session bus of its own.
dbus-daemon --session --nofork --address="unix:path=$run/bus" >>"$log" 2>&1 &
bus=$!
pids+=("$bus")
for _ in $(seq 50); do [ -S "$run/bus" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus" NO_AT_BRIDGE=1 \
  check_x11 xfwm4 xfwm4 --compositor=off --sm-client-disable
stop "$bus"
check_weston
echo "check-desktops: $failures failure(s) in $(($(date +%s) - started)) s; log $log"
[ $failures -eq 0 ]
