#!/usr/bin/env bash
# Tests of the Linux installer (tools/install.sh) in temporary roots whose
# paths hold blanks, as any user: HOME and the root are fresh folders made by
# mktemp below $VLM_TEST_TMP, removed afterwards.
#
#   install-test.sh CASE BUILD_DIR HOST
#
# CASE is one of the functions named case_* below; HOST is the test host
# (velmora-host), which loads the installed module.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 CASE BUILD_DIR HOST" >&2; exit 2; }
case_name="$1" build="$(cd "$2" && pwd)" host="$3"
installer="$(cd "$(dirname "$0")/../../tools" && pwd)/install.sh"
product="Velmora 6"
manual_name="Sablewood Suite 6 Manual.pdf"

base="${VLM_TEST_TMP:-${TMPDIR:-/tmp}}"
mkdir -p "$base"
work="$(mktemp -d "$base/install test XXXXXX")"
trap 'rm -rf "$work"' EXIT
root="$work/the root"
export HOME="$work/a home"
mkdir "$HOME"
data="$root/opt/Halvorn/$product"
user_bundle="$root$HOME/.vst3/$product.vst3"
system_bundle="$root/usr/local/lib/vst3/$product.vst3"
built_bundle="$(head -n 1 "$build/tools/plugin-bundle.txt")"
user_folder="$HOME/.config/Halvorn/$product"

failures=0
check() {  # DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

run_installer() {
  "$installer" "$@" --root "$root" > "$work/installer.log" 2>&1 || {
    cat "$work/installer.log"
    return 1
  }
}

# Every path below DIR, relative, sorted.
listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }

same_file() { cmp -s "$1" "$2"; }

# Runs COMMAND... with its output in FILE.
output_to() {  # FILE COMMAND...
  local file="$1"
  shift
  "$@" > "$file" 2>&1
}

mode_of() { stat -c %a "$1"; }

# The files of an installation whose bundle is BUNDLE: the bundle equal to
# the built one, every picture and the manual equal to the build's, readable
# by everyone, and nothing else in the root but the folders leading there.
expect_installed() {  # BUNDLE
  local bundle="$1" picture name
  check "the bundle is the built one" diff -r "$built_bundle" "$bundle"
  check "the module is readable by every user" test "$(mode_of "$bundle/Contents/x86_64-linux/$product.so")" = 755 -o \
    "$(mode_of "$bundle/Contents/x86_64-linux/$product.so")" = 644
  for picture in "$build"/gui/*.png; do
    name="$(basename "$picture")"
    check "picture $name is installed" same_file "$picture" "$data/gui/$name"
    check "picture $name is readable, not executable" test "$(mode_of "$data/gui/$name")" = 644
  done
  check "the manual is installed" same_file "$build/manual/$manual_name" "$data/$manual_name"
  check "the manual is readable, not executable" test "$(mode_of "$data/$manual_name")" = 644
  check "the data folders are open to every user" test "$(mode_of "$data")" = 755 -a "$(mode_of "$data/gui")" = 755

  # What the root holds: the bundle's tree, the data and the folders above.
  local expected="$work/expected" actual="$work/actual"
  {
    local dir="${bundle#"$root"}"
    while [ "$dir" != "/" ]; do printf '.%s\n' "$dir"; dir="$(dirname "$dir")"; done
    (cd "$bundle" && find . -mindepth 1) | sed "s|^\\.|.${bundle#"$root"}|"
    for dir in /opt /opt/Halvorn "/opt/Halvorn/$product" "/opt/Halvorn/$product/gui"; do printf '.%s\n' "$dir"; done
    for picture in "$build"/gui/*.png; do printf '%s\n' "./opt/Halvorn/$product/gui/$(basename "$picture")"; done
    printf '%s\n' "./opt/Halvorn/$product/$manual_name" "./opt/Halvorn/$product/.install-manifest"
  } | LC_ALL=C sort -u > "$expected"
  listing "$root" > "$actual"
  check "the root holds exactly the installed files" diff "$expected" "$actual"
}

make_user_files() {
  mkdir -p "$user_folder"
  printf '<?xml version="1.0"?>\n<PROPERTIES/>\n' > "$user_folder/$product Prefs.xml"
  printf 'preset name = "Mine", plug = Velmora 6, version = 605, numparam = 0\n' > "$user_folder/$product Presets.txt"
  printf 'a log line\n' > "$user_folder/$product log.txt"
  listing "$HOME" > "$work/user-files"
}

expect_only_user_files() {
  listing "$HOME" > "$work/user-files-after"
  check "the user's files are untouched" diff "$work/user-files" "$work/user-files-after"
  check "the user's presets keep their content" grep -q '"Mine"' "$user_folder/$product Presets.txt"
}

case_user_install_files() {
  check "install for the user" run_installer install --build "$build" --user
  expect_installed "$user_bundle"
}

case_system_install_files() {
  check "install for every user" run_installer install --build "$build" --system
  expect_installed "$system_bundle"
}

case_default_folder_follows_the_user() {
  check "install without choosing a folder" run_installer install --build "$build"
  if [ "$(id -u)" -eq 0 ]; then
    check "root installs for every user" test -d "$system_bundle" -a ! -e "$user_bundle"
  else
    check "a user installs for that user" test -d "$user_bundle" -a ! -e "$system_bundle"
  fi
  check "uninstall without choosing a folder" run_installer uninstall
  check "the root is empty" test -z "$(listing "$root")"
}

case_installed_module_gates() {
  check "install" run_installer install --build "$build" --user
  # The host loads the installed bundle and renders its demo signal: bursts
  # with quiet gaps, which the default preset must turn well down.
  local report="$work/demo.txt"
  check "the test host runs the installed module" \
    output_to "$report" env DISPLAY=none "$host" demo "$user_bundle" --out "$work/out.wav"
  cat "$report"
  local reduction
  reduction="$(sed -n 's/.*gaps between the bursts came out \(-\{0,1\}[0-9.]*\) dB lower.*/\1/p' "$report")"
  check "the gate turns the gaps down by more than 20 dB (${reduction:-nothing} dB)" \
    awk -v r="${reduction:-0}" 'BEGIN { exit !(r > 20) }'
  check "the test host describes the installed module" \
    output_to "$work/info.json" env DISPLAY=none "$host" info "$user_bundle" --json
  check "its identity is Velmora 6 by Halvorn" grep -q '"vendor": "Halvorn"' "$work/info.json"
  check "its file is the installed bundle" grep -qF "\"file\": \"$user_bundle\"" "$work/info.json"
}

