#!/usr/bin/env bash
# Batch benchmark: our batch against vipsthumbnail, ImageMagick mogrify and
# GraphicsMagick mogrify on a generated corpus of large JPEGs, every tool on
# all cores, runs interleaved and repeated.
#
#   bash scripts/bench_batch.sh [--no-setup] [--no-build]
#
# Environment: REPS (default 3), COUNT (JPEGs, default 48), WORKLOADS
# (default "W1 W2 W5"), TOOLS (default "zintavel vips im gm"), SCALING
# (default 1: also 1 worker against all workers on W1).
# Writes build-bench/results.tsv and prints medians per workload and tool.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bench=$root/build-bench
REPS=${REPS:-3}
COUNT=${COUNT:-48}
WORKLOADS=${WORKLOADS:-"W1 W2 W5"}
TOOLS=${TOOLS:-"zintavel vips im gm"}
SCALING=${SCALING:-1}
cores=$(nproc)

setup=1 build=1
for arg in "$@"; do
  case $arg in
    --no-setup) setup=0 ;;
    --no-build) build=0 ;;
    *) echo "unknown option $arg" >&2; exit 2 ;;
  esac
done

if ((setup)); then bash scripts/setup.sh --bench; fi
for tool in vipsthumbnail mogrify gm jpegtran /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup.sh --bench)" >&2; exit 1; }
done
if ((build)); then
  # -O3 makes g++ 12 warn falsely in the PNG optimiser, so no -Werror here.
  CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-3} bash scripts/build.sh "$bench" \
    -DCMAKE_BUILD_TYPE=Release -DZINTAVEL_GTK=OFF -DZINTAVEL_TESTS=OFF -DZINTAVEL_BENCH=ON
fi
zintavel=$bench/cli/zintavel

# Corpus: baseline JPEGs of 6 to 24 megapixels, as cameras write them (the
# sample maker writes progressive files; jpegtran rewrites them losslessly).
corpus=$bench/corpus
if [[ ! -f $corpus/.done-$COUNT ]]; then
  rm -rf "$corpus" "$bench/gen"
  mkdir -p "$corpus"
  per=$(((COUNT * 5 / 4 + 2) / 3))  # every fifth sample is a PNG
  for mp in 8 12 18; do "$bench/tools/make_samples" "$bench/gen/$mp" "$per" "$mp" & done
  wait
  n=0
  for f in "$bench"/gen/*/*.jpg; do
    ((n < COUNT)) || break
    mp=$(basename "$(dirname "$f")")
    jpegtran -optimize -copy all -outfile "$corpus/mp${mp}_$(basename "$f")" "$f"
    n=$((n + 1))
  done
  rm -rf "$bench/gen"
  touch "$corpus/.done-$COUNT"
fi
files=("$corpus"/*.jpg)
printf '%s\n' "${files[@]}" >"$bench/files.txt"
names=("${files[@]##*/}")
echo "corpus: ${#files[@]} JPEGs, $(du -sm "$corpus" | cut -f1) MB, largest $(
  for f in "${files[@]}"; do vipsheader "$f"; done | awk '{ split($2, d, "x"); p = d[1] * d[2]; if (p > m) { m = p; s = $2 } } END { print s }')"

out=$bench/out
results=$bench/results.tsv
printf 'rep\tworkload\ttool\twall_s\tcpu_s\tmax_rss_mb\toutput_bytes\tload1\n' >"$results"

