#!/usr/bin/env bash
# Sets up, builds and runs every test: format and layout checks, unit tests,
# the same tests under AddressSanitizer + UndefinedBehaviorSanitizer (the
# desktop's GTK-free state library and its thread tests included), the
# engine's and the desktop's thread tests under ThreadSanitizer, and a
# bounded fuzz run of every fuzz target at once. Prints each stage's time at
# the end.
#
# Once the main build is done, four lanes run side by side, because the
# window tests spend most of their time waiting on X servers and timers:
#   unit tests
#   sanitizer build -> sanitizer tests
#   tsan build      -> tsan tests (the core and the thread tests only, once
#                      the unit tests are done)
#   fuzz build      -> fuzz smoke run -> README install (the programs built
#                      as run.sh builds them in a fresh directory, then the
#                      README's install line)
# The builds run at a lower priority so the tests keep their pace. Each
# stage writes its own log, printed whole once the stage ends, and its own
# exit status; every lane runs to its end even when another fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The test lanes' temporary folders live here; tests that drop privileges
# (run as root) must still reach their files, as under /tmp.
chmod 755 "$work"
stage_names=()
t0=$SECONDS

# stage NAME COMMAND...: runs one stage with its output in its own log and
# its start, end and status in $work/NAME.times; prints the log at the end.
stage() {
  local name=$1 start status=0
  shift
  start=$((SECONDS - t0))
  "$@" >"$work/$name.log" 2>&1 || status=$?
  echo "$start $((SECONDS - t0)) $status" >"$work/$name.times"
  {
    if ((status == 0)); then
      echo "== $name: passed in $((SECONDS - t0 - start)) s"
    else
      echo "== $name: FAILED (exit $status) after $((SECONDS - t0 - start)) s"
    fi
    cat "$work/$name.log"
  } | flock "$work" cat
  return "$status"
}
stage_names+=("format check" "layout check" "build" "unit tests" "sanitizer build"
  "sanitizer tests" "tsan build" "tsan tests" "fuzz build" "fuzz smoke run" "README install")

report_times() {
  echo "== stage times (start, wall, status; the last eight overlap)"
  local failed=0 name start end status
  for name in "${stage_names[@]}"; do
    if [[ -f $work/$name.times ]]; then
      read -r start end status <"$work/$name.times"
      ((status == 0)) || failed=1
      printf '  %-18s +%4d s %5d s  %s\n' "$name" "$start" "$((end - start))" \
        "$( ((status == 0)) && echo passed || echo "FAILED ($status)")"
    else
      printf '  %-18s %14s  not run\n' "$name" ""
    fi
  done
  printf '  %-18s %13d s\n' total "$((SECONDS - t0))"
  return "$failed"
}

