#!/usr/bin/env bash
# Builds everything and runs the main job (the README's run command).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${KIVO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

# Until the desktop client lands: decode the bundled demo schedule with the distributors' tool.
"$build/tools/kivoctl/kivoctl" matches decode data/demo/schedule-44.bin
