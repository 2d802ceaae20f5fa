#!/usr/bin/env bash
# Installs Velmora 6 on Linux from a build, or removes it again.
#
#   tools/install.sh install   [--build DIR] [--root DIR] [--user | --system] [--bundle-record FILE]
#   tools/install.sh uninstall [--root DIR] [--user | --system]
#
# What goes where:
#   the VST 3 bundle "Velmora 6.vst3"
#       as root:    /usr/local/lib/vst3/   (every user's hosts find it)
#       otherwise:  ~/.vst3/               (only this user's hosts)
#     The VST 3 format names three folders on Linux: ~/.vst3, /usr/lib/vst3
#     and /usr/local/lib/vst3. /usr/lib belongs to the distribution's package
#     manager, which may overwrite or remove what it finds there; software
#     installed by hand goes below /usr/local, which no package touches.
#   the data folder /opt/Halvorn/Velmora 6 (JUCE's common application-data
#   folder on Linux is /opt): the interface pictures in gui/ and the manual
#   "Sablewood Suite 6 Manual.pdf". It needs root unless /opt is writable.
#
# --user and --system choose the bundle folder whoever runs the script;
# --root DIR puts every path below DIR (as a staging root, or for tests);
# --build DIR is the build folder (default build); --bundle-record FILE gets
# the installed bundle's path (for `make run`).
#
# The install writes a list of what it put in place and of the folders it
# made, .install-manifest in the data folder. The uninstall removes the
# bundle and, once no installed bundle is left, exactly the listed files and
# the listed folders that are then empty. It never touches the user's own
# files (presets, preferences, log in ~/.config/Halvorn/Velmora 6).
# Installing again replaces the earlier installation; uninstalling what is
# not installed does nothing.
set -euo pipefail

vendor="Halvorn"
product="Velmora 6"
manual_name="Sablewood Suite 6 Manual.pdf"

fail() {
  echo "install.sh: $*" >&2
  exit 1
}

usage() {
  sed -n '4,5p' "$0" | sed 's/^# *//' >&2
  exit 2
}

# ---- Arguments ---------------------------------------------------------------
[ $# -ge 1 ] || usage
action="$1"
shift
case "$action" in install | uninstall) ;; *) usage ;; esac
build="build"
root=""
mode=""
record=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) [ $# -ge 2 ] || usage; build="$2"; shift 2 ;;
    --root) [ $# -ge 2 ] || usage; root="${2%/}"; shift 2 ;;
    --user) mode="user"; shift ;;
    --system) mode="system"; shift ;;
    --bundle-record) [ $# -ge 2 ] || usage; record="$2"; shift 2 ;;
    *) usage ;;
  esac
done
if [ -z "$mode" ]; then
  if [ "$(id -u)" -eq 0 ]; then mode="system"; else mode="user"; fi
fi
if [ -n "$root" ]; then
  if [ "$action" = "install" ]; then mkdir -p "$root" || fail "cannot make the root $root"; fi
  if [ -d "$root" ]; then root="$(cd "$root" && pwd)"; fi
fi
if [ "$mode" = "system" ]; then
  plugins="$root/usr/local/lib/vst3"
else
  [ -n "${HOME:-}" ] || fail "HOME is not set: no per-user VST 3 folder"
  plugins="$root$HOME/.vst3"
fi
bundle_name="$product.vst3"
installed_bundle="$plugins/$bundle_name"
data="$root/opt/$vendor/$product"
manifest="$data/.install-manifest"
# Temporary files and the staged bundle: removed when the script ends early.
cleanup=()
trap '[ ${#cleanup[@]} -eq 0 ] || rm -rf -- "${cleanup[@]}"' EXIT

# ---- The manifest --------------------------------------------------------------
# One entry a line, a kind and a path separated by a tab:
#   bundle  absolute path of an installed bundle
#   file    path of an installed data file, relative to the data folder
#   dir     absolute path of a folder an install made
manifest_entries() {  # KIND
  [ -f "$manifest" ] || return 0
  local kind path
  while IFS=$'\t' read -r kind path; do
    [ "$kind" = "$1" ] && [ -n "$path" ] && printf '%s\n' "$path"
  done < "$manifest"
  return 0
}

# Writes the manifest from the arrays bundles, files and dirs, replacing the
# old one in one step.
write_manifest() {
  local tmp entry
  tmp="$(mktemp "$data/.install-manifest.XXXXXX")"
  cleanup+=("$tmp")
  {
    for entry in "${bundles[@]}"; do printf 'bundle\t%s\n' "$entry"; done
    for entry in "${files[@]}"; do printf 'file\t%s\n' "$entry"; done
    for entry in "${dirs[@]}"; do printf 'dir\t%s\n' "$entry"; done
  } > "$tmp"
  chmod 0644 "$tmp"
  mv -f "$tmp" "$manifest"
}

