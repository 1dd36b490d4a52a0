# Sourced by tools/windows/test.sh and tools/bench.sh --link from the
# checkout's top, after tools/windows/build.sh, with $root set: Wine's
# environment for the prefix build/windows/prefix, start_display (a virtual
# display of its own) and prepare_prefix (readies a booted prefix).
# Wine's ANSI code page stays 1252 under this locale: the conversions name
# code page 936 themselves, so they need no Chinese locale.
export LC_ALL=C.UTF-8
export WINEPREFIX=$root/build/windows/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko: nothing to fetch
log=build/windows/wineboot.log

# start_display SIZE: an Xvfb of its own (its pid in $xvfb), numbered by
# Xvfb, as $DISPLAY before Wine's first process: the prefix's desktop
# process (clipboard included) stays on it.
start_display() {
  mkdir -p "$WINEPREFIX"
  exec 3< <(Xvfb -displayfd 1 -screen 0 "$1" -nolisten tcp 2> /dev/null)
  xvfb=$!
  read -r -t 30 display <&3 || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$display"
}

# prepare_prefix PREFIX [DPI]: readies a booted prefix (at a DPI). Its
# services are started here, writing into the log: they keep the stderr of
# the process that starts them, and started by a test they would hold
# ctest's pipe open (for ever, the server staying up).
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
