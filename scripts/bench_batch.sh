#!/usr/bin/env bash
# Batch benchmark: our batch against vipsthumbnail, ImageMagick mogrify and
# GraphicsMagick mogrify on a generated corpus of large JPEGs, every tool on
# all cores, runs interleaved and repeated.
#
#   bash scripts/bench_batch.sh [--no-setup] [--no-build]
#
# Environment: REPS (default 3), COUNT (JPEGs, default 48), WORKLOADS
# (default "W1 W2 W5"), TOOLS (default "zintavel vips im gm"), CORPUS (a
# folder of JPEGs to use instead of the generated ones; "photos" takes the
# photographs of Debian's mate-backgrounds and lomiri-wallpapers packages,
# metadata stripped; "mixed" takes the 2 to 24 megapixel JPEGs of those and
# of plasma-workspace-wallpapers and ukui-wallpapers, large and small
# alternating in name order), SCALING
# (default 1: also 1 worker against all workers on W1), QUALITY (default 0:
# after the timing runs, also compare output sizes at equal SSIM; see below).
# BASELINE (a zintavel binary, e.g. a copy of an earlier build): adds the
# tool "base", that binary on the same arguments, so a change and what it
# replaces are timed interleaved on the same load.
# Writes build-bench/results.tsv and prints medians per workload and tool,
# with CPU time over wall time (cores kept busy) and wall time against
# vipsthumbnail's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bench=$root/build-bench
REPS=${REPS:-3}
COUNT=${COUNT:-48}
WORKLOADS=${WORKLOADS:-"W1 W2 W5"}
TOOLS=${TOOLS:-"zintavel vips im gm"}
SCALING=${SCALING:-1}
QUALITY=${QUALITY:-0}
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
  CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-3} bash scripts/build.sh "$bench" \
    -DCMAKE_BUILD_TYPE=Release -DZINTAVEL_GTK=OFF -DZINTAVEL_TESTS=OFF -DZINTAVEL_BENCH=ON \
    -DZINTAVEL_WERROR=ON
fi
zintavel=$bench/cli/zintavel

