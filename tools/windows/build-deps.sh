#!/usr/bin/env bash
# Builds the static libraries the Windows modules and tests link, for each
# MinGW-w64 triple, into DEPS/<triple>: libpng, libjpeg-turbo and FFTW (single
# precision) from Debian's source packages (Debian ships no MinGW builds of
# them; JUCE's own copies of the first two are removed from Debian's JUCE) and
# GoogleTest from /usr/src/googletest.
# Everything is cached in DEPS: a second run only checks the stamps.
#
#   tools/windows/build-deps.sh DEPS
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DEPS-FOLDER" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$1"
deps="$(cd "$1" && pwd)"
src="$deps/src"
jobs="$("$root/tools/build-jobs.sh")"
triples=(x86_64-w64-mingw32 i686-w64-mingw32)

# Debian's source packages through a source list of our own, so that the
# machine's apt configuration is neither needed nor changed.
fetch_sources() {
  local apt="$deps/apt"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$src"
  cat > "$apt/sources.list.d/debian-src.sources" <<'LIST'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
  local opts=(
    -o Dir::Etc::SourceList=/dev/null
    -o "Dir::Etc::SourceParts=$apt/sources.list.d"
    -o "Dir::State::Lists=$apt/lists"
    -o "Dir::Cache=$apt/cache"
    -o Debug::NoLocking=1
  )
  apt-get -q "${opts[@]}" update
  (cd "$src" && apt-get -q "${opts[@]}" source --download-only libpng1.6 libjpeg-turbo fftw3)
  local dsc
  for dsc in "$src"/libpng1.6_*.dsc "$src"/libjpeg-turbo_*.dsc "$src"/fftw3_*.dsc; do
    (cd "$src" && dpkg-source -x --no-check "$(basename "$dsc")")
  done
}

source_dir() {
  local dir
  dir="$(find "$src" -maxdepth 1 -type d -name "$1-*" | sort | tail -n 1)"
  [ -n "$dir" ] || { echo "no source folder $src/$1-*" >&2; exit 1; }
  echo "$dir"
}

have_source() { ls -d "$src/$1"-*/ >/dev/null 2>&1; }
if ! have_source libpng1.6 || ! have_source libjpeg-turbo || ! have_source fftw3; then
  rm -rf "$src"
  fetch_sources
fi
png_src="$(source_dir libpng1.6)"
jpeg_src="$(source_dir libjpeg-turbo)"
fftw_src="$(source_dir fftw3)"
gtest_src=/usr/src/googletest

# cmake_static NAME SOURCE TRIPLE [cmake options...]: configure, build and
# install one library for one triple, unless its stamp says it is there.
cmake_static() {
  local name="$1" source="$2" triple="$3"
  shift 3
  local prefix="$deps/$triple"
  local stamp="$prefix/.built-$name-$(basename "$source")"
  [ -f "$stamp" ] && return 0
  local build="$deps/build/$triple/$name"
  rm -rf "$build"
  mkdir -p "$(dirname "$build")"
  cmake -S "$source" -B "$build" -G Ninja -Wno-dev \
    --toolchain "$root/cmake/toolchains/$triple.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$build.log" 2>&1 \
    || { cat "$build.log" >&2; exit 1; }
  cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 || { tail -n 50 "$build.log" >&2; exit 1; }
  cmake --install "$build" >>"$build.log" 2>&1 || { tail -n 50 "$build.log" >&2; exit 1; }
  touch "$stamp"
  echo "built $name for $triple"
}

# FFTW in single precision with its autotools build: its CMake build compiles
# the whole library for the newest SIMD kind, while configure compiles only the
# SIMD code for each kind and FFTW picks among them at run time. On 32-bit
# Windows the stack is only 4-byte aligned: SIMD functions realign it.
fftw_static() {
  local triple="$1" prefix="$deps/$1"
  local stamp="$prefix/.built-fftw3f-$(basename "$fftw_src")"
  [ -f "$stamp" ] && return 0
  local build="$deps/build/$triple/fftw3f"
  rm -rf "$build"
  mkdir -p "$build"
  local options=(--host="$triple" --prefix="$prefix" --enable-float --enable-static --disable-shared
                 --disable-fortran --disable-doc --enable-sse2 --enable-avx --enable-avx2 --with-our-malloc)
  [ "$triple" = i686-w64-mingw32 ] && options+=(--with-incoming-stack-boundary=2)
  (cd "$build" && CC="$triple-gcc-posix" "$fftw_src/configure" "${options[@]}") >"$build.log" 2>&1 \
    || { tail -n 50 "$build.log" >&2; exit 1; }
  make -C "$build" -j "$jobs" >>"$build.log" 2>&1 || { tail -n 50 "$build.log" >&2; exit 1; }
  make -C "$build" install >>"$build.log" 2>&1 || { tail -n 50 "$build.log" >&2; exit 1; }
  touch "$stamp"
  echo "built fftw3f for $triple"
}

build_triple() {
  local triple="$1" prefix="$deps/$1"
  mkdir -p "$prefix"
  cmake_static libpng "$png_src" "$triple" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
  cmake_static libjpeg "$jpeg_src" "$triple" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  # JUCE's loader includes jpeglib.h with JPEG_INTERNALS inside a namespace of
  # its own after windows.h: it needs jpegint.h and a boolean of its own there.
  cp "$jpeg_src/jpegint.h" "$prefix/include/"
  sed -i -e '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#ifndef __RPCNDR_H__/d;/^#endif/d}' "$prefix/include/jconfig.h"
  grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h" \
    || { echo "unexpected jconfig.h in $prefix/include" >&2; exit 1; }
  cmake_static googletest "$gtest_src" "$triple" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  fftw_static "$triple"
}

# One triple after the other, like the project's own builds.
for triple in "${triples[@]}"; do
  build_triple "$triple"
done
