#!/usr/bin/env bash
# Builds the Windows installer (NSIS, tools/windows/installer/Velmora6.nsi)
# from the built bundle, the interface pictures and the manual:
#
#   tools/windows/build-installer.sh BUNDLE GUI-FOLDER MANUAL VERSION OUT.exe [COMPRESSOR]
#
#   BUNDLE      the VST 3 bundle with both modules ("Velmora 6.vst3", the
#               product name is its name)
#   GUI-FOLDER  the interface pictures (*.png), the Linux build's gui/
#   MANUAL      the manual PDF, the Linux build's manual/Sablewood Suite 6 Manual.pdf
#   VERSION     the product's version text, for the system's list of programs
#   COMPRESSOR  lzma (default), zlib or bzip2
#
# Stops with a message naming what is missing; writes OUT.exe whole or not at all.
set -euo pipefail

if [ $# -lt 5 ] || [ $# -gt 6 ]; then
  echo "usage: $0 BUNDLE GUI-FOLDER MANUAL VERSION OUT.exe [COMPRESSOR]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
bundle="$1" gui="$2" manual="$3" version="$4" out="$5" compressor="${6:-lzma}"
vendor="Halvorn"
product="$(basename "$bundle" .vst3)"

fail() {
  echo "installer: $*" >&2
  exit 1
}
for module in "$bundle/Contents/x86_64-win/$product.vst3" "$bundle/Contents/x86-win/$product.vst3"; do
  [ -f "$module" ] || fail "no module $module (build the Windows modules first)"
done
[ -f "$manual" ] || fail "no manual at $manual (build the Linux tree's manual first)"
ls "$gui"/*.png >/dev/null 2>&1 || fail "no interface pictures in $gui (build the Linux tree's pictures first)"
[ -n "$version" ] || fail "no version given"
command -v makensis >/dev/null || fail "makensis is missing (Debian's nsis; tools/windows/install-deps.sh)"

# Built beside its place, so that the final move is a rename: the installer
# is there whole or not at all.
mkdir -p "$(dirname "$out")"
work="$(mktemp -d "$(dirname "$out")/.vlm-installer-XXXXXX")"
trap 'rm -rf "$work"' EXIT

absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

# The pictures one by one, by name: installed, recorded for the next install
# and deleted by the uninstaller. The names go into NSIS strings: "$" is
# doubled, and a name with a double quote (which Windows does not allow) is
# refused.
names=()
for picture in "$gui"/*.png; do
  name="$(basename "$picture")"
  case "$name" in *'"'*) fail "a picture name NSIS cannot quote: $name" ;; esac
  names+=("$name")
done
nsis_text() { printf '%s' "${1//\$/\$\$}"; }
{
  echo '!macro InstallPictures'
  for name in "${names[@]}"; do echo "  File \"$(nsis_text "$(absolute "$gui/$name")")\""; done
  echo '!macroend'
  echo '!macro RecordPictures'
  for name in "${names[@]}"; do echo "  WriteRegStr HKLM \"\${PICTURES_KEY}\" \"$(nsis_text "$name")\" \"\""; done
  echo '!macroend'
  echo '!macro RemovePictures'
  for name in "${names[@]}"; do echo "  Delete \"\$INSTDIR\\gui\\$(nsis_text "$name")\""; done
  echo '!macroend'
} > "$work/pictures.nsh"

makensis -V2 -INPUTCHARSET UTF8 \
  "-DPRODUCT=$product" "-DVENDOR=$vendor" "-DVERSION=$version" \
  "-DBUNDLE=$(absolute "$bundle")" "-DMANUAL=$(absolute "$manual")" \
  "-DFILES_NSH=$work/pictures.nsh" "-DOUTFILE=$work/installer.exe" \
  "-DCOMPRESSOR=$compressor" \
  "$root/tools/windows/installer/Velmora6.nsi" || fail "makensis failed"
mv -f "$work/installer.exe" "$out"
echo "installer: $out ($(stat -c %s "$out") bytes)"
