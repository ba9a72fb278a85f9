#!/usr/bin/env bash
# Builds everything and runs the main job: the reference back end with its demo data, and KivoClient against
# it with a real window (under Xvfb when there is no display). The client runs from a program folder of its
# own with KivoUpdate beside it, so that it can update itself there. The back end stops once the client, and
# an updater and a new client it handed over to, have ended.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${KIVO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

# Everything of this run lives under the build folder: the back end's database and the client's settings.
run_dir="$build/run"
appdata="$run_dir/appdata"
mkdir -p "$appdata/KivoClient"
out="$run_dir/devservice.out"
: >"$out"

"$build/devservice/devservice" --db "$run_dir/devservice.sqlite" --port 0 --seed demo --drift >"$out" 2>"$run_dir/devservice.err" &
service_pid=$!
stop_service() {
    if kill -0 "$service_pid" 2>/dev/null; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
}
trap stop_service EXIT INT TERM

# It prints its addresses and then the demo account once it listens.
for _ in $(seq 1 300); do
    grep -q '^demo-password=' "$out" && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
        echo "devservice did not start:" >&2
        cat "$run_dir/devservice.err" >&2
        exit 1
    fi
    sleep 0.1
done
value() { sed -n "s/^$1=//p" "$out" | head -n 1; }
match_url=$(value match-url)
main_url=$(value main-url)
demo_user=$(value demo-user)
demo_password=$(value demo-password)
if [[ -z "$match_url" || -z "$demo_password" ]]; then
    echo "devservice gave no address" >&2
    exit 1
fi
# The manifest of the release that `devservice publish` made (none yet: the service's own version, no update).
update_url=$(value update-url)
if [[ -z "$update_url" ]]; then
    update_url="$(printf '%s' "$match_url" | sed -E 's#^(https?://[^/]+).*#\1#')/update/manifest.xml"
fi

# The client's settings for this back end; the remembered user of an earlier run is kept.
ini="$appdata/KivoClient/KivoClient.ini"
"$build/tools/kivoctl/kivoctl" ini-template --match-url "$match_url" --main-url "$main_url" \
    --update-url "$update_url" >"$ini.new"
if [[ -f "$ini" ]]; then
    grep -E '^(SaveUser|UserNameList|UserIndex)=' "$ini" >>"$ini.new" || true
fi
mv "$ini.new" "$ini"

cat <<INFO

  Kivo reference back end: $match_url
  Log in with user "$demo_user" and password "$demo_password" (or go on as a guest).
  Update manifest: $update_url

INFO

# The installed program: a fresh copy of this build, which an update then changes.
program="$(cd "$run_dir" && pwd -P)/program"
rm -rf "$program"
mkdir -p "$program"
cp "$build/client/app/KivoClient" "$build/updater/KivoUpdate" "$program/"
for extra in "$build"/client/app/Resource.rcc "$build"/client/app/*.so "$build"/client/app/*.txt; do
    if [[ -f "$extra" ]]; then cp "$extra" "$program/"; fi
done

# The client, then whatever of the program folder still runs: it may have handed over to the updater, which
# starts the new client in its turn.
session() {
    local status=0
    "$program/KivoClient" || status=$?
    while pgrep -f -- "^$program/Kivo(Client|Update)( |\$)" >/dev/null; do sleep 1; done
    return "$status"
}
export program
export -f session
client=(bash -c session)
export APPDATA="$PWD/$appdata"
# The embedded browser refuses to run as root with its sandbox on.
if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
status=0
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    "${client[@]}" || status=$?
else
    echo "No display: running under Xvfb."
    xvfb-run -a -s "-screen 0 1280x1024x24" "${client[@]}" || status=$?
fi
exit "$status"
