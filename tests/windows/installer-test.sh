#!/usr/bin/env bash
# The Windows installer end to end under Wine, in a fresh prefix of its own:
# builds the installer from the bundle (with a stand-in manual), installs it
# silently, checks every installed file and the entry in the system's list of
# programs, opens the installed module's editor from its installed place in
# the Windows test host (on a virtual display of its own) and writes its
# screenshot, installs again over an earlier version, then uninstalls silently
# and checks that nothing is left but the user's own files (those in the
# per-user folder, and those the user put into the product's data folder).
#
#   installer-test.sh HOST.exe BUNDLE GUI-FOLDER VERSION WINEARCH MODULE-FOLDER SCREENSHOT.png
#
# WINEARCH is win64 or win32; MODULE-FOLDER is the installed bundle's folder
# under drive_c for the host's word size (for example "Program Files/Common
# Files/VST3"). Every wait is for Wine's processes to end (wineserver -w).
set -euo pipefail

if [ $# -ne 7 ]; then
  echo "usage: $0 HOST.exe BUNDLE GUI-FOLDER VERSION WINEARCH MODULE-FOLDER SCREENSHOT.png" >&2
  exit 2
fi
host="$1" bundle="$2" gui="$3" version="$4" arch="$5" module_folder="$6" screenshot="$7"
root="$(cd "$(dirname "$0")/../.." && pwd)"
product="$(basename "$bundle" .vst3)"
vendor="Halvorn"

work="$(mktemp -d "${TMPDIR:-/tmp}/vlm-installer-test-XXXXXX")"
export WINEPREFIX="$work/prefix" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Runs a Windows program and waits until every process of the prefix has
# ended (the uninstaller runs on as a copy of itself).
run_wine() {
  local status=0
  wine "$@" || status=$?
  wineserver -w
  return $status
}

# --- the installer, with a stand-in manual -----------------------------------
manual="$work/Sablewood Suite 6 Manual.pdf"
printf '%%PDF-1.4\n%% stand-in manual of the installer test\n%%%%EOF\n' > "$manual"
installer="$work/$product Setup.exe"
"$root/tools/windows/build-installer.sh" "$bundle" "$gui" "$manual" "$version" "$installer" zlib

# --- a fresh prefix ------------------------------------------------------------
run_wine wineboot --init >/dev/null 2>&1
# A program that crashes ends with a backtrace instead of waiting in a dialog.
run_wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
drive="$WINEPREFIX/drive_c"
roaming="$(find "$drive/users" -mindepth 3 -maxdepth 3 -type d -path '*/AppData/Roaming' ! -path '*/Public/*' | head -n 1)"
[ -n "$roaming" ] || { echo "no per-user application-data folder in $drive/users" >&2; exit 1; }
# Another maker's plug-in in the folder the bundle goes to: it stays, and so
# does the folder (a plug-in folder of its own is removed once empty).
other_plugin="$drive/Program Files/Common Files/VST3/Another Gate.vst3/Contents/x86-win/Another Gate.vst3"
mkdir -p "$(dirname "$other_plugin")"
printf 'another maker'"'"'s module\n' > "$other_plugin"
# What the installer may touch, as it was before.
machine_folders=("Program Files" "ProgramData")
[ -d "$drive/Program Files (x86)" ] && machine_folders+=("Program Files (x86)")
listing() { (cd "$drive" && find "${machine_folders[@]}" | LC_ALL=C sort); }
listing > "$work/before.txt"

# The user's own files, which the uninstaller must leave alone; the
# preferences turn the log on, so the editor reports pictures it cannot load.
user_folder="$roaming/$vendor/$product"
mkdir -p "$user_folder"
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="LogLevel" val="3"/>\n</PROPERTIES>\n' \
  > "$user_folder/$product Prefs.xml"
printf 'a user preset file the uninstaller keeps\n' > "$user_folder/$product Presets.txt"
cp "$user_folder/$product Presets.txt" "$work/presets.txt"

# --- install -------------------------------------------------------------------
run_wine "$installer" /S || fail "the installer ended with status $?"

data="$drive/ProgramData/$vendor/$product"
expect_same() {  # INSTALLED SOURCE
  if [ ! -f "$1" ]; then
    fail "not installed: ${1#"$drive/"}"
  elif ! cmp -s "$1" "$2"; then
    fail "installed copy differs from $2: ${1#"$drive/"}"
  fi
}
module_64="Contents/x86_64-win/$product.vst3"
module_32="Contents/x86-win/$product.vst3"
if [ "$arch" = win64 ]; then
  bundle_64="$drive/Program Files/Common Files/VST3/$product.vst3"
  bundle_32="$drive/Program Files (x86)/Common Files/VST3/$product.vst3"
  expect_same "$bundle_64/$module_64" "$bundle/$module_64"
  expect_same "$bundle_32/$module_32" "$bundle/$module_32"
  # Each host's folder holds its own word size only.
  [ ! -e "$bundle_64/Contents/x86-win" ] || fail "a 32-bit module in the 64-bit hosts' bundle"
  [ ! -e "$bundle_32/Contents/x86_64-win" ] || fail "a 64-bit module in the 32-bit hosts' bundle"
else
  one_bundle="$drive/Program Files/Common Files/VST3/$product.vst3"
  expect_same "$one_bundle/$module_64" "$bundle/$module_64"
  expect_same "$one_bundle/$module_32" "$bundle/$module_32"
fi
expect_same "$data/Sablewood Suite 6 Manual.pdf" "$manual"
for picture in "$gui"/*.png; do
  expect_same "$data/gui/$(basename "$picture")" "$picture"
done
[ -f "$data/Uninstall $product.exe" ] || fail "no uninstaller in ${data#"$drive/"}"

# The entry in the system's list of programs (the registry is on disk once
# the server has ended). In a 64-bit prefix it is in the 64-bit view.
uninstall_key="[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\$product"
registry_key() {  # prints the key's values from system.reg
  KEY="$uninstall_key" awk 'index($0, ENVIRON["KEY"] "]") == 1 { inside = 1; next } /^\[/ { inside = 0 } inside' \
    "$WINEPREFIX/system.reg"
}
reg_text() { printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g'; }  # as system.reg writes a text
registry_key > "$work/key.txt"
uninstaller="C:\\ProgramData\\$vendor\\$product\\Uninstall $product.exe"
for entry in "DisplayName=$product" "Publisher=$vendor" "DisplayVersion=$version" \
             "UninstallString=\"$uninstaller\"" "QuietUninstallString=\"$uninstaller\" /S"; do
  name="${entry%%=*}" value="${entry#*=}"
  grep -qxF "\"$name\"=\"$(reg_text "$value")\"" "$work/key.txt" \
    || fail "registry: no $name of $value in: $(cat "$work/key.txt")"
done

# --- the installed module's editor -------------------------------------------
installed_bundle="C:\\${module_folder//\//\\}\\$product.vst3"
mkdir -p "$(dirname "$screenshot")"
rm -f "$screenshot" "$work/shot.png"
# Wine's drive Z: is the Unix root (not winepath: its server would outlive it
# without the display).
shot_windows="Z:${work//\//\\}\\shot.png"
"$root/tests/ui/with-xvfb.sh" sh -c 'wine "$1" screenshot "$2" "$3"; status=$?; wineserver -w; exit $status' \
  sh "$host" "$installed_bundle" "$shot_windows" > "$work/host.txt" 2>&1 || fail "the host's screenshot failed: $(cat "$work/host.txt")"
cat "$work/host.txt"
if [ -f "$work/shot.png" ]; then
  cp "$work/shot.png" "$screenshot"
  echo "screenshot of the installed editor: $screenshot"
  [ "$(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the screenshot is no PNG file"
else
  fail "no screenshot written"
fi
# A blank or black window has one or two colours; the editor's pictures many.
colours="$(tr -d '\r' < "$work/host.txt" | sed -n 's/^colours: //p')"
[ "${colours:-0}" -ge 256 ] || fail "the screenshot shows ${colours:-no} colours: the editor's pictures are not drawn"
log="$user_folder/$product log.txt"
if [ -f "$log" ]; then
  grep -q "product: $product v$version VST3" "$log" || fail "no start-up line in the log: $(cat "$log")"
  ! grep -q "image load failed" "$log" || fail "the editor did not find its installed pictures: $(grep 'image load failed' "$log")"
else
  fail "the module wrote no log"
fi

# --- install again over an earlier version ---------------------------------------
# A picture that an earlier version installed (and recorded) and this one does
# not have goes, so that the uninstaller leaves no picture behind. Files the
# user put into the data folder stay, whatever the record names: it is
# outside input, and names in it that are no plain picture names remove
# nothing.
printf 'old' > "$data/gui/Old.png"
pictures_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product\\Pictures"
# The installer writes the 64-bit view where there is one; Wine's reg takes
# the 32-bit view unless told.
reg_view=()
[ "$arch" != win64 ] || reg_view=(/reg:64)
for name in Old.png '*.png' '..\Their.png'; do
  run_wine reg add "$pictures_key" /v "$name" /t REG_SZ /d '' /f "${reg_view[@]}" >/dev/null 2>&1 \
    || fail "cannot record $name as an earlier version would"
done
users_files=("gui/Mine.png" "Their.png" "My notes.txt")
for file in "${users_files[@]}"; do printf 'the user'"'"'s own file\n' > "$data/$file"; done
run_wine "$installer" /S || fail "the second install ended with status $?"
[ ! -e "$data/gui/Old.png" ] || fail "an earlier version's picture stays after installing again"
for picture in "$gui"/*.png; do expect_same "$data/gui/$(basename "$picture")" "$picture"; done
for file in "${users_files[@]}"; do
  [ -f "$data/$file" ] || fail "installing again removed the user's own ${data#"$drive/"}/$file"
done
# And one the user puts there once this version is installed.
users_files+=("gui/Added later.png")
printf 'the user'"'"'s own file\n' > "$data/gui/Added later.png"

# --- uninstall -------------------------------------------------------------------
# Left: what was there before, the user's own files in the data folder and the
# folders that hold them.
run_wine "$uninstaller" /S || fail "the uninstaller ended with status $?"
listing > "$work/after.txt"
data_in_drive="${data#"$drive/"}"
{
  cat "$work/before.txt"
  printf '%s\n' "$(dirname "$data_in_drive")" "$data_in_drive" "$data_in_drive/gui"
  for file in "${users_files[@]}"; do printf '%s\n' "$data_in_drive/$file"; done
} | LC_ALL=C sort -u > "$work/expected-after.txt"
diff "$work/expected-after.txt" "$work/after.txt" > "$work/left.txt" || fail "left behind or removed by the uninstaller: $(cat "$work/left.txt")"
! grep -qF "$uninstall_key]" "$WINEPREFIX/system.reg" || fail "the list of programs still holds $product"
[ "$(cat "$other_plugin")" = "another maker's module" ] || fail "another maker's plug-in was changed"
cmp -s "$user_folder/$product Presets.txt" "$work/presets.txt" || fail "the user's preset file was changed or removed"
[ -f "$user_folder/$product Prefs.xml" ] || fail "the user's preferences were removed"
[ -f "$log" ] || fail "the user's log was removed"

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "installed, opened and uninstalled ($arch, $module_folder)"
