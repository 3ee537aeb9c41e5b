#!/usr/bin/env bash
# Sets up, builds and runs the program's main job: a batch of generated
# photos resized to 1200 pixels wide and converted to WebP on every core.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DZINTAVEL_GTK=OFF -DZINTAVEL_TESTS=OFF
samples=build/samples/photos
rm -rf build/samples
./build/tools/make_samples "$samples" 12 3
./build/cli/zintavel process "$samples" --resize 1200 --format webp
echo "Processed images are in $samples/processed"
