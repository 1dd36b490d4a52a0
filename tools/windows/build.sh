#!/usr/bin/env bash
# Cross-builds luting-search.exe, the libraries under it and their tests
# with mingw-w64 into build/windows, and packs the program into
# build/windows/luting-search-<version>-win64.zip. Arguments go to cmake
# (-DLUTING_SITE_HOST=..., -DLUTING_BUILD_TESTS=OFF).
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-deps.sh windows
build=build/windows
nice -n 10 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "$@"
nice -n 10 cmake --build "$build" -j2
(cd "$build" && umask 022 && nice -n 10 cpack -G ZIP > /dev/null)
echo "Built $build/src/app/luting-search.exe and" "$build"/luting-search-*-win64.zip
