#!/usr/bin/env bash
# Builds the committed HEAD twice, one build after the other, in two
# temporary folders of different names, the second under another umask,
# locale and time zone, and compares what comes out byte for byte: the
# .deb (built as tools/check-install.sh builds it), luting-search.exe and
# the Windows zip (as tools/windows/build.sh builds them). Both builds take
# SOURCE_DATE_EPOCH from the commit; cpack runs under umask 022, as
# the scripts that build packages run it (CPack gives the .deb's own members
# the modes of the files it writes). Prints each file's hashes; exits 0 when
# every file is identical, otherwise prints "check-reproducible: FAILED"
# and keeps both builds for comparison. Takes two to three minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh windows

commit=$(git rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
work=$(mktemp -d /tmp/luting-reproducible.XXXXXX)
keep=0
cleanup() { [ "$keep" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

# build <folder>: the commit's tree in <folder>/src, its products in <folder>/out.
build() {
  local dir=$1 src=$1/src
  mkdir -p "$src" "$dir/out"
  git archive "$commit" | tar -x -C "$src"
  echo "== $(date -u +%T) building in $src (umask $(umask), LC_ALL=$LC_ALL, TZ=$TZ)"
  {
    cd "$src" &&
      nice -n 10 cmake -S . -B build/deb -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DLUTING_BUILD_TESTS=OFF -DLUTING_BUILD_TOOLS=OFF &&
      nice -n 10 cmake --build build/deb -j2 &&
      (cd build/deb && umask 022 && nice -n 10 cpack) &&
      tools/windows/build.sh -DLUTING_BUILD_TESTS=OFF
  } >"$dir/build.log" 2>&1 || { tail -n 30 "$dir/build.log"; return 1; }
  cp "$src"/build/deb/luting-search_*.deb "$src/build/windows/src/app/luting-search.exe" \
    "$src"/build/windows/luting-search-*-win64.zip "$dir/out/"
}

(umask 022 && LC_ALL=C.UTF-8 TZ=UTC build "$work/first")
(umask 002 && LC_ALL=C TZ=CST-8 build "$work/second-build-elsewhere")

status=0
for f in "$work"/first/out/*; do
  name=${f##*/}
  other=$work/second-build-elsewhere/out/$name
  a=$(sha256sum <"$f" | cut -d' ' -f1)
  b=$(sha256sum <"$other" 2>/dev/null | cut -d' ' -f1 || true)
  if [ "$a" = "$b" ]; then
    echo "identical  $a  $name"
  else
    echo "DIFFERENT  $a  $name"
    echo "           ${b:-(missing)}  (second build)"
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  keep=1
  echo "check-reproducible: FAILED: the builds differ; both are kept in $work"
  exit 1
fi
echo "check-reproducible: OK: two builds of $commit are identical"
