#!/usr/bin/env bash
# Time from SIGINT (or SIGTERM) to the end of the program, for a batch of
# the largest wallpaper photographs (16 to 24 megapixels, not upscaled)
# encoded to AVIF on eight workers, signalled while every worker encodes.
#
#   bash scripts/bench_stop.sh [build-dir]
#
# Environment: COUNT (images, default 24), DELAY (seconds from the start to
# the signal, default 6), SIG (INT or TERM, default INT).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$(realpath "$build/cli/zintavel")
COUNT=${COUNT:-24}
DELAY=${DELAY:-6}
SIG=${SIG:-INT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

photos=(Painting-Colors_by__herobrine7gamer Kleiber_by_Lukas_Baubkus
  seeding_by_Clements_Engelhardt Infinite-Sea_by_Aury88)
mkdir -p "$work/in"
for i in $(seq 0 $((COUNT - 1))); do
  cp "/usr/share/backgrounds/${photos[i % 4]}.jpg" "$work/in/photo$i.jpg"
done

XDG_CONFIG_HOME=$work/config taskset -c 0-7 "$bin" process "$work/in" -o "$work/out" \
  --format avif >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
sleep "$DELAY"
sent=$(date +%s.%N)
kill -"$SIG" "$pid"
status=0
wait "$pid" || status=$?
ended=$(date +%s.%N)
printf 'signal to exit: %.2f s (status %d)\n' "$(echo "$ended - $sent" | bc)" "$status"
grep -E 'Succeeded|Stopped' "$work/out.txt" || true
printf 'outputs: %d, hidden files: %d, history entries: %s\n' \
  "$(find "$work/out" -maxdepth 1 -type f ! -name '.*' 2>/dev/null | wc -l)" \
  "$(find "$work/out" -maxdepth 1 -name '.*' -type f 2>/dev/null | wc -l)" \
  "$(grep -c '"timestamp"' "$work/config/zintavel/history.json" 2>/dev/null || echo 0)"
