#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the programs need.
# Idempotent: when everything is present it does nothing (and needs no network).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql qt6-webengine-dev qt6-charts-dev
    postgresql nginx
    libssl-dev zlib1g-dev libsqlite3-dev
    libcpp-httplib-dev libxlsxwriter-dev python3-openpyxl xlsx2csv
    libhidapi-dev libudev-dev
    libbenchmark-dev clang libclang-rt-14-dev
    xvfb xauth imagemagick fonts-wqy-microhei
    qt6-translations-l10n qt6-l10n-tools libboost-dev
    libp11-dev softhsm2 opensc libengine-pkcs11-openssl p11-kit
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# The tests run a throwaway PostgreSQL server, which refuses root: as root they run it as this system user.
ensure_postgres_user() {
    if [[ $(id -u) -eq 0 ]] && ! id postgres >/dev/null 2>&1; then
        useradd --system --user-group --no-create-home --shell /usr/sbin/nologin postgres
    fi
}

if [[ ${#missing[@]} -eq 0 ]]; then
    ensure_postgres_user
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_postgres_user
