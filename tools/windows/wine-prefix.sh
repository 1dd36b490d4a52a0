# Sourced by tools/windows/test.sh and tools/bench.sh --link, from the
# checkout's top, after tools/windows/build.sh: a fresh Wine prefix in
# build/windows/prefix on a virtual display of its own, with a wineserver
# kept up until the sourcing script exits, and the test CA in the prefix's
# root store. Needs $root (the checkout).
# Wine's ANSI code page stays 1252 under this locale: the conversions name
# code page 936 themselves, so they need no Chinese locale.
export LC_ALL=C.UTF-8
export WINEPREFIX=$root/build/windows/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko: nothing to fetch
rm -rf "$WINEPREFIX"
started=$(date +%s)
# A display of its own, numbered by Xvfb, before Wine's first process: the
# prefix's desktop process (clipboard included) stays on it.
mkdir -p "$WINEPREFIX"
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2> /dev/null)
xvfb=$!
read -r -t 30 display <&3 || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
# A server that stays up between the tests' processes makes each start fast.
wineserver -p > /dev/null 2>&1
trap 'wineserver -k || true; kill "$xvfb" 2>/dev/null || true' EXIT
log=build/windows/wineboot.log
wineboot --init > "$log" 2>&1 || { cat "$log"; exit 1; }  # chatty even when it works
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
echo "Wine prefix ready in $(( $(date +%s) - started )) s"
