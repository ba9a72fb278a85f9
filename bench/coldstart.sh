#!/usr/bin/env bash
# Cold start of KivoClient against the reference back end, side by side with the least Qt Widgets program that
# shows a dialog, both under the same Xvfb: time from process start to the dialog on screen and resident memory
# (VmRSS) at that moment, the median of RUNS starts each, and the ratios. Goal: time at most 1.2x, memory below
# 40 MB. KivoClient asks the service for its version once the dialog is on screen, so its memory is read a second
# time when the dialog is ready for input ("login dialog ready"); the reference is ready when it is on screen.
# KivoClient's own marks (QT_LOGGING_RULES=kivo.startup.info=true) say where its time goes.
#
#   bench/coldstart.sh [BUILD_DIR] [RUNS]      (needs KivoClient, devservice, kivoctl, bench_coldstart_dialog)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
runs=${2:-7}
client="$build/client/app/KivoClient"
reference="$build/bench/bench_coldstart_dialog"
for f in "$client" "$reference" "$build/devservice/devservice" "$build/tools/kivoctl/kivoctl"; do
    [[ -x "$f" ]] || { echo "missing $f (build it first)" >&2; exit 1; }
done

if [[ -z "${KIVO_COLDSTART_IN_XVFB:-}" ]]; then
    export KIVO_COLDSTART_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$runs"
fi

work=$(mktemp -d)
service_pid=
cleanup() {
    [[ -n "$service_pid" ]] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$build/devservice/devservice" --db "$work/dev.sqlite" --port 0 --seed demo >"$work/service.out" 2>/dev/null &
service_pid=$!
for _ in $(seq 1 300); do
    grep -q '^demo-password=' "$work/service.out" && break
    sleep 0.1
done
value() { sed -n "s/^$1=//p" "$work/service.out" | head -n 1; }
mkdir -p "$work/appdata/KivoClient"
"$build/tools/kivoctl/kivoctl" ini-template --match-url "$(value match-url)" --main-url "$(value main-url)" \
    --update-url "http://127.0.0.1:9/update/" >"$work/appdata/KivoClient/KivoClient.ini"

# One start: prints "<milliseconds> <resident kB> <resident kB when ready>" once the program logs its dialog on
# screen (and ready), then ends it.
one_start() {
    local log="$work/start.log"
    : >"$log"
    local t0 t1 pid rss ready
    t0=$(date +%s%N)
    APPDATA="$work/appdata" XDG_RUNTIME_DIR="$work" QT_LOGGING_RULES="kivo.startup.info=true" "$@" 2>"$log" &
    pid=$!
    for _ in $(seq 1 20000); do
        grep -q 'login dialog on screen' "$log" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.002
    done
    t1=$(date +%s%N)
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    if [[ "$1" == "$client" ]]; then
        for _ in $(seq 1 20000); do
            grep -q 'login dialog ready' "$log" && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.002
        done
    fi
    ready=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # A killed client leaves its single-instance lock and socket behind, which a client that ends as users end it
    # removes; the next start is to be an ordinary one, not one that first clears a dead instance's lock.
    rm -f "$work"/kivo-*.lock "$work"/kivo-*
    grep -q 'login dialog on screen' "$log" || { echo "no dialog from $1:" >&2; cat "$log" >&2; exit 1; }
    echo "$(((t1 - t0) / 1000000)) $rss $ready"
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

measure() {
    local times=() rsss=() readys=() t k r
    one_start "$@" >/dev/null # warm the file cache
    for _ in $(seq 1 "$runs"); do
        read -r t k r < <(one_start "$@")
        times+=("$t")
        rsss+=("$k")
        readys+=("$r")
    done
    echo "$(printf '%s\n' "${times[@]}" | median) $(printf '%s\n' "${rsss[@]}" | median)" \
        "$(printf '%s\n' "${readys[@]}" | median)"
}

read -r ref_ms ref_kb ref_ready < <(measure "$reference")
read -r kivo_ms kivo_kb kivo_ready < <(measure "$client")

awk -v rt="$ref_ms" -v rk="$ref_kb" -v rr="$ref_ready" -v kt="$kivo_ms" -v kk="$kivo_kb" -v kr="$kivo_ready" \
    -v n="$runs" 'BEGIN {
    printf "cold start to the dialog, median of %d starts under Xvfb\n", n
    printf "  %-28s %6s     %10s  %10s\n", "", "time", "on screen", "ready"
    printf "  %-28s %6d ms  %7.1f MB  %7.1f MB\n", "minimal Qt Widgets dialog", rt, rk / 1024, rr / 1024
    printf "  %-28s %6d ms  %7.1f MB  %7.1f MB\n", "KivoClient login dialog", kt, kk / 1024, kr / 1024
    printf "  ratio time %.2f (goal <= 1.20), KivoClient memory %.1f MB on screen, %.1f MB ready (goal < 40)\n",
        kt / rt, kk / 1024, kr / 1024
}'
