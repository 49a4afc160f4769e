#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Letterwind needs; with
# --program, only those that building and running the program need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

# What building and running the program needs (scripts/run.sh installs only these).
program_packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-5compat-dev
  qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  libqt6opengl6-dev libgl-dev
  libcurl4-openssl-dev libgmime-3.0-dev libglib2.0-dev libsodium-dev libsqlite3-dev
  ca-certificates fonts-dejavu-core
)
# What the tests add: a display server for the GUI tests, the SMTP servers they start, the
# certificates they make, and for the fuzz targets (scripts/fuzz.sh) clang with libFuzzer and
# its sanitizer runtime. The sanitizer pass of the tests uses GCC's own (libasan, libubsan come
# with build-essential).
test_packages=(
  xvfb xauth libxtst6
  python3 python3-aiosmtpd postfix openssl
  clang-14 libclang-rt-14-dev
)

packages=("${program_packages[@]}")
if [ "${1:-}" != "--program" ]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
