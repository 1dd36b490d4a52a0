#!/usr/bin/env bash
# Runs the whole ctest suite of build/test N times in a row (default 20),
# with --load beside two busy processes of the same priority, and stops at
# the first failing run. Prints each run's result and, at the end, the
# largest figure each timed check printed against its limit.
#
#   tools/soak.sh [--load] [N]
set -euo pipefail
cd "$(dirname "$0")/.."
load=0
[ "${1:-}" = "--load" ] && { load=1; shift; }
runs=${1:-20}
build=build/test
logs=$build/soak
[ -d "$build" ] || tools/test.sh >/dev/null
cmake --build "$build" >/dev/null
rm -rf "$logs" && mkdir -p "$logs"

busy=()
stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
if [ "$load" -eq 1 ]; then
  for _ in 1 2; do sh -c 'while :; do :; done' & busy+=($!); done
fi

passed=0
for ((i = 1; i <= runs; i++)); do
  start=$(date +%s)
  if ctest --test-dir "$build" --timeout 300 -j2 -V >"$logs/run$i.log" 2>&1; then
    passed=$((passed + 1))
    echo "run $i: passed ($(($(date +%s) - start)) s)"
  else
    echo "run $i: FAILED ($(($(date +%s) - start)) s); $logs/run$i.log:"
    grep -E 'FAIL|Failed|\*\*\*' "$logs/run$i.log" | head -20
    break
  fi
done
echo "$passed of $runs runs passed$([ "$load" -eq 1 ] && echo ' beside two busy processes')"

# The largest figure of each timed check, over all runs, and its limit.
largest() {  # largest <what> <limit> <sed expression picking the number>
  local max
  max=$(cat "$logs"/run*.log | sed -nE "$3" | sort -n | tail -1)
  printf '  %-58s %8s ms  (limit %s)\n' "$1" "${max:--}" "$2"
}
echo "largest figures:"
largest "window thread's CPU time between two ticks" "500 ms" \
  's/.*most CPU time in a gap ([0-9]+) ms.*/\1/p'
largest "window thread's gap less its waits for a CPU" "1000 ms" \
  's/.*largest tick gap ([0-9]+) ms.*/\1/p'
largest "new search listed after 开始搜索" "15000 ms" \
  's/.*new search listed ([0-9]+) ms.*/\1/p'
largest "program ended after its window closed" "10000 ms" \
  's/.*ended ([0-9]+) ms after (the close|closing).*/\1/p'
largest "request ended after it was abandoned" "5000 ms" \
  's/.*abandoned request ended after ([0-9]+) ms.*/\1/p'
[ "$passed" -eq "$runs" ]
