#!/usr/bin/env bash
# Sets up, builds and runs every test: format check, unit tests, the same
# tests under AddressSanitizer + UndefinedBehaviorSanitizer, and a bounded
# fuzz run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
echo "== format check"
bash scripts/format.sh --check

echo "== layout check"
bash scripts/check_layout.sh

echo "== unit tests"
bash scripts/build.sh build -DZINTAVEL_WERROR=ON
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

echo "== sanitizer build"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZINTAVEL_SANITIZE=ON \
  -DZINTAVEL_WERROR=ON -DZINTAVEL_GTK=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 1200 -E 'Gtk|Slow')

echo "== fuzz smoke run"
bash scripts/build.sh build-fuzz -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZINTAVEL_FUZZ=ON -DZINTAVEL_TESTS=OFF -DZINTAVEL_GTK=OFF
seconds=${FUZZ_SECONDS:-60}
fuzzers=$(find build-fuzz/core -maxdepth 1 -name 'fuzz_*' -type f -executable | sort)
for f in $fuzzers; do
  name=$(basename "$f")
  corpus=core/fuzz/corpus/${name#fuzz_}
  work=$(mktemp -d)
  [[ -d $corpus ]] && cp -r "$corpus"/. "$work"/
  echo "-- $name for ${seconds}s"
  "$f" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
    "$work" 2>&1 | tail -n 3
  rm -rf "$work"
done
echo "all test stages passed"
