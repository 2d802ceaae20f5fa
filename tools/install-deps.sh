#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the tools need.
# Does nothing for packages already present; needs root only when one is missing.
set -euo pipefail

packages=(
  cmake g++ make ninja-build pkg-config
  juce-modules-source
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libasound2-dev fontconfig-config
  libfftw3-dev
  libgtest-dev libbenchmark-dev libkissfft-dev xvfb xauth xdotool
  locales-all
  fonts-dejavu-core fonts-dejavu-extra
  groff poppler-utils img2pdf fonts-urw-base35 libgs10-common
)
if [ $# -gt 0 ]; then packages=("$@"); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages (run as root to install them): ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-y -q -o DPkg::Lock::Timeout=300 --no-install-recommends)
apt-get -q -o DPkg::Lock::Timeout=300 update
apt-get install "${apt_opts[@]}" "${missing[@]}"
