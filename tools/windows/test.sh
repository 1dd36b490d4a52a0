#!/usr/bin/env bash
# Builds the Windows tests and runs them under Wine: the text routines and
# code page 936, reading result pages, and the WinINet client against test
# sites on the Linux side (luting-wine-site, built natively). Each run makes
# a fresh Wine prefix in build/windows/prefix.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tools/install-deps.sh windows

# The test sites run on the Linux side.
host=build/windows-host
nice -n 10 cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUTING_BUILD_TESTS=OFF
nice -n 10 cmake --build "$host" -j2 --target luting-wine-site
tools/windows/build.sh -DLUTING_WINE_SITE="$root/$host/tools/windows/luting-wine-site"

# Wine's ANSI code page stays 1252 under this locale: the conversions name
# code page 936 themselves, so they need no Chinese locale.
export LC_ALL=C.UTF-8
export WINEPREFIX=$root/build/windows/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko: nothing to fetch
rm -rf "$WINEPREFIX"
started=$(date +%s)
# A server that stays up between the tests' processes makes each start fast.
mkdir -p "$WINEPREFIX"
wineserver -p > /dev/null 2>&1
trap 'wineserver -k || true' EXIT
log=build/windows/wineboot.log
wineboot --init > "$log" 2>&1 || { cat "$log"; exit 1; }  # chatty even when it works
# Without a window manager (Xvfb), undecorated, unmanaged windows close at once.
for value in Decorated Managed; do
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v "$value" /d N /f > /dev/null
done
wine build/windows/tests/windows/luting-import-ca.exe < tests/certs/ca.pem
echo "Wine prefix ready in $(( $(date +%s) - started )) s"

ctest --test-dir build/windows --output-on-failure --timeout 300
