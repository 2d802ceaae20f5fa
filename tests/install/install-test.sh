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
  # A folder of this product's bundle is the installation's.
  printf 'dir\t%s\n' "${HOME#/}/.vst3/$product.vst3/Contents" >> "$data/.install-manifest"
  check "second install" run_installer install --build "$build" --user
  check "it keeps every line" lacks "$work/installer.log" "ignored line"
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

# Puts a cp before the real one in the PATH of with_fake_cp that first runs
# SHELL_LINE (the installer copies the bundle with cp -R, between its two
# writes of the manifest).
fake_cp() {  # SHELL_LINE
  mkdir -p "$work/bin"
  printf '#!/bin/sh\n%s\nexec /bin/cp "$@"\n' "$1" > "$work/bin/cp"
  chmod +x "$work/bin/cp"
}

with_fake_cp() { PATH="$work/bin:$PATH" "$@"; }

# An install that stops half way (here: copying the bundle fails) leaves
# nothing behind that the uninstall cannot find.
case_interrupted_install_is_undone_by_uninstall() {
  make_user_files
  listing "$root" > "$work/root-before" 2> /dev/null || : > "$work/root-before"
  fake_cp '[ "$1" != -R ] || { echo "cp: no space left" >&2; exit 1; }'
  if with_fake_cp run_installer install --build "$build" --user; then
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

# ---- The manifest and the folders are outside input ----------------------------
manifest="$data/.install-manifest"
am_root() { [ "$(id -u)" -eq 0 ]; }

# The installer fails (as it must) with its output in installer.log.
installer_refuses() {  # ARGS...
  if "$installer" "$@" > "$work/installer.log" 2>&1; then
    cat "$work/installer.log"
    return 1
  fi
}

said() { grep -qF -- "$1" "$work/installer.log"; }

lacks() { ! grep -qF -- "$2" "$1"; }  # FILE TEXT

# A fresh, empty root for the next row of a table (modes and owners of the
# last row's files undone first, so that any user can remove them).
fresh_root() {
  if [ -e "$root" ]; then
    chmod -R u+rwX "$root" 2> /dev/null || true
    rm -rf "$root"
  fi
  mkdir -p "$root"
}

# The root's listing and the manifest, to show that a refused run changed nothing.
snapshot() {  # NAME
  listing "$root" > "$work/$1.listing"
  cp -p "$manifest" "$work/$1.manifest" 2> /dev/null || : > "$work/$1.manifest"
}

unchanged_since() {  # NAME
  check "nothing in the root changed" diff "$work/$1.listing" <(listing "$root")
  check "the manifest is as it was" cmp -s "$work/$1.manifest" "$manifest"
  check "the module stays installed" test -f "$system_bundle/Contents/x86_64-linux/$product.so" -o \
    -f "$user_bundle/Contents/x86_64-linux/$product.so"
}

# Lines that name something outside the installation: on the next install
# they are left out of the manifest, on the uninstall they remove nothing;
# each is ignored with a message. Rows: the kind, the path written, and the
# bait that must stay (a folder or file of that path; none for a bundle line,
# whose harm was to keep the data forever).
case_foreign_manifest_lines() {
  local rows=(
    "dir|$work/elsewhere|$work/elsewhere"
    "dir|srv/empty|$root/srv/empty"
    "dir|opt/Halvorn/$product/../../../srv/up|$root/srv/up"
    "dir|$root/srv/old|$root/srv/old"
    "dir|${HOME#/}/.vst3/Other.vst3/Contents/empty|$root$HOME/.vst3/Other.vst3/Contents/empty"
    "dir|usr/local/lib/vst3/Other.vst3/Contents/empty|$root/usr/local/lib/vst3/Other.vst3/Contents/empty"
    "bundle|/etc|"
    "bundle|$work/elsewhere/$product.vst3|$work/elsewhere/$product.vst3"
    "file|../../../srv/file.png|$root/srv/file.png"
  )
  local row kind path bait
  for row in "${rows[@]}"; do
    IFS='|' read -r kind path bait <<< "$row"
    echo "-- a manifest line: $kind $path"
    fresh_root
    rm -rf "$work/elsewhere"
    if [ -n "$bait" ]; then
      if [ "$kind" = file ]; then mkdir -p "$(dirname "$bait")" && printf 'theirs' > "$bait"; else mkdir -p "$bait"; fi
    fi
    listing "$root" > "$work/root-before"
    check "install" run_installer install --build "$build" --user
    printf '%s\t%s\n' "$kind" "$path" >> "$manifest"
    check "install again" run_installer install --build "$build" --user
    check "the install says it ignored the line" said "ignored line"
    check "the line is not carried into the new manifest" lacks "$manifest" "$path"
    printf '%s\t%s\n' "$kind" "$path" >> "$manifest"
    check "uninstall" run_installer uninstall --user
    check "the uninstall says it ignored the line" said "ignored line"
    [ -z "$bait" ] || check "what the line names stays" test -e "$bait"
    check "everything installed is gone, the rest of the root is as before" diff "$work/root-before" <(listing "$root")
  done
}

# A data folder or gui/ that is a symbolic link, or (for root) not root's
# own, is refused by install and uninstall alike, and nothing is written or
# removed through it; so is, for root's install, such a module folder (root
# installing for a user whose HOME it was given). Rows: the folder, whether
# it is a link or another user's, and whether it became so before the
# install or after it.
case_steered_data_folders() {
  local rows=(
    "gui|link|before" "data|link|before" "gui|link|after" "data|link|after"
    "gui|owner|before" "data|owner|before" "gui|owner|after" "data|owner|after"
    "plugins|link|before" "plugins|owner|before"
  )
  local row which how when folder theirs="$work/elsewhere" bait="Halvorn_STANDARDS_dial.png"
  for row in "${rows[@]}"; do
    IFS='|' read -r which how when <<< "$row"
    echo "-- $which: $how, $when the install"
    if ! am_root; then
      case "$how:$which" in
        owner:*) echo "ok: skipped (only root can give a folder to another user)"; continue ;;
        *:plugins) echo "ok: skipped (a user's own module folder may be a link)"; continue ;;
      esac
    fi
    fresh_root
    rm -rf "$theirs"
    case "$which" in
      data) folder="$data" ;;
      gui) folder="$data/gui" ;;
      plugins) folder="$root$HOME/.vst3" ;;  # the module folder
    esac
    if [ "$when" = after ]; then check "install" run_installer install --build "$build" --user; fi
    mkdir -p "$(dirname "$folder")"
    if [ "$how" = link ]; then
      if [ -d "$folder" ]; then mv "$folder" "$theirs"; else mkdir -p "$theirs"; fi
      printf 'theirs' > "$theirs/$bait"
      ln -s "$theirs" "$folder"
      listing "$theirs" > "$work/theirs-before"
    else
      mkdir -p "$folder"
      chown -R 65534 "$folder"
    fi
    if [ "$when" = before ]; then
      check "the install is refused" installer_refuses install --build "$build" --user --root "$root"
      check "no module was installed" test ! -e "$user_bundle"
      [ "$which" != plugins ] || check "nor any data" test ! -e "$data"
    else
      snapshot before
      check "the uninstall is refused" installer_refuses uninstall --user --root "$root"
      unchanged_since before
    fi
    if [ "$how" = link ]; then
      check "the installer says why" said "it is a symbolic link"
      check "the linked folder's files are untouched" diff "$work/theirs-before" <(listing "$theirs")
      check "the picture-named file there is untouched" test "$(cat "$theirs/$bait")" = theirs
    else
      check "the installer says why" said "not owned by root"
      check "nothing was written into the other user's folder" test -z "$(find "$folder" -mindepth 1 -newer "$work/installer.log")"
    fi
  done
}

