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

# Wine's ANSI code page stays 1252 under this locale: the conversions name
# code page 936 themselves, so they need no Chinese locale.
export LC_ALL=C.UTF-8
export WINEPREFIX=$root/build/windows/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko: nothing to fetch
dpis=(144 192)
prefixes=("$WINEPREFIX" "${dpis[@]/#/$WINEPREFIX-dpi}")
rm -rf "${prefixes[@]}"
started=$(date +%s)
# A display of its own, numbered by Xvfb, before Wine's first process: the
# prefix's desktop process (clipboard included) stays on it. Large enough for
# the window at 192 DPI (1722 x 1200).
mkdir -p "$WINEPREFIX"
exec 3< <(Xvfb -displayfd 1 -screen 0 2048x1536x24 -nolisten tcp 2> /dev/null)
xvfb=$!
read -r -t 30 display <&3 || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
stop_servers() {
  for prefix in "${prefixes[@]}"; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  kill "$xvfb" 2>/dev/null || true
}
trap stop_servers EXIT
log=build/windows/wineboot.log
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

# Readies a prefix. Its services are started here, writing into the log:
# they keep the stderr of the process that starts them, and started by a
# test they would hold ctest's pipe open (for ever, the server staying up).
prepare_prefix() {
  export WINEPREFIX=$1
  # A server that stays up between the tests' processes makes each start fast.
  wineserver -p > /dev/null 2>&1
  wineboot >> "$log" 2>&1
  # Without a window manager (Xvfb), undecorated, unmanaged windows close at once.
  for value in Decorated Managed; do
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v "$value" /d N /f > /dev/null
  done
  # A crashing test fails at once instead of waiting for a debugger.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /d false /f > /dev/null
  # Windows links Chinese fonts to its dialog font; here WenQuanYi Micro Hei is
  # linked to Tahoma (what the dialog font stands for), or the window's
  # Chinese would show as boxes without a Chinese locale.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v Tahoma /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f > /dev/null
  wine build/windows/tests/windows/luting-import-ca.exe < tests/certs/ca.pem
  # A DPI: LogPixels, and DpiScalingVer as Windows sets it, without which
  # Wine treats every program as DPI aware whatever its manifest says.
  if [ -n "${2:-}" ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$2" /f > /dev/null
    wine reg add 'HKCU\Control Panel\Desktop' /v DpiScalingVer /t REG_DWORD /d 0x1018 /f \
      > /dev/null
  fi
}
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