format_check() { bash scripts/format.sh --check; }
# Commands in a stage are chained with && (errexit does not reach into them).
layout_check() { bash scripts/check_layout.sh && bash gtk/tests/check_layout.sh; }
main_build() {
  # Tests and the desktop program on, whatever an earlier configure chose.
  bash scripts/build.sh build -DZINTAVEL_WERROR=ON -DZINTAVEL_TESTS=ON -DZINTAVEL_GTK=ON &&
    # The window benchmarks are built on request only; compiled here so they
    # keep up with the code they time.
    cmake --build build --target gtk_batch_bench gtk_preview_bench gtk_rename_bench
}
# Each test lane has its own temporary folder: a test's fixed name under it
# must not meet the same test of the other lane.
unit_tests() {
  mkdir -p "$work/tmp-unit" &&
    (cd build && TMPDIR=$work/tmp-unit ctest --output-on-failure -j "$jobs" --timeout 600)
}
sanitizer_build() {
  nice -n 10 bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZINTAVEL_SANITIZE=ON \
    -DZINTAVEL_WERROR=ON -DZINTAVEL_GTK=OFF -DZINTAVEL_GTK_THREAD_TESTS=ON
}
sanitizer_tests() {
  mkdir -p "$work/tmp-asan" && (cd build-asan && TMPDIR=$work/tmp-asan ASAN_OPTIONS=detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs" --timeout 1200 -E 'Gtk|Slow')
}
# ThreadSanitizer: only what its tests need, the core and the two thread-test
# programs (the engine's batch loop, watcher and memory gate; the desktop's
# batch worker, live previews, main-loop wake and thread owner). Optimised,
# as TSan runs code 5-15 times slower.
tsan_build() {
  nice -n 10 cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZINTAVEL_TSAN=ON \
    -DZINTAVEL_WERROR=ON -DZINTAVEL_GTK=OFF -DZINTAVEL_GTK_THREAD_TESTS=ON >/dev/null &&
    CMAKE_BUILD_PARALLEL_LEVEL=$(((jobs + 1) / 2)) nice -n 10 \
      cmake --build build-tsan --target core_thread_tests gtk_thread_tests
}
# Any report fails the test (exit status 66). GLib hands work to the main
# loop under locks TSan cannot see: its own memory calls are left unchecked
# (scripts/tsan_suppressions.txt), and the one hand-off of ours states its
# order with an atomic (support/main_wake.cpp).
tsan_tests() {
  local options="suppressions=$PWD/scripts/tsan_suppressions.txt halt_on_error=1"
  mkdir -p "$work/tmp-tsan" && (cd build-tsan && TMPDIR=$work/tmp-tsan \
    TSAN_OPTIONS="$options second_deadlock_stack=1" \
    ctest --output-on-failure -j 2 --timeout 1200 -R '^(core|gtk)_thread_tests$')
}
fuzz_build() {
  # Half the jobs: it shares the machine with the sanitizer build and the
  # unit tests, and is done well before the sanitizer build either way.
  CMAKE_BUILD_PARALLEL_LEVEL=$(((jobs + 1) / 2)) nice -n 10 bash scripts/build.sh build-fuzz \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZINTAVEL_FUZZ=ON -DZINTAVEL_TESTS=OFF -DZINTAVEL_GTK=OFF
}
# What the README says to run, on a fresh directory: run.sh's build of the
# programs, then the install line (into a temporary prefix), which must find
# everything it installs.
readme_install() {
  nice -n 10 bash scripts/build_programs.sh "$work/readme-build" &&
    bash scripts/check_install.sh "$work/readme-build"
}
fuzz_smoke_run() {
  local seconds=${FUZZ_SECONDS:-60} f name corpus i failed=0
  local fuzzers pids=()
  mapfile -t fuzzers < <(find build-fuzz/core -maxdepth 1 -name 'fuzz_*' -type f -executable | sort)
  # Every target at once, each on its own copy of its corpus.
  for f in "${fuzzers[@]}"; do
    name=$(basename "$f")
    corpus=core/fuzz/corpus/${name#fuzz_}
    mkdir -p "$work/fuzz/$name" || return
    if [[ -d $corpus ]]; then cp -r "$corpus"/. "$work/fuzz/$name"/ || return; fi
    "$f" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
      "$work/fuzz/$name" >"$work/fuzz/$name.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!fuzzers[@]}"; do
    name=$(basename "${fuzzers[$i]}")
    if wait "${pids[$i]}"; then
      echo "-- $name for ${seconds}s"
      grep -E 'stat::number_of_executed_units|^Done' "$work/fuzz/$name.log" || true
    else
      echo "-- $name FAILED"
      tail -n 60 "$work/fuzz/$name.log"
      failed=1
    fi
  done
  ((${#fuzzers[@]})) || { echo "no fuzz targets built"; failed=1; }
  return "$failed"
}

# Stops at the first failure here: nothing after them is worth running.
stage "format check" format_check || { report_times || true; exit 1; }
stage "layout check" layout_check || { report_times || true; exit 1; }
stage "build" main_build || { report_times || true; exit 1; }

(
  status=0
  stage "unit tests" unit_tests || status=$?
  touch "$work/unit-tests.done"
  exit "$status"
) &
unit_lane=$!
(stage "sanitizer build" sanitizer_build && stage "sanitizer tests" sanitizer_tests) &
sanitizer_lane=$!
# The TSan tests wait for the unit tests, so that the window tests, whose
# timers and X servers suffer most from a loaded machine, share it with one
# test lane fewer.
(
  stage "tsan build" tsan_build || exit
  until [[ -e $work/unit-tests.done ]]; do sleep 2; done
  stage "tsan tests" tsan_tests
) &
tsan_lane=$!
(
  stage "fuzz build" fuzz_build && stage "fuzz smoke run" fuzz_smoke_run
  stage "README install" readme_install
) &
fuzz_lane=$!
wait "$unit_lane" "$sanitizer_lane" "$tsan_lane" "$fuzz_lane" || true

report_times
echo "all test stages passed"
