#!/usr/bin/env bash
# The installer's build refuses to build from incomplete inputs: each missing
# input stops it with a message naming that input, and no installer is written
# (an older one in its place stays as it was).
#
#   installer-inputs-test.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/vlm-installer-inputs-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Complete inputs of stand-in files: the checks come before makensis.
complete="$work/complete"
mkdir -p "$complete/Velmora 6.vst3/Contents/x86_64-win" "$complete/Velmora 6.vst3/Contents/x86-win" "$complete/gui"
: > "$complete/Velmora 6.vst3/Contents/x86_64-win/Velmora 6.vst3"
: > "$complete/Velmora 6.vst3/Contents/x86-win/Velmora 6.vst3"
: > "$complete/gui/halvorn_VELMORA_panel.png"
printf '%%PDF-1.4\n%%%%EOF\n' > "$complete/manual.pdf"

failures=0
# case name | what is taken away | version | words the message must hold
while IFS='|' read -r name remove version expected; do
  inputs="$work/$name"
  cp -r "$complete" "$inputs"
  [ -z "$remove" ] || rm -rf "${inputs:?}/$remove"
  out="$inputs/Velmora 6 Setup.exe"
  printf 'an older installer\n' > "$out"
  status=0
  "$root/tools/windows/build-installer.sh" "$inputs/Velmora 6.vst3" "$inputs/gui" "$inputs/manual.pdf" \
    "$version" "$out" zlib > "$inputs/output.txt" 2>&1 || status=$?
  if [ $status -eq 0 ]; then
    echo "FAIL ($name): built from incomplete inputs" >&2
    failures=$((failures + 1))
  elif ! grep -qF "$expected" "$inputs/output.txt"; then
    echo "FAIL ($name): the message does not say \"$expected\": $(cat "$inputs/output.txt")" >&2
    failures=$((failures + 1))
  elif [ "$(cat "$out")" != "an older installer" ]; then
    echo "FAIL ($name): the installer in place was changed" >&2
    failures=$((failures + 1))
  fi
done <<'CASES'
no-manual|manual.pdf|6.05|no manual at
no-pictures|gui/halvorn_VELMORA_panel.png|6.05|no interface pictures in
no-picture-folder|gui|6.05|no interface pictures in
no-64-bit-module|Velmora 6.vst3/Contents/x86_64-win|6.05|x86_64-win/Velmora 6.vst3
no-32-bit-module|Velmora 6.vst3/Contents/x86-win/Velmora 6.vst3|6.05|x86-win/Velmora 6.vst3
no-version||| no version
CASES

if [ $failures -gt 0 ]; then
  exit 1
fi
echo "every incomplete set of inputs was refused"
