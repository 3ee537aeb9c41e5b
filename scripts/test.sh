#!/usr/bin/env bash
# Sets up, builds and runs every test: format and layout checks, unit tests,
# the same tests under AddressSanitizer + UndefinedBehaviorSanitizer (the
# desktop's GTK-free state library included), and a bounded fuzz run of every
# fuzz target at once. Prints each stage's time at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
stage_names=()
stage_seconds=()
stage_start=$SECONDS
stage() {
  if ((${#stage_names[@]})); then stage_seconds+=($((SECONDS - stage_start))); fi
  stage_names+=("$1")
  stage_start=$SECONDS
  echo "== $1"
}
report_times() {
  stage_seconds+=($((SECONDS - stage_start)))
  echo "== stage times"
  for i in "${!stage_names[@]}"; do
    printf '  %-22s %4d s\n' "${stage_names[$i]}" "${stage_seconds[$i]}"
  done
  printf '  %-22s %4d s\n' total "$SECONDS"
}

stage "format check"
bash scripts/format.sh --check

stage "layout check"
bash scripts/check_layout.sh
bash gtk/tests/check_layout.sh

stage "build"
# Tests and the desktop program on, whatever an earlier configure chose.
bash scripts/build.sh build -DZINTAVEL_WERROR=ON -DZINTAVEL_TESTS=ON -DZINTAVEL_GTK=ON
stage "unit tests"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

stage "sanitizer build"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZINTAVEL_SANITIZE=ON \
  -DZINTAVEL_WERROR=ON -DZINTAVEL_GTK=OFF
stage "sanitizer tests"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 1200 -E 'Gtk|Slow')

stage "fuzz build"
bash scripts/build.sh build-fuzz -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZINTAVEL_FUZZ=ON -DZINTAVEL_TESTS=OFF -DZINTAVEL_GTK=OFF
stage "fuzz smoke run"
seconds=${FUZZ_SECONDS:-60}
mapfile -t fuzzers < <(find build-fuzz/core -maxdepth 1 -name 'fuzz_*' -type f -executable | sort)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every target at once, each on its own copy of its corpus.
pids=()
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  corpus=core/fuzz/corpus/${name#fuzz_}
  mkdir -p "$work/$name"
  [[ -d $corpus ]] && cp -r "$corpus"/. "$work/$name"/
  "$f" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
    "$work/$name" >"$work/$name.log" 2>&1 &
  pids+=($!)
done
fuzz_failed=0
for i in "${!fuzzers[@]}"; do
  name=$(basename "${fuzzers[$i]}")
  if wait "${pids[$i]}"; then
    echo "-- $name for ${seconds}s"
    tail -n 3 "$work/$name.log"
  else
    echo "-- $name FAILED"
    tail -n 60 "$work/$name.log"
    fuzz_failed=1
  fi
done
report_times
((fuzz_failed == 0))
echo "all test stages passed"
