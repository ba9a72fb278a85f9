#!/usr/bin/env bash
# Memory of devservice after a burst of large requests: the resident size 10 s after the burst, next to the
# resident size before it and to curl's own peak for one such request (the reference: what one plain HTTP
# client needs for the same body).
#
#   bench/devservice_rss.sh [BUILD_DIR]        (default build)
#
# The goal: under 100 MB resident 10 s after 30 sequential and 16 parallel 15 MiB requests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/devservice/devservice" --db "$work/db.sqlite" --port 0 --seed demo >"$work/out" &
pid=$!
for _ in $(seq 100); do
    grep -q '^main-url=' "$work/out" && break
    sleep 0.1
done
url=$(sed -n 's/^main-url=//p' "$work/out")
rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }

head -c $((15 * 1024 * 1024)) /dev/urandom >"$work/body"
before=$(rss)
for _ in $(seq 30); do
    curl -s -o /dev/null -H 'Content-Type: application/octet-stream' --data-binary @"$work/body" "$url" || true
done
curls=()
for _ in $(seq 16); do
    curl -s -o /dev/null -H 'Content-Type: application/octet-stream' --data-binary @"$work/body" "$url" &
    curls+=($!)
done
wait "${curls[@]}" || true
peak=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
sleep 10
after=$(rss)
curl_peak=$(/usr/bin/time -f '%M' curl -s -o /dev/null -H 'Content-Type: application/octet-stream' \
    --data-binary @"$work/body" "$url" 2>&1 >/dev/null | tail -1)

echo "devservice resident before: $((before / 1024)) MB"
echo "devservice peak during burst: $((peak / 1024)) MB"
echo "devservice resident 10 s after: $((after / 1024)) MB (goal: under 100 MB)"
echo "curl peak for one request: $((curl_peak / 1024)) MB"
echo "ratio after/curl: $(awk -v a="$after" -v c="$curl_peak" 'BEGIN {printf "%.1f", a / c}')"
[[ $after -lt $((100 * 1024)) ]]