# Corpus: baseline JPEGs of 6 to 24 megapixels, as cameras write them (the
# sample maker writes progressive files; jpegtran rewrites them losslessly).
corpus=${CORPUS:-$bench/corpus}
if [[ $corpus == photos ]]; then
  # Generated content carries grain no encoder keeps, so equal-quality sizes
  # are measured on real photographs. Without metadata: tools differ in what
  # they copy, and that would count as encoder efficiency.
  corpus=$bench/photos
  # The Lomiri wallpapers are 1.5 to 24 megapixel camera photographs, but
  # for four drawings, left out.
  lomiri_photos=()
  for f in /usr/share/backgrounds/*.jpg; do
    [[ $(dpkg -S "$f" 2>/dev/null) == lomiri-wallpapers* ]] || continue
    case ${f##*/} in Fossa_* | Infinite-Sea_* | Painting-Colors_* | umang_*) continue ;; esac
    lomiri_photos+=("$f")
  done
  rm -rf "$corpus"
  mkdir -p "$corpus"
  for f in /usr/share/backgrounds/mate/nature/*.jpg "${lomiri_photos[@]}"; do
    jpegtran -copy none -outfile "$corpus/$(basename "$f")" "$f"
  done
fi
if [[ $corpus == mixed ]]; then
  # Photographs and artworks of 2 to 24 megapixels from Debian's wallpaper
  # packages, named so that large and small alternate: a batch whose big
  # images come late in the user's order shows whether the last rounds keep
  # every core busy. None is upscaled. A Plasma wallpaper ships one picture
  # at several sizes (most of them links): only its largest counts.
  corpus=$bench/mixed
  rm -rf "$corpus"
  mkdir -p "$corpus"
  declare -A seen=()
  mapfile -t by_size < <(
    for f in /usr/share/backgrounds/*.jpg /usr/share/backgrounds/mate/*/*.jpg \
      /usr/share/wallpapers/*/contents/images*/*.jpg; do
      real=$(readlink -f "$f")
      [[ -z ${seen[$real]:-} ]] || continue
      seen[$real]=1
      pkg=$(dpkg -S "$real" 2>/dev/null || true)
      case $pkg in
        mate-backgrounds* | lomiri-wallpapers* | plasma-workspace-wallpapers* | ukui-wallpapers*) ;;
        *) continue ;;
      esac
      # A Plasma picture is named after its wallpaper (and its dark variant);
      # the key keeps one picture per name.
      name=${real##*/} key=$real
      if [[ $real == /usr/share/wallpapers/* ]]; then
        rest=${real#/usr/share/wallpapers/}
        variant=${rest#*/contents/}
        variant=${variant%%/*}
        name=${rest%%/*}${variant#images}.jpg key=$name
      fi
      vipsheader "$real" | awk -v f="$real" -v n="$name" -v k="$key" '{ split($2, d, "x")
        p = d[1] * d[2]; if (p >= 2e6 && p <= 24.1e6) print p, k, n, f }'
    done | sort -rn -k1,1 | sort -s -u -k2,2 | sort -n -k1,1 | cut -d' ' -f3-)
  # Small ones ascending at even places, large ones ascending at odd ones:
  # the largest comes last, the worst place for a pool that follows the
  # user's order.
  half=$(((${#by_size[@]} + 1) / 2))
  for ((i = 0; i < ${#by_size[@]}; i++)); do
    if ((i % 2 == 0)); then entry=${by_size[i / 2]}; else entry=${by_size[half + i / 2]}; fi
    jpegtran -copy none -outfile "$corpus/$(printf '%02d' "$i")_${entry%% *}" "${entry#* }"
  done
fi
if [[ $corpus == "$bench/corpus" && ! -f $corpus/.done-$COUNT ]]; then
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

# Arguments per workload; REF is the same resize written as lossless PNG
# (the quality comparison's reference). Ours takes an optional quality.
ours_args() {
  local resize="--resize 1200 --algorithm lanczos3"
  case $1 in
    REF) echo "$resize --format png --png-level 1" ;;
    W1) echo "$resize --format webp --webp-quality ${2:-85}" ;;
    W2) echo "$resize --format jpeg --jpeg-quality ${2:-85} --progressive-jpeg" ;;
    W5) echo "$resize --format avif --avif-quality ${2:-63} --avif-speed 6" ;;
  esac
}
# vipsthumbnail: one file per process, one process per core (its default
# kernel is Lanczos3). AVIF effort 3 is aom's speed 6. Without strip it would
# add an EXIF block of its own to outputs of metadata-free sources.
vips_out() {
  case $1 in
    REF) echo "%s.png[strip]" ;;
    W1) echo "%s.webp[Q=${2:-85},strip]" ;;
    W2) echo "%s.jpg[Q=${2:-85},interlace,strip]" ;;
    W5) echo "%s.avif[Q=${2:-63},effort=3,compression=av1,strip]" ;;
  esac
}
magick_args() {
  case $1 in
    REF) echo "-filter Lanczos -resize 1200x -format png" ;;
    W1) echo "-filter Lanczos -resize 1200x -quality 85 -format webp" ;;
    W2) echo "-filter Lanczos -resize 1200x -quality 85 -interlace Plane -format jpg" ;;
    W5) echo "-filter Lanczos -resize 1200x -quality 63 -define heic:speed=6 -format avif" ;;
  esac
}

# Sets cmd to the command line of one tool on one workload, writing to $out;
# an empty cmd when the tool cannot do the workload.
tool_cmd() {
  local workload=$1 tool=$2 quality=${3:-}
  cmd=()
  case $tool in
    zintavel | base)
      local binary=$zintavel
      if [[ $tool == base ]]; then binary=${BASELINE:?BASELINE names the binary of tool base}; fi
      # shellcheck disable=SC2207
      cmd=("$binary" process "$corpus" -o "$out" $(ours_args "$workload" "$quality"))
      ;;
    vips)
      cmd=(env VIPS_CONCURRENCY=1 xargs -P "$cores" -n 1 -a "$bench/files.txt"
        vipsthumbnail --size 1200x -o "$out/$(vips_out "$workload" "$quality")")
      ;;
    im)
      # shellcheck disable=SC2207
      cmd=(env OMP_NUM_THREADS="$cores" mogrify -path "$out" $(magick_args "$workload") "${files[@]}")
      ;;
    gm)
      [[ $workload == W5 ]] && return  # GraphicsMagick writes no AVIF
      # It writes each output under the input's relative path: run it in the corpus.
      # shellcheck disable=SC2207
      cmd=(env -C "$corpus" OMP_NUM_THREADS="$cores" gm mogrify -output-directory "$out"
        $(magick_args "$workload") "${names[@]}")
      ;;
  esac
}

run_tool() {
  local rep=$1 workload=$2 tool=$3
  tool_cmd "$workload" "$tool"
  ((${#cmd[@]})) || return 0
  run "$rep" "$workload" "$tool" "${cmd[@]}"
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
    printf "%-8s %-16s %8s %8s %8s %7s %12s %8s %8s\n", "workload", "tool", "wall_s", "cpu_s", "cpu/wall",
      "/vips", "output_B", "rss_MB", "load1"
    for (i = 1; i <= k; i++) { key = order[i]; split(key, p, "\t")
      w = median(wall[key]); c = median(cpu[key]); vk = p[1] "\tvips"
      v = (vk in wall) ? median(wall[vk]) : 0
      busy = (w > 0) ? c / w : 0; ratio = (v > 0) ? sprintf("%.3f", w / v) : "-"
      printf "%-8s %-16s %8.2f %8.2f %8.2f %7s %12d %8d %8.1f\n", p[1], p[2], w, c, busy, ratio,
        size[key], median(rss[key]), median(load[key]) }
  }'

((QUALITY)) || exit 0
# Output size at equal visual quality. Quality numbers mean different things
# to different encoders, so each tool's lossy output is scored (mean SSIM of
# each of R, G and B, tools/compare_quality) against the same resize of its
# own written as PNG: only the encoder's loss counts, not resampling
# differences. Our encoder is swept over qualities; for each channel our
# bytes are interpolated at the peer's SSIM of that channel, and the largest
# of the three is what we need to match the peer on every channel.
compare=$bench/tools/compare_quality
qdir=$bench/quality
rm -rf "$qdir"
mkdir -p "$qdir/a" "$qdir/b"

# Checks: flat gray 100 against 110 gives SSIM (2*100*110 + C1) / (100^2 + 110^2 + C1), C1 = 6.5025 (no
# variance), and PSNR 20 log10(255 / 10).
expect() {
  local got
  got=$("$compare" "$1" "$2")
  awk -v got="$got" -v ssim="$3" -v psnr="$4" 'BEGIN {
    split(got, f, /[ =]/)
    if ((f[4] - ssim) ^ 2 > 1e-12 || (f[6] - psnr) ^ 2 > 1e-6) {
      print "compare_quality self-check failed: " got " (expected ssim " ssim ", psnr " psnr ")" > "/dev/stderr"
      exit 1
    } }'
}
gm convert -size 16x16 'xc:#646464' "$qdir/a/flat.png"
gm convert -size 16x16 'xc:#6e6e6e' "$qdir/b/flat.png"
expect "$qdir/a" "$qdir/b" "$(awk 'BEGIN { printf "%.6f", 22006.5025 / 22106.5025 }')" \
  "$(awk 'BEGIN { printf "%.3f", 20 * log(25.5) / log(10) }')"

# Runs one tool into $out and appends its score to $scores as NAME (quality
# only for ours).
score() {
  local workload=$1 tool=$2 quality=$3 name=$4 got
  tool_cmd "$workload" "$tool" "$quality"
  rm -rf "$out"
  mkdir -p "$out"
  "${cmd[@]}" >"$bench/run.log" 2>&1 || { echo "FAILED: $workload $tool (see $bench/run.log)" >&2; exit 1; }
  got=$("$compare" "$qdir/ref-$tool" "$out")
  awk -v got="$got" -v w="$workload" -v t="$name" -v q="$quality" 'BEGIN { split(got, f, /[ =]/)
    print w "\t" t "\t" q "\t" f[4] "\t" f[6] "\t" f[8] "\t" f[10] "\t" f[12] "\t" f[14] }' >>"$scores"
}
sweep() {
  case $1 in
    W1) echo 70 75 80 85 88 90 92 95 ;;
    W2) echo 70 75 80 82 85 88 90 92 94 96 ;;
    W5) echo 45 55 58 60 62 63 64 66 70 80 ;;
  esac
}
default_quality() {
  case $1 in W1 | W2) echo 85 ;; W5) echo 63 ;; esac
}

scores=$bench/quality.tsv
printf 'workload\ttool\tquality\tssim\tpsnr\tbytes\tssim_r\tssim_g\tssim_b\n' >"$scores"
for tool in "${tools[@]}"; do
  tool_cmd REF "$tool"
  rm -rf "$out"
  mkdir -p "$out"
  "${cmd[@]}" >"$bench/run.log" 2>&1 || { echo "FAILED: reference $tool (see $bench/run.log)" >&2; exit 1; }
  mv "$out" "$qdir/ref-$tool"
done
# Identical images give SSIM 1 and the PSNR cap.
expect "$qdir/ref-${tools[0]}" "$qdir/ref-${tools[0]}" 1 100
for workload in $WORKLOADS; do
  for tool in "${tools[@]}"; do
    tool_cmd "$workload" "$tool"
    ((${#cmd[@]})) || continue
    [[ $tool == zintavel ]] && continue  # swept below
    score "$workload" "$tool" "$(default_quality "$workload")" "$tool"
  done
  # Ours at the workload's quality is both a table row and a sweep point.
  for q in $(sweep "$workload"); do
    name="zintavel-sweep"
    [[ $q == "$(default_quality "$workload")" ]] && name=zintavel
    score "$workload" zintavel "$q" "$name"
  done
done
rm -rf "$out"

echo
echo "sizes at equal SSIM (each tool against its own lossless resize; ours = our bytes"
echo "interpolated from the sweep at that tool's SSIM on R, G and B, the largest of the"
echo "three; '-' outside the sweep):"
awk -F'\t' '
  NR == 1 { next }
  !($1 in ns) { order[++nw] = $1; ns[$1] = 0 }
  $2 ~ /^zintavel/ { k = ++ns[$1]; sb[$1, k] = $6 + 0
    for (c = 0; c < 3; c++) ss[$1, c, k] = $(7 + c) + 0
    sweep[$1] = sweep[$1] sprintf("\n    q%s rgb %.5f %.5f %.5f %d", $3, $7, $8, $9, $6) }
  $2 != "zintavel-sweep" { rows[++nr] = $0 }
  # Channel c: linear in SSIM between the two nearest sweep points, sorted by SSIM.
  function ours_at(w, c, s,   i, j, n, a, b, t) {
    n = ns[w]
    for (i = 1; i <= n; i++) { a[i] = ss[w, c, i]; b[i] = sb[w, i] }
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) {
      t = a[i]; a[i] = a[j]; a[j] = t; t = b[i]; b[i] = b[j]; b[j] = t }
    if (n == 0 || s < a[1] || s > a[n]) return -1
    for (i = 1; i < n; i++) if (s <= a[i + 1])
      return a[i + 1] == a[i] ? b[i] : b[i] + (b[i + 1] - b[i]) * (s - a[i]) / (a[i + 1] - a[i])
    return b[n]
  }
  END {
    printf "%-8s %-9s %4s %8s %8s %8s %10s %10s %7s\n", "workload", "tool", "q", "ssim_r", "ssim_g", "ssim_b",
      "bytes", "ours_B", "ours/x"
    for (i = 1; i <= nr; i++) { split(rows[i], f, "\t"); o = 0
      for (c = 0; c < 3; c++) { v = ours_at(f[1], c, f[7 + c] + 0); if (v < 0) { o = -1; break } if (v > o) o = v }
      if (o < 0) printf "%-8s %-9s %4s %8.5f %8.5f %8.5f %10d %10s %7s\n", f[1], f[2], f[3], f[7], f[8], f[9], f[6], "-", "-"
      else printf "%-8s %-9s %4s %8.5f %8.5f %8.5f %10d %10.0f %7.3f\n", f[1], f[2], f[3], f[7], f[8], f[9], f[6], o, o / f[6] }
    print "our sweep (quality, SSIM of R, G, B, bytes):"
    for (i = 1; i <= nw; i++) print "  " order[i] ":" sweep[order[i]]
  }' "$scores"
