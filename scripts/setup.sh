#!/usr/bin/env bash
# Installs, once and idempotently, everything the build, the tests and the demo need on Debian.
set -euo pipefail

PACKAGES=(
  cmake ninja-build make
  g++-mingw-w64-i686 mingw-w64-tools
  wine wine32
  googletest
  libeigen3-dev
  gnuplot-nox
  fonts-noto-core fonts-noto-cjk fontconfig
  python3
  ngspice
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
