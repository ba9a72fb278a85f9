#!/usr/bin/env bash
# Builds everything and runs every test (the README's test command).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
build=${KIVO_BUILD_DIR:-build}
# A compiler cache, where the machine has one, makes repeated runs cheap; a cold machine builds as before.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths relative to the checkout, and no build folder in the key: a clone in another folder reuses the cache.
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600

# The core rules once more under AddressSanitizer and UndefinedBehaviorSanitizer.
if [[ "${KIVO_SKIP_SANITIZE:-0}" != 1 ]]; then
    asan=${build}-asan
    cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIVO_SANITIZE=ON -DKIVO_BUILD_GUI=OFF \
        -DKIVO_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
    # Only what the core tests need: their names are their targets.
    mapfile -t core_tests < <(ctest --test-dir "$asan" -N -L core | sed -n 's/^ *Test *#[0-9]*: *//p')
    cmake --build "$asan" -j "$jobs" --target "${core_tests[@]}"
    ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$asan" -j "$jobs" --output-on-failure --timeout 600 -L core
fi
