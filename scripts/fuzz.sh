#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build directory of their own and runs each for a bounded time
# (FUZZ_SECONDS, default 60) on a scratch copy of its seed corpus, so the committed seeds stay as they are.
# Usage: scripts/fuzz.sh [TARGET...]   (default: every fuzz/fuzz_*.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${KIVO_FUZZ_BUILD_DIR:-build-fuzz}
out=${KIVO_FUZZ_OUT:-fuzz-out}

# The libraries get coverage instrumentation too, so the fuzzer can see into the code under test.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVO_FUZZ=ON -DKIVO_BUILD_TESTS=OFF -DKIVO_BUILD_BENCH=OFF -DKIVO_BUILD_GUI=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" >/dev/null

if [[ $# -gt 0 ]]; then
    targets=("$@")
else
    targets=()
    for src in fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$src" .cpp)")
    done
fi
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"

status=0
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    corpus="$out/$name/corpus"
    artifacts="$out/$name/artifacts"
    rm -rf "$corpus"
    mkdir -p "$corpus" "$artifacts"
    if [[ -d "fuzz/corpus/$name" ]]; then
        cp -R "fuzz/corpus/$name/." "$corpus/"
    fi
    echo "== $target: ${seconds}s"
    if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
        "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"; then
        echo "!! $target found a failure; reproducer in $artifacts" >&2
        status=1
    fi
done
exit $status
