#!/usr/bin/env bash
# Builds the benchmarks in Release mode (build/bench) and runs them all,
# printing one table: every figure beside a reference measured in the same
# run, their ratio, the goal and whether it is met. The table also goes to
# build/bench/results.md; with --record it replaces the table in
# bench/RESULTS.md, together with the machine and the date.
#
# With --load every measurement runs beside two busy processes of the same
# priority, started for its length, and the table is the loaded one.
#
# With --link it runs instead the 20-page search over three emulated links
# (bench/link_bench.cpp: nginx behind luting-link-emulator), the program on
# Linux and its Windows build under Wine against curl on one kept
# connection; its table is the link table. It takes about six minutes, most
# of it the links' own round trips and rates, so the machine's load matters
# little.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
record=0 loaded=0 link=0
for arg in "$@"; do
  case "$arg" in
    --record) record=1 ;;
    --load) loaded=1 ;;
    --link) link=1 ;;
    *) echo "usage: tools/bench.sh [--record] [--load | --link]" >&2; exit 2 ;;
  esac
done
build=build/bench
load=$(cut -d' ' -f1 /proc/loadavg)  # other programs' share of the machine, for the record
rows=$build/rows.tsv
mkdir -p "$build"
: >"$rows"
: >"$build/bench.log"
if [ "$link" = 1 ]; then
  tools/install-deps.sh network windows
  nice -n 10 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLUTING_BUILD_BENCH=ON -DLUTING_BUILD_TESTS=OFF >/dev/null
  nice -n 10 cmake --build "$build" -j2 --target bench_link >/dev/null
  tools/windows/build.sh >/dev/null  # luting-link-search.exe
  . tools/windows/wine-prefix.sh  # a fresh prefix for it, on a display of its own
  rm -rf "$WINEPREFIX"
  start_display 1280x1024x24
  trap 'wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
  wineboot --init > "$log" 2>&1 || { cat "$log"; exit 1; }
  wineserver -k 2> /dev/null || true  # prepare_prefix starts a server of its own
  wineserver -w
  prepare_prefix "$WINEPREFIX"
  echo "20-page searches over three links ..." >&2
  nice -n 10 "$build/bench/bench_link" "$root/build/windows/tests/windows/luting-link-search.exe" \
    2>>"$build/bench.log" | grep '^ROW' >>"$rows"
else
tools/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLUTING_BUILD_BENCH=ON -DLUTING_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_page bench_page_count bench_search bench_startup \
  bench_hostile bench_proxy luting-demo-site >/dev/null
bin=$build/bench
export QT_QPA_PLATFORM=offscreen
export LUTING_BENCH_LOADED=$loaded  # the programs' goals differ under load

# Runs a measurement, beside two busy processes when loaded.
busy=()
stop_busy() {
  [ ${#busy[@]} -eq 0 ] && return 0
  kill "${busy[@]}" 2>/dev/null || true
  wait "${busy[@]}" 2>/dev/null || true
  busy=()
}
trap stop_busy EXIT
measure() {
  if [ "$loaded" = 1 ]; then
    for _ in 1 2; do
      bash -c 'while :; do :; done' >/dev/null 2>&1 &
      busy+=($!)
    done
  fi
  local status=0
  "$@" || status=$?
  stop_busy
  return $status
}

echo "page work (Google Benchmark) ..." >&2
measure "$bin/bench_page" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
  --benchmark_format=json 2>/dev/null >"$build/page.json"
# Median CPU time of each benchmark, and its body size.
awk -F': ' '
  /"name":/ { gsub(/[",]/, "", $2); name = $2 }
  /"cpu_time":/ && name ~ /_median$/ { gsub(/,/, "", $2); t[name] = $2 + 0 }
  /"body_bytes":/ && name ~ /_median$/ { gsub(/,/, "", $2); b[name] = $2 + 0 }
  END {
    n = split("20 200", results, " ")
    for (i = 1; i <= n; ++i) {
      r = results[i]; w = t["pageWork/" r "_median"]; c = t["bareConversion/" r "_median"]
      v = t["converter/" r "_median"]; kb = b["pageWork/" r "_median"] / 1024
      printf "ROW\tpage work, %.0f KB page of %s results (us)\t%.1f\t%.1f bare iconv\t%.2f\t<= 0.75 x ref\t%s\n",
        kb, r, w, c, w / c, (w <= 0.75 * c) ? "yes" : "NO"
      printf "ROW\t  its UTF-8 to GBK conversion alone (us)\t%.1f\t%.1f bare iconv\t%.2f\t(info)\tyes\n",
        v, c, v / c
    }
  }' "$build/page.json" >>"$rows"

echo "page work (callgrind instruction counts) ..." >&2
count() {  # RESULTS MODE -> "instructions bytes"
  local out=$build/callgrind.$1.$2 bytes
  bytes=$(measure valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
    "$bin/bench_page_count" "$1" "$2" 2>/dev/null)
  echo "$(awk '/^totals:/ { print $2 }' "$out") $bytes"
}
for r in 20 200; do
  read -r work bytes < <(count "$r" work)
  read -r conv _ < <(count "$r" iconv)
  awk -v r="$r" -v w="$work" -v c="$conv" -v b="$bytes" 'BEGIN {
    printf "ROW\tpage work instructions, %.0f KB page of %s results\t%d (%.1f/byte)\t%d (%.1f/byte) bare iconv\t%.2f\t<= 0.75 x ref\t%s\n",
      b / 1024, r, w, w / b, c, c / b, w / c, (w <= 0.75 * c) ? "yes" : "NO" }' >>"$rows"
done

echo "whole search on loopback ..." >&2
measure "$bin/bench_search" ops 2>>"$build/bench.log" | grep '^ROW' >>"$rows"
measure "$bin/bench_search" whole 2>>"$build/bench.log" | grep '^ROW' >>"$rows"
echo "long list ..." >&2
measure "$bin/bench_search" long "$build/tools/demo-site/luting-demo-site" 2>>"$build/bench.log" | grep '^ROW' >>"$rows"
echo "a misbehaving site: window gaps, stop, new search, close ..." >&2
measure "$bin/bench_hostile" 2>>"$build/bench.log" | grep '^ROW' >>"$rows"
echo "proxy lookups ..." >&2
measure "$bin/bench_proxy" 2>>"$build/bench.log" | grep '^ROW' >>"$rows"
echo "start-up ..." >&2
measure "$bin/bench_startup" "$bin/bench_startup_window" "$bin/bench_startup_empty" 2>>"$build/bench.log" | grep '^ROW' >>"$rows"
fi

table=$build/results.md
{
  echo "| measure | value | reference | ratio | goal | met |"
  echo "|---|---:|---:|---:|---|---|"
  awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $7 }' "$rows"
  echo
  echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores," \
    "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory;" \
    "$(date -u '+%Y-%m-%d %H:%M UTC'); load average $load at the start$([ "$loaded" = 1 ] && echo ", two busy processes beside each measurement")$([ "$link" = 1 ] && echo "; medians of 3, each search a process of its own")."
} >"$table"
cat "$table"

if [ "$record" = 1 ]; then
  marker=table
  [ "$loaded" = 1 ] && marker="loaded table"
  [ "$link" = 1 ] && marker="link table"
  awk -v table="$table" -v opening="<!-- $marker -->" -v closing="<!-- /$marker -->" '
    $0 == opening { print; while ((getline line < table) > 0) print line; skip = 1; next }
    $0 == closing { skip = 0 }
    !skip' bench/RESULTS.md >"$build/RESULTS.md.new"
  mv "$build/RESULTS.md.new" bench/RESULTS.md
fi
