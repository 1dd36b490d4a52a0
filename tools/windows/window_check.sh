#!/usr/bin/env bash
# window_check.sh EXE DEMO_SITE [SCREENSHOT]: drives the real window under
# Wine with xdotool, on the X display and Wine prefix tools/windows/test.sh
# has set up. The demo site (Linux side) serves 45 results on a port of its
# own; the program (EXE reads the site from LUTING_CHECK_SITE) searches it by
# keyboard (Space on 开始搜索). Once the search has ended the list must have
# the focus, and Tab and Shift+Tab must walk the ring both ways (the focus
# read by luting-window-probe.exe, next to EXE). A click on a row must put a
# magnet link on the clipboard (read back with xclip); with that row
# selected, the menu opened by Shift+F10 must copy its title (Chinese,
# through the Unicode clipboard) and Ctrl+Insert its link again; Esc must
# end the program with status 0. SCREENSHOT, if given, receives a picture of
# the window with its rows.
set -euo pipefail
exe=$1 site=$2 shot=${3:-}
probe=$(dirname "$exe")/luting-window-probe.exe
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "window check: $*" >&2; exit 1; }

# The file exists before the site runs: the loop below may read it first.
: > "$work/site.out"
"$site" --port 0 --total 45 >> "$work/site.out" &
pids+=($!)
port=
for _ in $(seq 100); do
  port=$(sed -n 's|^serving on https://[^:]*:\([0-9]*\)$|\1|p' "$work/site.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the demo site did not start"

LUTING_CHECK_SITE="localhost:$port" wine "$exe" &
program=$!
pids+=("$program")
window=$(timeout 60 xdotool search --sync --onlyvisible --name '鹭汀种子搜索' | head -n 1) ||
  fail "no window appeared"
xdotool windowfocus "$window" 2>/dev/null || true  # no window manager does it

# What the probe reads from the window. Through a file: a pipe would wait
# for any Wine process the call happens to start.
probe() {
  wine "$probe" "$@" > "$work/probe.out" 2>/dev/null || true
  cat "$work/probe.out"
}

# Waits a few seconds for the focus to reach a control.
expect_focus() {
  local focus=
  for _ in $(seq 50); do
    focus=$(probe focus)
    [ "$focus" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2: the focus is on '$focus', not $1"
}

echo "window check: $(probe layout | grep -E '^(dpi|outer|client|columns) ' | paste -sd ' ')"

# 按钮1 has the focus: Tab twice reaches 编辑框1 (按钮1, list, 编辑框1), and
# Shift+Tab twice comes back to 按钮1, which Space presses.
expect_focus 按钮1 "at the start"
xdotool key --delay 50 Tab Tab
xdotool type --delay 20 linux
xdotool key --delay 50 shift+Tab shift+Tab
expect_focus 按钮1 "back from the keyword"
xdotool key space

# The search disables 按钮1 while it has the focus, which passes to the list;
# once all 45 rows are in, Tab and Shift+Tab walk the whole ring.
for _ in $(seq 300); do
  [ "$(probe rows)" = 45 ] && [ "$(probe ready)" = yes ] && break
  sleep 0.1
done
[ "$(probe rows)" = 45 ] || fail "the search did not list 45 rows"
expect_focus 超级列表框1 "after the search"
for name in 编辑框1 按钮2 编辑框2 按钮1 超级列表框1; do
  xdotool key Tab
  expect_focus "$name" "Tab"
done
for name in 按钮1 编辑框2 按钮2 编辑框1 超级列表框1; do
  xdotool key shift+Tab
  expect_focus "$name" "Shift+Tab"
done
echo "window check: after the search Tab and Shift+Tab walked the ring from the list"

# A click in the middle of the window lands in the list's rows once 45 of
# them fill it; the clipboard then holds that row's link.
eval "$(xdotool getwindowgeometry --shell "$window")"
printf '' | xclip -selection clipboard
link=
for _ in $(seq 100); do
  sleep 0.2
  xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
  link=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
  case $link in magnet:\?xt=urn:btih:*) break ;; esac
done
case $link in
  magnet:\?xt=urn:btih:*) echo "window check: a click copied $link" ;;
  *) fail "no link on the clipboard after a click (got '${link:0:80}')" ;;
esac

# The clipboard's text once it has changed from what it was emptied to.
clipboard_after() {
  printf '' | xclip -selection clipboard
  xdotool key --delay 100 "$@"
  local text=
  for _ in $(seq 50); do
    text=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    [ -n "$text" ] && break
    sleep 0.1
  done
  printf '%s' "$text"
}
title=$(clipboard_after shift+F10 Down Down Return)
case $title in
  "linux 第"*"部 高清种子 "*) echo "window check: the menu's 复制标题 copied $title" ;;
  *) fail "复制标题 from the menu copied '${title:0:80}'" ;;
esac
again=$(clipboard_after ctrl+Insert)
[ "$again" = "$link" ] || fail "Ctrl+Insert copied '${again:0:80}', not the row's link"
echo "window check: Ctrl+Insert copied the link again"

if [ -n "$shot" ]; then
  sleep 0.5
  import -window "$window" "$shot"
fi

xdotool key Escape
status=0
timeout 30 tail --pid="$program" -f /dev/null || fail "Esc did not end the program"
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "window check: Esc ended the program with status 0"
