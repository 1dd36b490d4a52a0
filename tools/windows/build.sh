#!/usr/bin/env bash
# Cross-builds the Windows layer, the libraries over it and their tests with
# mingw-w64 into build/windows (the window and luting-search.exe come
# later). Arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-deps.sh windows
build=build/windows
nice -n 10 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "$@"
nice -n 10 cmake --build "$build" -j2
