#!/usr/bin/env bash
# Installs the Debian 12 packages that every README command needs (build,
# tests, sanitizers, benchmarks, fuzzing, the demo, the screenshot, the
# install check and the fresh-root check), those that are missing only.
# `install-deps.sh windows` adds what the Windows build and its tests under
# Wine need (tools/windows/). Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git   # the toolchain
  qt6-base-dev qt6-qpa-plugins           # Qt 6 Widgets and Test, platform plugins (offscreen too)
  libcurl4-openssl-dev                   # the HTTPS client
  libicu-dev                             # code page 936 tables, generated at build time
  libcpp-httplib-dev libssl-dev openssl  # the local HTTPS test and demo site, test certificates
  libgtest-dev libbenchmark-dev          # GoogleTest, Google Benchmark
  clang libclang-rt-14-dev               # libFuzzer and the sanitizers
  llvm                                   # llvm-symbolizer: source lines in sanitizer reports
  valgrind                               # instruction counts and memory checks
  desktop-file-utils appstream librsvg2-bin  # checks of the desktop entry, metainfo and icon
  xvfb xauth fonts-wqy-microhei          # a virtual display, and a font with Chinese glyphs
  dpkg-dev                               # dpkg-shlibdeps, for the package's dependencies
  x11-utils xdotool libglib2.0-bin       # window look-ups, a scripted user, gio launch
  imagemagick                            # screenshots
  debootstrap                            # the fresh Debian root of tools/fresh-check.sh
)
if [ "${1:-}" = windows ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix  # the Windows cross compiler, posix threads (std::thread)
    googletest                  # GoogleTest's sources, cross-built for the Windows tests
    wine wine64                 # runs the Windows tests and the program
    xclip                       # reads the clipboard back in the window check
  )
fi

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