case_uninstall_keeps_user_files() {
  make_user_files
  # Another plug-in already in the user's folder stays, and so does the folder.
  mkdir -p "$root$HOME/.vst3/Other.vst3"
  printf 'x' > "$root$HOME/.vst3/Other.vst3/file"
  listing "$root" > "$work/root-before"
  check "install" run_installer install --build "$build" --user
  check "uninstall" run_installer uninstall --user
  check "the bundle is gone" test ! -e "$user_bundle"
  check "the data folder is gone" test ! -e "$root/opt"
  check "the other plug-in stays" test -f "$root$HOME/.vst3/Other.vst3/file"
  check "the root is as it was before the install" diff "$work/root-before" <(listing "$root")
  expect_only_user_files
}

case_install_twice() {
  make_user_files
  check "first install" run_installer install --build "$build" --user
  # A picture that an earlier build installed and this one no longer has.
  printf 'old' > "$data/gui/Old.png"
  printf 'file\tgui/Old.png\n' >> "$data/.install-manifest"
  check "second install" run_installer install --build "$build" --user
  check "the earlier build's picture is removed" test ! -e "$data/gui/Old.png"
  expect_installed "$user_bundle"
  check "one bundle in the manifest" test "$(grep -c '^bundle' "$data/.install-manifest")" = 1
  check "uninstall" run_installer uninstall --user
  check "the root is empty" test -z "$(listing "$root")"
  expect_only_user_files
}

case_user_and_system_share_the_data() {
  check "install for the user" run_installer install --build "$build" --user
  check "install for every user" run_installer install --build "$build" --system
  check "uninstall for the user" run_installer uninstall --user
  check "the data stays for the system's bundle" test -f "$data/$manual_name"
  check "the system's bundle stays" test -d "$system_bundle"
  check "uninstall for every user" run_installer uninstall --system
  check "the root is empty" test -z "$(listing "$root")"
}

case_uninstall_of_nothing() {
  make_user_files
  check "uninstall with nothing installed succeeds" run_installer uninstall --user
  check "and makes nothing" test ! -e "$root"
  mkdir -p "$root"
  check "uninstall for every user with nothing installed succeeds" run_installer uninstall --system
  check "and makes nothing" test -z "$(listing "$root")"
  expect_only_user_files
}

# An install that stops half way (here: copying the bundle fails) leaves
# nothing behind that the uninstall cannot find.
case_interrupted_install_is_undone_by_uninstall() {
  make_user_files
  listing "$root" > "$work/root-before" 2> /dev/null || : > "$work/root-before"
  mkdir "$work/bin"
  printf '#!/bin/sh\n[ "$1" = -R ] && { echo "cp: no space left" >&2; exit 1; }\nexec /bin/cp "$@"\n' > "$work/bin/cp"
  chmod +x "$work/bin/cp"
  if PATH="$work/bin:$PATH" run_installer install --build "$build" --user; then
    check "the install fails" false
  else
    check "the install fails" true
  fi
  check "no staged bundle is left" test -z "$(find "$root" -name '.installing.*')"
  check "uninstall" run_installer uninstall --user
  check "the root is as it was before the install" diff "$work/root-before" <(listing "$root" 2> /dev/null || true)
  expect_only_user_files
}

case_unwritable_data_changes_nothing() {
  mkdir -p "$root"
  # /opt cannot be made: a file holds its name.
  printf 'in the way' > "$root/opt"
  if run_installer install --build "$build" --user; then
    check "the install fails" false
  else
    check "the install fails" true
  fi
  check "the installer says why" grep -q "cannot write" "$work/installer.log"
  check "no bundle was installed" test ! -e "$root$HOME"
}

declare -F "case_$case_name" > /dev/null || { echo "no case $case_name" >&2; exit 2; }
"case_$case_name"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
