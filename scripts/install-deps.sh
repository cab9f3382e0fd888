#!/usr/bin/env bash
# Installs the Debian packages this project needs that the machine lacks,
# or, given package names, those of them that it lacks (the scripts that
# need more than the build, such as the fuzzers and the soak test, name
# theirs). Runs apt-get through sudo when not root; does nothing when all
# are there.
#   scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
    qt6-httpserver-dev qt6-websockets-dev libqrencode-dev
    nlohmann-json3-dev
    libgtest-dev libgmock-dev
    libbenchmark-dev
    fonts-dejavu-core fonts-dseg
    xvfb xdotool openbox wmctrl x11-utils
    desktop-file-utils dpkg-dev file
    ser2net
    lintian appstream man-db poppler-utils
    chromium
)
if (($# > 0)); then
    packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
        echo "These packages are missing and sudo is not available: ${missing[*]}" >&2
        echo "Install them as root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
