#!/usr/bin/env bash
# Builds the Windows tests and runs them under Wine: the text routines and
# code page 936, reading result pages, the WinINet client against test sites
# on the Linux side (luting-wine-site, built natively), and the window itself
# driven with xdotool on a virtual display (window_check.sh, against the demo
# site). Each run makes a fresh Wine prefix in build/windows/prefix and a
# virtual display of its own, and two more prefixes at 144 and 192 DPI
# (prefix-dpi144, prefix-dpi192) where the window test and the window check
# run again. WINDOW_SHOT=path.png also saves screenshots there (path.png at
# 96 DPI, path-dpi144.png, path-dpi192.png).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tools/install-deps.sh windows

# The test sites run on the Linux side.
host=build/windows-host
nice -n 10 cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUTING_BUILD_TESTS=OFF
nice -n 10 cmake --build "$host" -j2 --target luting-wine-site luting-demo-site
tools/windows/build.sh -DLUTING_WINE_SITE="$root/$host/tools/windows/luting-wine-site"

. tools/windows/wine-prefix.sh  # Wine's environment, start_display, prepare_prefix
dpis=(144 192)
prefixes=("$WINEPREFIX" "${dpis[@]/#/$WINEPREFIX-dpi}")
rm -rf "${prefixes[@]}"
started=$(date +%s)
# Large enough for the window at 192 DPI (1722 x 1200).
start_display 2048x1536x24
stop_servers() {
  for prefix in "${prefixes[@]}"; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  kill "$xvfb" 2>/dev/null || true
}
trap stop_servers EXIT
wineboot --init > "$log" 2>&1 || { cat "$log"; exit 1; }  # chatty even when it works
# The prefixes at 144 and 192 DPI start as copies of this one, before any
# program has run in it (files hard-linked, registry copied once the server
# has saved it on ending; it may have ended by itself already).
wineserver -k 2> /dev/null || true
wineserver -w
for prefix in "${prefixes[@]:1}"; do
  cp -al "$WINEPREFIX" "$prefix"
  cp --remove-destination "$WINEPREFIX"/*.reg "$prefix"/
done

for dpi in "${dpis[@]}"; do prepare_prefix "${prefixes[0]}-dpi$dpi" "$dpi"; done
prepare_prefix "${prefixes[0]}"
echo "Wine prefixes ready in $(( $(date +%s) - started )) s"

ctest --test-dir build/windows --output-on-failure --timeout 60
for prefix in "${prefixes[@]}"; do
  shot=${WINDOW_SHOT:+${WINDOW_SHOT%.png}${prefix#"$WINEPREFIX"}.png}
  WINEPREFIX=$prefix tools/windows/window_check.sh \
    build/windows/tests/windows/luting-window-check.exe \
    "$host/tools/demo-site/luting-demo-site" ${shot:+"$shot"}
done
