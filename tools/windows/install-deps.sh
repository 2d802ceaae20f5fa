#!/usr/bin/env bash
# Installs the Debian packages that the Windows cross-build and its tests under
# Wine need: the MinGW-w64 compilers (posix threads), MinGW zlib, Wine for both
# word sizes, the tools that fetch and unpack Debian's source packages of
# libpng and libjpeg-turbo, NSIS for the installer, and the virtual display its
# test opens the installed editor on, with OpenGL for both word sizes (Wine's
# DXGI needs it, and JUCE's windows ask DXGI for the displays). Does nothing
# when everything is present; needs root only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build make juce-modules-source libgtest-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
  wine wine64 wine32:i386
  dpkg-dev xz-utils debian-archive-keyring ca-certificates
  nsis xvfb libgl1 libgl1-mesa-dri libgl1:i386 libgl1-mesa-dri:i386
)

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
# The 32-bit Wine comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get -q -o DPkg::Lock::Timeout=300 update
apt-get install -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends "${missing[@]}"
