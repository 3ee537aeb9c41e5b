#!/usr/bin/env bash
# Sets up, builds both programs and runs the main job: a batch of generated
# photos resized to 1200 pixels wide and converted to WebP on every core.
# Ends by saying where the programs are and how to open the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the programs and what installing them needs: the tests are
# scripts/test.sh's job.
bash scripts/build_programs.sh build
cmake --build build --target make_samples
samples=build/samples/photos
rm -rf build/samples
./build/tools/make_samples "$samples" 12 3
./build/cli/zintavel process "$samples" --resize 1200 --format webp
here=$(pwd)
cat <<EOT
Processed images are in $samples/processed

The programs are built:
  $here/build/cli/zintavel        the command line (try: build/cli/zintavel --help)
  $here/build/gtk/zintavel-gtk    the desktop program

Open the desktop program with the sample photos:
  build/gtk/zintavel-gtk $samples/sample_*
Install both for your user (then start Zintavel from the applications menu):
  cmake --install build --prefix ~/.local
EOT