# One run: wall and CPU time and peak resident size from /usr/bin/time -v.
# For tools run as several processes the peak is the largest single process.
run() {
  local rep=$1 workload=$2 tool=$3
  shift 3
  rm -rf "$out"
  mkdir -p "$out"
  local load
  load=$(cut -d' ' -f1 /proc/loadavg)
  if ! /usr/bin/time -v -o "$bench/time.txt" "$@" >"$bench/run.log" 2>&1; then
    echo "FAILED: $workload $tool (see $bench/run.log)" >&2
    return
  fi
  local wall cpu rss size
  wall=$(awk -F': ' '/Elapsed/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$bench/time.txt")
  cpu=$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { print u + s }' "$bench/time.txt")
  rss=$(awk -F': ' '/Maximum resident/ { printf "%.0f", $2 / 1024 }' "$bench/time.txt")
  size=$(find "$out" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  local made
  made=$(find "$out" -type f | wc -l)
  if ((made != ${#files[@]})); then echo "WARNING: $workload $tool wrote $made files" >&2; fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$rep" "$workload" "$tool" "$wall" "$cpu" "$rss" "$size" "$load" |
    tee -a "$results"
}

ours_args() {
  case $1 in
    W1) echo "--resize 1200 --algorithm lanczos3 --format webp --webp-quality 85" ;;
    W2) echo "--resize 1200 --algorithm lanczos3 --format jpeg --jpeg-quality 85 --progressive-jpeg" ;;
    W5) echo "--resize 1200 --algorithm lanczos3 --format avif --avif-quality 63 --avif-speed 6" ;;
  esac
}
# vipsthumbnail: one file per process, one process per core (its default
# kernel is Lanczos3). AVIF effort 3 is aom's speed 6.
vips_out() {
  case $1 in
    W1) echo "%s.webp[Q=85]" ;;
    W2) echo "%s.jpg[Q=85,interlace]" ;;
    W5) echo "%s.avif[Q=63,effort=3,compression=av1]" ;;
  esac
}
magick_args() {
  case $1 in
    W1) echo "-filter Lanczos -resize 1200x -quality 85 -format webp" ;;
    W2) echo "-filter Lanczos -resize 1200x -quality 85 -interlace Plane -format jpg" ;;
    W5) echo "-filter Lanczos -resize 1200x -quality 63 -define heic:speed=6 -format avif" ;;
  esac
}

run_tool() {
  local rep=$1 workload=$2 tool=$3
  case $tool in
    zintavel)
      # shellcheck disable=SC2046
      run "$rep" "$workload" zintavel "$zintavel" process "$corpus" -o "$out" $(ours_args "$workload")
      ;;
    vips)
      run "$rep" "$workload" vips env VIPS_CONCURRENCY=1 xargs -P "$cores" -n 1 -a "$bench/files.txt" \
        vipsthumbnail --size 1200x -o "$out/$(vips_out "$workload")"
      ;;
    im)
      # shellcheck disable=SC2046
      run "$rep" "$workload" im env OMP_NUM_THREADS="$cores" mogrify -path "$out" $(magick_args "$workload") "${files[@]}"
      ;;
    gm)
      [[ $workload == W5 ]] && return  # GraphicsMagick writes no AVIF
      # shellcheck disable=SC2046
      # It writes each output under the input's relative path: run it in the corpus.
      run "$rep" "$workload" gm env -C "$corpus" OMP_NUM_THREADS="$cores" gm mogrify -output-directory "$out" $(magick_args "$workload") "${names[@]}"
      ;;
  esac
}

echo "machine: $cores cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'rep\tworkload\ttool\twall_s\tcpu_s\tmax_rss_mb\toutput_bytes\tload1\n'
read -r -a tools <<<"$TOOLS"
for ((rep = 1; rep <= REPS; rep++)); do
  for workload in $WORKLOADS; do
    # Rotate the order each repetition so no tool always runs first.
    for ((i = 0; i < ${#tools[@]}; i++)); do
      run_tool "$rep" "$workload" "${tools[(i + rep) % ${#tools[@]}]}"
    done
  done
  if ((SCALING)); then
    # The pool sizes itself from the CPU affinity: one core, one worker.
    # shellcheck disable=SC2046
    run "$rep" W1 "zintavel-1cpu" taskset -c 0 "$zintavel" process "$corpus" -o "$out" $(ours_args W1)
    # shellcheck disable=SC2046
    run "$rep" W1 "zintavel-${cores}cpu" taskset -c "0-$((cores - 1))" "$zintavel" process "$corpus" -o "$out" $(ours_args W1)
  fi
done
rm -rf "$out"

echo
echo "medians over $REPS repetitions (load1 = load average when each run started):"
sort -t$'\t' -k2,2 -k3,3 <(tail -n +2 "$results") | awk -F'\t' '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { key = $2 "\t" $3; if (!(key in wall)) order[++k] = key
    wall[key] = wall[key] " " $4; cpu[key] = cpu[key] " " $5; rss[key] = rss[key] " " $6
    size[key] = $7; load[key] = load[key] " " $8 }
  END {
    printf "%-8s %-16s %8s %8s %8s %12s %8s\n", "workload", "tool", "wall_s", "cpu_s", "rss_MB", "output_B", "load1"
    for (i = 1; i <= k; i++) { key = order[i]; split(key, p, "\t")
      printf "%-8s %-16s %8.2f %8.2f %8d %12d %8.1f\n", p[1], p[2], median(wall[key]), median(cpu[key]),
        median(rss[key]), size[key], median(load[key]) }
  }'