# A data file path from the manifest is used only when it stays inside the
# data folder.
safe_relative() {
  case "/$1/" in
    */../* | */./* | //*) return 1 ;;
  esac
  [ -n "$1" ]
}

# ---- Folders -------------------------------------------------------------------
# The folders that making DIR would create, outermost first.
missing_folders() {  # DIR
  local dir="$1" list=()
  while [ ! -e "$dir" ]; do
    list=("$dir" "${list[@]+"${list[@]}"}")
    dir="$(dirname "$dir")"
  done
  [ ${#list[@]} -gt 0 ] && printf '%s\n' "${list[@]}"
  return 0
}

# True when DIR exists as a writable folder or can be made.
can_make() {  # DIR
  local dir="$1"
  while [ ! -e "$dir" ]; do dir="$(dirname "$dir")"; done
  [ -d "$dir" ] && [ -w "$dir" ]
}

# Makes DIR and records in the array dirs each folder that it made.
make_folder() {  # DIR
  local made
  while IFS= read -r made; do
    mkdir -m 0755 "$made"
    dirs+=("$made")
  done < <(missing_folders "$1")
}

# ---- Install -------------------------------------------------------------------
# Copies FILE to DEST through a temporary file beside it, so a reader never
# sees half a file.
install_file() {  # FILE DEST
  local tmp
  tmp="$(mktemp "$(dirname "$2")/.installing.XXXXXX")"
  cleanup+=("$tmp")
  cp "$1" "$tmp"
  chmod 0644 "$tmp"
  mv -f "$tmp" "$2"
}

# Removes the data files an earlier install listed that are not among the
# KEEP paths (relative to the data folder).
remove_listed_files() {  # KEEP...
  local file kept
  while IFS= read -r file; do
    safe_relative "$file" || continue
    for kept in "$@"; do [ "$file" = "$kept" ] && continue 2; done
    if [ -f "$data/$file" ] || [ -L "$data/$file" ]; then rm -f "$data/$file"; fi
  done < <(manifest_entries file)
}

do_install() {
  local source_record="$build/tools/plugin-bundle.txt"
  [ -f "$source_record" ] || fail "no $source_record: configure and build first (make build)"
  local bundle
  bundle="$(head -n 1 "$source_record")"
  [ -d "$bundle" ] || fail "the module has not been built: $bundle"
  [ "$(basename "$bundle")" = "$bundle_name" ] || fail "the bundle is not $bundle_name: $bundle"
  local pictures="$build/gui" manual="$build/manual/$manual_name"
  ls "$pictures"/*.png > /dev/null 2>&1 || fail "no interface pictures in $pictures: build first (make build)"
  [ -f "$manual" ] || fail "no manual at $manual: build first (make build)"

  # Nothing is changed unless both places can be written.
  can_make "$data" || fail "cannot write $data: run as root to install the data files"
  can_make "$plugins" || fail "cannot write $plugins"

  bundles=() files=() dirs=()
  local entry
  while IFS= read -r entry; do
    [ "$entry" != "$installed_bundle" ] && [ -d "$entry" ] && bundles+=("$entry")
  done < <(manifest_entries bundle)
  bundles+=("$installed_bundle")
  while IFS= read -r entry; do dirs+=("$entry"); done < <(manifest_entries dir)

  # The data. The manifest first lists the earlier install's files and the
  # build's together, so an install that stops half way still leaves
  # everything it may have written to the uninstall. The new files replace
  # the old in place; then the old ones the build no longer has go.
  make_folder "$data/gui"
  make_folder "$plugins"
  local picture
  for picture in "$pictures"/*.png; do files+=("gui/$(basename "$picture")"); done
  files+=("$manual_name")
  local new_files=("${files[@]}")
  while IFS= read -r entry; do files+=("$entry"); done < <(manifest_entries file)
  write_manifest
  files=("${new_files[@]}")
  for picture in "$pictures"/*.png; do
    install_file "$picture" "$data/gui/$(basename "$picture")"
  done
  install_file "$manual" "$data/$manual_name"
  remove_listed_files "${files[@]}"
  echo "installed the data files (${#files[@]}): $data"

  # The bundle: copied beside its place, then swapped in.
  local staged
  staged="$(mktemp -d "$plugins/.installing.XXXXXX")"
  cleanup+=("$staged")
  cp -R "$bundle/." "$staged/"
  chmod -R u+rwX,go+rX,go-w "$staged"
  rm -rf "$installed_bundle"
  mv "$staged" "$installed_bundle"
  echo "installed the module: $installed_bundle"

  write_manifest
  if [ -n "$record" ]; then
    printf '%s\n' "$installed_bundle" > "$record"
  fi
}

# ---- Uninstall -----------------------------------------------------------------
do_uninstall() {
  if [ -d "$installed_bundle" ]; then
    rm -rf "$installed_bundle"
    echo "removed the module: $installed_bundle"
  fi
  if [ ! -f "$manifest" ]; then
    echo "no installed data in $data"
    return 0
  fi

  bundles=() files=() dirs=()
  local entry listed=0
  while IFS= read -r entry; do
    if [ "$entry" = "$installed_bundle" ]; then listed=1; continue; fi
    [ -d "$entry" ] && bundles+=("$entry")
  done < <(manifest_entries bundle)
  if [ ${#bundles[@]} -gt 0 ]; then
    # Another installed bundle still needs the data; the manifest changes
    # only when it listed this one (it may belong to another user).
    if [ "$listed" -eq 0 ]; then
      echo "kept the data files for ${bundles[*]}"
      return 0
    fi
    while IFS= read -r entry; do files+=("$entry"); done < <(manifest_entries file)
    while IFS= read -r entry; do dirs+=("$entry"); done < <(manifest_entries dir)
    write_manifest
    echo "kept the data files for ${bundles[*]}"
    return 0
  fi

  remove_listed_files
  while IFS= read -r entry; do dirs+=("$entry"); done < <(manifest_entries dir)
  rm -f "$manifest"
  # Innermost first; a folder that holds anything else stays.
  local i
  for ((i = ${#dirs[@]} - 1; i >= 0; i--)); do
    rmdir "${dirs[i]}" 2> /dev/null || true
  done
  echo "removed the data files: $data"
}

case "$action" in
  install) do_install ;;
  uninstall) do_uninstall ;;
esac