# A symbolic link to a folder at the name of an installed file, a picture's
# before the install or the manifest's while it runs, is replaced by the file;
# nothing is written into the folder it leads to.
case_links_at_installed_names() {
  local theirs="$work/elsewhere" pictures=("$build"/gui/*.png) picture
  picture="$(basename "${pictures[0]}")"
  check "install" run_installer install --build "$build" --user
  mkdir "$theirs"
  rm "$data/gui/$picture"
  ln -s "$theirs" "$data/gui/$picture"
  export VLM_LINK_AT="$manifest" VLM_LINK_TO="$theirs"
  fake_cp '[ "$1" != -R ] || { rm -f -- "$VLM_LINK_AT" && ln -s -- "$VLM_LINK_TO" "$VLM_LINK_AT"; } || exit 1'
  check "install again" with_fake_cp run_installer install --build "$build" --user
  check "the picture is a file in place of the link" test -f "$data/gui/$picture" -a ! -L "$data/gui/$picture"
  check "and it is the build's" same_file "$build/gui/$picture" "$data/gui/$picture"
  check "the manifest is a file in place of the link" test -f "$manifest" -a ! -L "$manifest"
  check "nothing was written into the linked folder" test -z "$(listing "$theirs")"
  expect_installed "$user_bundle"
  check "uninstall" run_installer uninstall --user
  check "the root is empty" test -z "$(listing "$root")"
}

# A tree staged below one root and copied into another uninstalls there, for
# the user's module and for every user's, and leaves the stage alone.
case_staged_tree_copied_into_place() {
  local stage="$work/the stage" mode
  for mode in user system; do
    echo "-- staged for --$mode"
    fresh_root
    rm -rf "$stage"
    check "install into the stage" output_to "$work/installer.log" "$installer" install --build "$build" --$mode --root "$stage"
    check "the manifest does not name the stage" lacks "$stage/opt/Halvorn/$product/.install-manifest" "$stage"
    cp -a "$stage/." "$root/"
    listing "$stage" > "$work/stage-before"
    check "uninstall from the copy" run_installer uninstall --$mode
    check "the copy is empty" test -z "$(listing "$root")"
    check "the stage is untouched" diff "$work/stage-before" <(listing "$stage")
  done
}

# The earlier installer wrote absolute paths: those below the root are read
# as relative to it, and the next manifest is written relative.
case_manifest_of_the_earlier_installer() {
  absolute_manifest() {
    [ ! -f "$manifest" ] || sed -i -e "s|^bundle\t|&$root/|" -e "s|^dir\t|&$root/|" "$manifest"
  }
  check "install for the user" run_installer install --build "$build" --user
  check "install for every user" run_installer install --build "$build" --system
  absolute_manifest
  check "install again over the earlier manifest" run_installer install --build "$build" --system
  check "the new manifest names no path by the root" lacks "$manifest" "$root"
  check "and still lists both modules" test "$(grep -c '^bundle' "$manifest")" = 2
  absolute_manifest
  check "uninstall for the user" run_installer uninstall --user
  check "the data stays for every user's module" test -f "$data/$manual_name"
  absolute_manifest
  check "uninstall for every user" run_installer uninstall --system
  check "the root is empty" test -z "$(listing "$root")"
}

# A manifest that is not as the installer writes it is reported and left as
# it is: the uninstall removes nothing, the install installs nothing. Rows:
# what was done to the manifest.
case_unreadable_manifest() {
  local rows=("CR LF line ends" "a line without a tab" "an unknown kind" "an empty line" "a symbolic link")
  local row
  for row in "${rows[@]}"; do
    echo "-- a manifest with $row"
    fresh_root
    check "install" run_installer install --build "$build" --system
    case "$row" in
      "CR LF line ends") sed -i 's/$/\r/' "$manifest" ;;
      "a line without a tab") printf 'file gui/Other.png\n' >> "$manifest" ;;
      "an unknown kind") printf 'folder\topt\n' >> "$manifest" ;;
      "an empty line") printf '\n' >> "$manifest" ;;
      "a symbolic link") mv "$manifest" "$work/listed" && ln -s "$work/listed" "$manifest" ;;
    esac
    snapshot damaged
    check "the uninstall is refused" installer_refuses uninstall --system --root "$root"
    check "it says the list cannot be read" said "cannot read the list of installed files"
    unchanged_since damaged
    check "the install is refused" installer_refuses install --build "$build" --system --root "$root"
    check "it says the list cannot be read" said "cannot read the list of installed files"
    unchanged_since damaged
  done
}

# An empty --root is refused (it meant the live system): run in a mount
# namespace whose /opt is a fresh tmpfs, so that even an installer that took
# it would write nothing outside the test.
case_empty_root_is_refused() {
  local namespace=(unshare -m --propagation private)
  am_root || namespace=(unshare -r -m --propagation private)
  if ! "${namespace[@]}" true 2> /dev/null; then
    echo "ok: skipped (no mount namespace can be made here)"
    return 0
  fi
  local action
  for action in install uninstall; do
    echo "-- $action --root ''"
    check "the installer fails" test "$("${namespace[@]}" bash -c '
      mount -t tmpfs tmpfs /opt || exit 99
      "$1" "$2" --build "$3" --root "" --user > "$4/installer.log" 2>&1
      status=$?
      find /opt -mindepth 1 > "$4/opt-after"
      echo $status' _ "$installer" "$action" "$build" "$work")" -ne 0
    check "it says the root is empty" said "--root needs a folder"
    check "nothing was written into /opt" test ! -s "$work/opt-after"
    check "no module was installed" test ! -e "$HOME/.vst3"
  done
}

# Someone without the rights to remove what is installed is told so before
# anything is removed. Rows: what they may not change.
case_uninstall_without_rights() {
  local rows=("the module and the data" "the data only")
  local row
  for row in "${rows[@]}"; do
    echo "-- no permission to change $row"
    fresh_root
    check "install for every user" run_installer install --build "$build" --system
    snapshot before
    local denied=("$data" "$data/gui") granted=()
    if [ "$row" = "the data only" ]; then granted=("$root/usr/local/lib/vst3"); else denied+=("$root/usr/local/lib/vst3"); fi
    local as_someone_else=()
    if am_root; then
      # The files are root's: the uninstall runs as nobody.
      chmod o+x "$work"
      [ ${#granted[@]} -eq 0 ] || chmod -R a+rwX "${granted[@]}"
      as_someone_else=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    else
      chmod a-w "${denied[@]}"
    fi
    if output_to "$work/installer.log" "${as_someone_else[@]}" "$installer" uninstall --system --root "$root"; then
      check "the uninstall fails" false
    else
      check "the uninstall fails" true
    fi
    am_root || chmod u+w "${denied[@]}"
    cat "$work/installer.log"
    check "it says so plainly" said "the uninstall for every user needs root"
    check "with no raw error" lacks "$work/installer.log" "rm: "
    [ ${#granted[@]} -eq 0 ] || chmod -R go-w "${granted[@]}"
    unchanged_since before
  done
}

declare -F "case_$case_name" > /dev/null || { echo "no case $case_name" >&2; exit 2; }
"case_$case_name"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
