#!/usr/bin/env bash
# Peak memory of a batch of 60-megapixel photos encoded to AVIF, with one
# worker and with eight (the batch admits encodes against half of the
# machine's memory, so the peak must not grow with the worker count).
#
#   bash scripts/bench_avif_memory.sh [build-dir]
#
# Environment: COUNT (images for the eight-worker run, default 8), SPEED
# (AVIF speed, default 8). Prints the peak resident size and time of each run,
# and the batch's own report of any image that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$build/cli/zintavel
COUNT=${COUNT:-8}
SPEED=${SPEED:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A smooth 9504x6336 picture: random pixels blown up, saved as TIFF.
python3 - "$work/seed.png" <<'PY'
import os, struct, sys, zlib
w, h = 99, 66
raw = b"".join(b"\x00" + os.urandom(w * 3) for _ in range(h))
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                               + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
"$bin" process "$work/seed.png" -o "$work/big" --resize 9504x6336 --allow-upscale \
  --format tiff >/dev/null 2>&1
mkdir -p "$work/in1" "$work/in8"
cp "$work/big/seed.tiff" "$work/in1/photo0.tiff"
# Links, not copies: 50 photos would take 9 GB of disk.
for i in $(seq 0 $((COUNT - 1))); do ln "$work/big/seed.tiff" "$work/in8/photo$i.tiff"; done

run() {  # cpus folder
  XDG_CONFIG_HOME=$work/config /usr/bin/time -o "$work/time.txt" -f "%M %e" \
    taskset -c "$1" "$bin" process "$work/$2" -o "$work/out-$2" --format avif \
    --avif-speed "$SPEED" >/dev/null 2>"$work/err-$2.txt" || true
  local kb secs
  read -r kb secs <"$work/time.txt"
  printf '%-10s %-8s peak %6d MiB  %6.1f s  (%d outputs)\n' "$2" "cpus $1" $((kb / 1024)) \
    "$secs" "$(ls "$work/out-$2" | wc -l)"
  grep -i "error\|fail" "$work/err-$2.txt" || true
}
run 0 in1
run 0-7 in8
