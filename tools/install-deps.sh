#!/usr/bin/env bash
# Installs the Debian 12 packages that every README command needs (build,
# tests, sanitizers, benchmarks, fuzzing, the demo, the screenshot, the
# install check and the fresh-root check), those that are missing only.
# Runs apt-get as root, or through sudo.
#
# Usage: tools/install-deps.sh [GROUP...]; the larger groups, for one command
# each, come on request only:
#   package   lintian, hardening-check and man, for tools/check-install.sh
#   desktops  window managers and a Wayland compositor, for tools/check-desktops.sh
#   windows   the Windows cross compiler and Wine, for tools/windows/
#   network   nginx, for tools/bench.sh --link
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git   # the toolchain
  qt6-base-dev qt6-qpa-plugins           # Qt 6 Widgets and Test, platform plugins (offscreen too)
  libcurl4-openssl-dev                   # the HTTPS client
  libproxy-dev                           # the desktop's proxy settings (libproxy)
  libproxy1-plugin-gsettings libproxy1-plugin-webkit  # libproxy's GNOME settings and PAC scripts
  tinyproxy-bin microsocks               # an HTTP CONNECT and a SOCKS5 proxy for the proxy tests
  dbus-daemon dconf-service dconf-gsettings-backend gsettings-desktop-schemas  # a private GNOME session's settings
  libicu-dev                             # code page 936 tables, generated at build time
  libcpp-httplib-dev libssl-dev openssl  # the local HTTPS test and demo site, test certificates
  libgtest-dev libbenchmark-dev          # GoogleTest, Google Benchmark
  clang libclang-rt-14-dev               # libFuzzer and the sanitizers
  llvm                                   # llvm-symbolizer: source lines in sanitizer reports
  valgrind                               # instruction counts and memory checks
  desktop-file-utils appstream librsvg2-bin  # checks of the desktop entry, metainfo and icon; the built-in window icon
  xvfb xauth fonts-wqy-microhei          # a virtual display, and a font with Chinese glyphs
  dpkg-dev file                          # dpkg-shlibdeps and file: cpack finds the .deb's dependencies with them
  x11-utils xdotool libglib2.0-bin       # window look-ups, a scripted user, gio launch
  imagemagick                            # screenshots; the Windows program's .ico
  debootstrap                            # the fresh Debian root of tools/fresh-check.sh
)
for group in "$@"; do
  case $group in
    package) packages+=(
      lintian                            # the Debian package's checks
      devscripts                         # hardening-check on the installed program
      man-db                             # man luting-search, once installed
    ) ;;
    desktops) packages+=(
      openbox                            # two X11 window managers with frames of
      xfwm4 dbus-daemon                  # different weights (xfwm4 reads its settings over D-Bus)
      weston qt6-wayland                 # a Wayland compositor, and Qt's plugin for it
    ) ;;
    network) packages+=(
      nginx                              # a web server set up as public sites are, for tools/bench.sh --link
    ) ;;
    windows) packages+=(
      g++-mingw-w64-x86-64-posix         # the Windows cross compiler, posix threads (std::thread)
      googletest                         # GoogleTest's sources, cross-built for the Windows tests
      wine wine64                        # runs the Windows tests and the program
      xclip                              # reads the clipboard back in the window check
    ) ;;
    *) echo "install-deps: unknown group $group" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
