#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer + UBSan (build/asan)
# and runs the whole suite there, then under ThreadSanitizer (build/tsan) and
# runs the tests that start threads. Any sanitizer report fails its test and
# is printed at the end (reports of child processes, e.g. close_test's
# search_driver, would be lost on their stderr, so all go to files); a
# warning about the sanitizers' own tooling (a missing symbolizer, say) is no
# report. Each build first shows, on planted faults (tests/sanitizers), that
# the scan still flags a real report of each kind. Ends with ctest's summary
# line of each run; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

supp=$PWD/tests
asan_options=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1
ubsan_options=halt_on_error=1:print_stacktrace=1
lsan_options=suppressions=$supp/lsan.supp:print_suppressions=0
# ignore_noninstrumented_modules: see tests/tsan.supp.
tsan_options=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp:print_suppressions=0

# Tests that start threads: the worker and its window calls (search_test,
# link_copy_test, hostile_test, misuse_test, window_*), the HTTPS client and
# the test site (http.*). close_test and hostile_close_test are left out:
# TSan (clang 14) aborts in the clone() behind QProcess; their children run
# the same code as search_test and hostile_test.
threaded='^(search_test|link_copy_test|hostile_test|misuse_test|window_test|window_thread_test|http\.)'

status=0
summaries=()

# The files of a folder that hold a sanitizer's report: an error (ASan,
# LSan), a runtime error (UBSan), a data race or other TSan warning.
report_pattern='ERROR: [A-Za-z]+Sanitizer|WARNING: ThreadSanitizer:|runtime error:|SUMMARY: [A-Za-z]+Sanitizer'
reports_in() { grep -lE "$report_pattern" "$1"/* 2>/dev/null || true; }

# sanitizer_options <reports folder>: runs the rest of the line with the options.
sanitizer_options() {
  local reports=$1
  shift
  ASAN_OPTIONS=$asan_options:log_path=$reports/asan \
  UBSAN_OPTIONS=$ubsan_options:log_path=$reports/ubsan \
  LSAN_OPTIONS=$lsan_options \
  TSAN_OPTIONS=$tsan_options:log_path=$reports/tsan \
    "$@"
}

# check_scan <build> <fault...>: each planted fault leaves a report the scan
# flags; a clean run, and a file of tooling warnings alone, leave none.
check_scan() {
  local build=$1 scratch fault flagged ok=1
  shift
  scratch=$(mktemp -d)
  for fault in none "$@"; do
    rm -f "$scratch"/*
    sanitizer_options "$scratch" "$build/tests/sanitizers/planted_fault" "$fault" || true
    flagged=$(reports_in "$scratch")
    if [ "$fault" = none ] && [ -n "$flagged" ]; then
      echo "== $build: a clean run was flagged: $(cat $flagged)"; ok=0
    elif [ "$fault" != none ] && [ -z "$flagged" ]; then
      echo "== $build: the planted $fault was not flagged"; ok=0
    fi
  done
  rm -f "$scratch"/*
  printf '%s\n' "==1==WARNING: invalid path to external symbolizer!" \
    "==1==WARNING: Failed to use and restart external symbolizer!" >"$scratch/asan.1"
  if [ -n "$(reports_in "$scratch")" ]; then echo "== $build: a symbolizer warning was flagged"; ok=0; fi
  rm -rf "$scratch"
  [ "$ok" -eq 1 ] && echo "== $build: the report scan flags planted faults: $*"
  [ "$ok" -eq 1 ]
}

# run <name> <LUTING_SANITIZE value> <planted faults> [ctest arguments...]
run() {
  local name=$1 sanitize=$2 faults=$3 build=build/$1
  shift 3
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DLUTING_SANITIZE="$sanitize" -DLUTING_FUZZ=OFF
  cmake --build "$build"
  local reports=$PWD/$build/reports log=$build/ctest.log result=0 flagged
  # shellcheck disable=SC2086
  check_scan "$build" $faults || result=1
  rm -rf "$reports" && mkdir -p "$reports"
  sanitizer_options "$reports" \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 "$@" 2>&1 |
    tee "$log" || result=$?
  flagged=$(reports_in "$reports")
  if [ -n "$flagged" ]; then
    echo "== $name: sanitizer reports"
    # shellcheck disable=SC2086
    cat $flagged
    result=1
  fi
  [ "$result" -eq 0 ] || status=1
  summaries+=("$name: $(grep -E 'tests passed' "$log" | tail -1 || echo "ctest failed (exit $result)")")
}

run asan address "heap-overflow leak undefined"
run tsan thread race -R "$threaded"

printf '%s\n' "${summaries[@]}"
exit "$status"
