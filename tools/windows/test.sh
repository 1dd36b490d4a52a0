#!/usr/bin/env bash
# Builds the Windows tests and runs them under Wine: the text routines and
# code page 936, reading result pages, the WinINet client against test sites
# on the Linux side (luting-wine-site, built natively), and the window itself
# driven with xdotool on a virtual display (window_check.sh, against the demo
# site). Each run makes a fresh Wine prefix in build/windows/prefix and a
# virtual display of its own. WINDOW_SHOT=path also saves a screenshot there.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tools/install-deps.sh windows

# The test sites run on the Linux side.
host=build/windows-host
nice -n 10 cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUTING_BUILD_TESTS=OFF
nice -n 10 cmake --build "$host" -j2 --target luting-wine-site luting-demo-site
tools/windows/build.sh -DLUTING_WINE_SITE="$root/$host/tools/windows/luting-wine-site"

. tools/windows/wine-prefix.sh  # a fresh prefix, its display and wineserver

ctest --test-dir build/windows --output-on-failure --timeout 300
tools/windows/window_check.sh build/windows/tests/windows/luting-window-check.exe \
  "$host/tools/demo-site/luting-demo-site" ${WINDOW_SHOT:+"$WINDOW_SHOT"}
