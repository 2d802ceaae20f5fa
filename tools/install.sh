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
# --root DIR puts every path below DIR (as a staging root, or for tests; an
# empty DIR is refused, --root / is the live system);
# --build DIR is the build folder (default build); --bundle-record FILE gets
# the installed bundle's path (for `make run`).
#
# The install writes a list of what it put in place and of the folders it
# made, .install-manifest in the data folder, with paths relative to the root
# (so a staged tree copied into place uninstalls there). The uninstall removes
# the bundle and, once no installed bundle is left, exactly the listed files
# and the listed folders that are then empty. The list is outside input: only
# folders at or below the data folder, the module folders and this product's
# bundle in them, or on the way to them, below the root, are ever removed
# (other lines are ignored with a message and left out of the next list; no
# other maker's bundle is touched); nothing is removed through a
# symbolic link; a list that cannot be read as the install writes it is left
# as it is and nothing is removed. The data folder and its gui/ must be real
# folders and, for root, root's own (with a writable /opt another user could
# have made them first); so must the module folder root installs into (with
# --user it may be in another user's HOME). It never touches the user's own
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

warn() {
  echo "install.sh: $*" >&2
}

usage() {
  sed -n '4,5p' "$0" | sed 's/^# *//' >&2
  exit 2
}

# A path as given, made absolute: the data part of the script works from
# inside the data folder.
absolute() {  # PATH
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$PWD/$1" ;;
  esac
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
    --root)
      [ $# -ge 2 ] || usage
      # An empty root would quietly mean the live system.
      [ -n "$2" ] || fail "--root needs a folder (--root / for the live system); nothing was changed"
      root="${2%/}"
      shift 2
      ;;
    --user) mode="user"; shift ;;
    --system) mode="system"; shift ;;
    --bundle-record) [ $# -ge 2 ] || usage; record="$2"; shift 2 ;;
    *) usage ;;
  esac
done
euid="$(id -u)"
if [ -z "$mode" ]; then
  if [ "$euid" -eq 0 ]; then mode="system"; else mode="user"; fi
fi
build="$(absolute "$build")"
[ -z "$record" ] || record="$(absolute "$record")"
if [ -n "$root" ]; then
  if [ "$action" = "install" ]; then mkdir -p "$root" || fail "cannot make the root $root"; fi
  if [ -d "$root" ]; then root="$(cd "$root" && pwd)"; else root="$(absolute "$root")"; fi
  [ "$root" != "/" ] || root=""
fi
system_plugins="$root/usr/local/lib/vst3"
user_plugins=""
[ -z "${HOME:-}" ] || user_plugins="$root${HOME%/}/.vst3"
if [ "$mode" = "system" ]; then
  plugins="$system_plugins"
else
  [ -n "$user_plugins" ] || fail "HOME is not set: no per-user VST 3 folder"
  plugins="$user_plugins"
fi
bundle_name="$product.vst3"
installed_bundle="$plugins/$bundle_name"
data="$root/opt/$vendor/$product"
manifest_name=".install-manifest"
manifest="$data/$manifest_name"
# Temporary files and the staged bundle: removed when the script ends early.
# Data files among them are named relative to the data folder, which is the
# working folder while they exist.
cleanup=()
trap '[ ${#cleanup[@]} -eq 0 ] || rm -rf -- "${cleanup[@]}"' EXIT

# ---- Paths below the root ----------------------------------------------------
# PATH (below the root) relative to the root.
relative() {  # PATH
  printf '%s\n' "${1#"$root"/}"
}

# A relative path without empty, "." or ".." parts: it stays below the folder
# it is joined to.
clean_relative() {  # PATH
  case "/$1/" in
    *//* | */./* | */../*) return 1 ;;
  esac
  [ -n "$1" ]
}

# True when PATH (relative to the root), or a folder on the way to it, is a
# symbolic link.
through_symlink() {  # PATH
  local path="$root" part rest="$1/"
  while [ -n "$rest" ]; do
    part="${rest%%/*}"
    rest="${rest#*/}"
    path="$path/$part"
    [ -L "$path" ] && return 0
  done
  return 1
}

# The folders an install puts things in, relative to the root: the data
# folder and the module folders. The only folders an uninstall removes are
# those on the way to them (which an install makes when they are missing),
# the data folder and any folder in it, and the module folders themselves
# with the folders of this product's bundle in them; the other makers'
# bundles beside it are not the installation's.
data_top="$(relative "$data")"
module_tops=("$(relative "$system_plugins")")
if [ -n "$user_plugins" ] && clean_relative "$(relative "$user_plugins")"; then
  module_tops+=("$(relative "$user_plugins")")
fi

owned_folder() {  # PATH (relative to the root)
  local top
  case "$1" in "$data_top" | "$data_top"/*) return 0 ;; esac
  for top in "$data_top" "${module_tops[@]}"; do
    case "$top" in "$1"/*) return 0 ;; esac
  done
  for top in "${module_tops[@]}"; do
    case "$1" in "$top" | "$top/$bundle_name" | "$top/$bundle_name"/*) return 0 ;; esac
  done
  return 1
}

# A bundle of this product in a VST 3 folder: the system's or a user's .vst3.
module_bundle() {  # PATH (relative to the root)
  [ "$1" = "$(relative "$system_plugins")/$bundle_name" ] && return 0
  case "$1" in
    .vst3/"$bundle_name" | */.vst3/"$bundle_name") return 0 ;;
  esac
  return 1
}

# An installed bundle that is still there (reached without a symbolic link).
present_bundle() {  # PATH (relative to the root)
  [ -d "$root/$1" ] && ! through_symlink "$1"
}

# ---- Folders the data goes into ------------------------------------------------
# Why DIR may not hold the installed data, or nothing. A symbolic link would
# steer the files into another folder; for root, a folder another user owns
# could be swapped for one while root works in it.
folder_problem() {  # DIR
  if [ -L "$1" ]; then
    echo "it is a symbolic link"
  elif [ ! -d "$1" ]; then
    echo "it is not a folder"
  elif [ "$euid" -eq 0 ] && [ "$(stat -c %u -- "$1")" != 0 ]; then
    echo "it is not owned by root, and root installs only into its own folders"
  fi
}

# Refuses, before anything changes, a data folder DIR that is there but may
# not be used.
check_folder() {  # DIR
  [ -e "$1" ] || [ -L "$1" ] || return 0
  local problem
  problem="$(folder_problem "$1")"
  [ -z "$problem" ] || fail "refusing to $action through $1: $problem"
}

# Makes DIR the working folder, and makes sure it is the folder that was
# checked: nothing below it is then reached through a path another user
# could change.
enter_folder() {  # DIR
  local before problem
  check_folder "$1"
  before="$(stat -c %d:%i -- "$1")"
  cd -P -- "$1" || fail "cannot enter $1"
  problem="$(folder_problem .)"
  [ -z "$problem" ] || fail "refusing to $action through $1: $problem"
  [ "$(stat -c %d:%i .)" = "$before" ] || fail "refusing to $action through $1: it was replaced while in use"
}

# ---- The manifest --------------------------------------------------------------
# One entry a line, a kind and a path separated by a tab:
#   bundle  path of an installed bundle, relative to the root
#   file    path of an installed data file, relative to the data folder
#   dir     path of a folder an install made, relative to the root
# Earlier installers wrote absolute bundle and dir paths: those below the root
# are read as relative to it.

# The entry's path relative to the root, or failure when it is not below it.
root_relative() {  # PATH
  local path="$1"
  case "$path" in
    /*)
      case "$path" in "$root"/*) path="${path#"$root"/}" ;; *) return 1 ;; esac
      ;;
  esac
  clean_relative "$path" && printf '%s\n' "$path"
}

# Reads the manifest into listed_bundles, listed_files and listed_dirs. Lines
# that name something outside this installation are left out with a message.
# Fails with manifest_problem set when the manifest is not as the install
# writes it.
read_manifest() {
  listed_bundles=() listed_files=() listed_dirs=() manifest_problem=""
  [ -e "$manifest" ] || [ -L "$manifest" ] || return 0
  if [ -L "$manifest" ] || [ ! -f "$manifest" ]; then
    manifest_problem="it is not a regular file"
    return 1
  fi
  if [ ! -r "$manifest" ]; then
    manifest_problem="it cannot be read"
    return 1
  fi
  local line kind path entry n=0 pattern=$'^(bundle|file|dir)\t([^\t\r]+)$'
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    if [[ $line == *$'\r' ]]; then
      manifest_problem="line $n ends in a carriage return (CR LF line ends)"
      return 1
    fi
    if [[ ! $line =~ $pattern ]]; then
      manifest_problem="line $n is not a kind (bundle, file or dir), a tab and a path"
      return 1
    fi
    kind="${BASH_REMATCH[1]}" path="${BASH_REMATCH[2]}"
    case "$kind" in
      bundle)
        if entry="$(root_relative "$path")" && module_bundle "$entry"; then
          listed_bundles+=("$entry")
          continue
        fi
        ;;
      dir)
        if entry="$(root_relative "$path")" && owned_folder "$entry"; then
          listed_dirs+=("$entry")
          continue
        fi
        ;;
      file)
        if clean_relative "$path"; then
          listed_files+=("$path")
          continue
        fi
        ;;
    esac
    warn "ignored line $n of $manifest ($kind $path): it names no part of this installation below ${root:-/}"
  done < "$manifest"
  return 0
}

# Writes the manifest from the arrays bundles, files and dirs, replacing the
# old one, or a link at its name, in one step (in the data folder, the
# working folder).
write_manifest() {
  local tmp entry
  tmp="$(mktemp "./$manifest_name.XXXXXX")"
  cleanup+=("$tmp")
  {
    for entry in "${bundles[@]}"; do printf 'bundle\t%s\n' "$entry"; done
    for entry in "${files[@]}"; do printf 'file\t%s\n' "$entry"; done
    for entry in "${dirs[@]}"; do printf 'dir\t%s\n' "$entry"; done
  } > "$tmp"
  chmod 0644 "$tmp"
  mv -fT -- "$tmp" "$manifest_name"
}

# ---- Folders -------------------------------------------------------------------
# The folders that making DIR would create, outermost first.
missing_folders() {  # DIR
  local dir="$1" list=()
  while [ ! -e "$dir" ] && [ ! -L "$dir" ]; do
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

# Makes DIR and records in the array dirs (relative to the root) each folder
# that it made.
make_folder() {  # DIR
  local made listed
  while IFS= read -r made; do
    mkdir -m 0755 -- "$made"
    made="$(relative "$made")"
    for listed in "${dirs[@]}"; do [ "$listed" = "$made" ] && continue 2; done
    dirs+=("$made")
  done < <(missing_folders "$1")
}

# Removes the listed folders (relative to the root) that are empty, innermost
# first; a folder that holds anything else stays.
remove_folders() {  # DIR...
  local dir
  while IFS= read -r dir; do
    if through_symlink "$dir"; then
      warn "kept $root/$dir: the way to it leads through a symbolic link"
      continue
    fi
    rmdir -- "$root/$dir" 2> /dev/null || true
  done < <(for dir in "$@"; do printf '%d\t%s\n' "${#dir}" "$dir"; done | sort -rn | cut -f 2-)
}

# ---- Data files ------------------------------------------------------------------
# Copies FILE to DEST (relative to the working folder) through a temporary
# file beside it, so a reader never sees half a file. Whatever stands at
# DEST is replaced, a symbolic link too: mv -T never moves the file into the
# folder a link leads to.
install_file() {  # FILE DEST
  local tmp
  tmp="$(mktemp "$(dirname "$2")/.installing.XXXXXX")"
  cleanup+=("$tmp")
  cp -- "$1" "$tmp"
  chmod 0644 "$tmp"
  mv -fT -- "$tmp" "$2"
}

# Removes the data file PATH (relative to the data folder, the working
# folder), entering each folder on the way as checked: never through a
# symbolic link, never a folder.
remove_data_file() {  # PATH
  (
    rest="$1"
    while [[ $rest == */* ]]; do
      part="${rest%%/*}"
      rest="${rest#*/}"
      if [ -L "$part" ]; then
        warn "kept $data/$1: the way to it leads through a symbolic link"
        exit 0
      fi
      [ -d "$part" ] || exit 0
      enter_folder "$part"
    done
    if [ -f "$rest" ] || [ -L "$rest" ]; then rm -f -- "$rest"; fi
  )
}

# Removes the listed data files that are not among the KEEP paths (relative
# to the data folder).
remove_listed_files() {  # KEEP...
  local file kept
  for file in "${listed_files[@]}"; do
    for kept in "$@"; do [ "$file" = "$kept" ] && continue 2; done
    remove_data_file "$file"
  done
}

# ---- The module ----------------------------------------------------------------
# Copies BUNDLE beside its place in the module folder, then swaps it in,
# working inside the module folder. Root enters it as checked, as it does the
# data folder: root may install for a user whose HOME it was given, where
# that user could swap a link in for a folder on the way.
install_bundle() {  # BUNDLE
  (
    if [ "$euid" -eq 0 ]; then
      enter_folder "$plugins"
    else
      cd -P -- "$plugins" || fail "cannot enter $plugins"
    fi
    staged="$(mktemp -d "./.installing.XXXXXX")"
    trap 'rm -rf -- "$staged"' EXIT
    cp -R -- "$1/." "$staged/"
    chmod -R u+rwX,go+rX,go-w "$staged"
    rm -rf -- "$bundle_name"
    mv -T -- "$staged" "$bundle_name"
  )
}

# ---- Install -------------------------------------------------------------------
do_install() {
  local source_record="$build/tools/plugin-bundle.txt"
  [ -f "$source_record" ] || fail "no $source_record: configure and build first (make build)"
  local bundle
  bundle="$(head -n 1 "$source_record")"
  [ -d "$bundle" ] || fail "the module has not been built: $bundle"
  [ "$(basename "$bundle")" = "$bundle_name" ] || fail "the bundle is not $bundle_name: $bundle"
  bundle="$(cd "$bundle" && pwd)"
  local pictures="$build/gui" manual="$build/manual/$manual_name"
  ls "$pictures"/*.png > /dev/null 2>&1 || fail "no interface pictures in $pictures: build first (make build)"
  [ -f "$manual" ] || fail "no manual at $manual: build first (make build)"

  # Nothing is changed unless both places can be written, through folders
  # that may be used, and the earlier install's list can be read.
  check_folder "$data"
  check_folder "$data/gui"
  [ "$euid" -ne 0 ] || check_folder "$plugins"
  can_make "$data" || fail "cannot write $data: run as root to install the data files"
  can_make "$plugins" || fail "cannot write $plugins"
  read_manifest || fail "cannot read the list of installed files $manifest: $manifest_problem; nothing was installed (mend the list, or remove it)"

  bundles=() files=() dirs=()
  local entry this
  this="$(relative "$installed_bundle")"
  for entry in "${listed_bundles[@]}"; do
    [ "$entry" != "$this" ] && present_bundle "$entry" && bundles+=("$entry")
  done
  bundles+=("$this")
  dirs=("${listed_dirs[@]}")

  # The data. The manifest first lists the earlier install's files and the
  # build's together, so an install that stops half way still leaves
  # everything it may have written to the uninstall. The new files replace
  # the old in place; then the old ones the build no longer has go.
  make_folder "$data/gui"
  make_folder "$plugins"
  enter_folder "$data"
  check_folder gui
  local picture
  for picture in "$pictures"/*.png; do files+=("gui/$(basename "$picture")"); done
  files+=("$manual_name")
  local new_files=("${files[@]}")
  files+=("${listed_files[@]}")
  write_manifest
  files=("${new_files[@]}")
  for picture in "$pictures"/*.png; do
    install_file "$picture" "gui/$(basename "$picture")"
  done
  install_file "$manual" "$manual_name"
  remove_listed_files "${files[@]}"
  echo "installed the data files (${#files[@]}): $data"

  install_bundle "$bundle"
  echo "installed the module: $installed_bundle"

  write_manifest
  if [ -n "$record" ]; then
    printf '%s\n' "$installed_bundle" > "$record"
  fi
}

# ---- Uninstall -----------------------------------------------------------------
# True when this user may remove PATH and everything in it.
removable_tree() {  # PATH
  [ -w "$(dirname "$1")" ] || return 1
  [ -L "$1" ] && return 0
  [ -z "$(find "$1" -type d \( ! -writable -o ! -readable -o ! -executable \) -print -quit 2> /dev/null)" ]
}

# Ends the uninstall, before anything is removed, when this user may not
# change WHAT.
need_rights() {  # WHAT
  local hint=""
  [ "$mode" != "system" ] || [ "$euid" -eq 0 ] || hint=": the uninstall for every user needs root (run it with sudo)"
  fail "no permission to remove $1$hint; nothing was removed"
}

do_uninstall() {
  check_folder "$data"
  check_folder "$data/gui"
  local have_data=0
  if [ -e "$manifest" ] || [ -L "$manifest" ]; then have_data=1; fi
  read_manifest || fail "cannot read the list of installed files $manifest: $manifest_problem; it is left as it is, and nothing was removed"

  bundles=() files=() dirs=()
  local entry this listed=0
  this="$(relative "$installed_bundle")"
  for entry in "${listed_bundles[@]}"; do
    if [ "$entry" = "$this" ]; then listed=1; continue; fi
    present_bundle "$entry" && bundles+=("$entry")
  done

  # What changes, and whether this user may change it, before anything goes.
  # With another installed bundle the data stays; the manifest changes only
  # when it listed this one (it may belong to another user).
  local remove_data=0 rewrite=0
  if [ "$have_data" -eq 1 ]; then
    if [ ${#bundles[@]} -eq 0 ]; then remove_data=1; elif [ "$listed" -eq 1 ]; then rewrite=1; fi
  fi
  if [ -d "$installed_bundle" ] && ! removable_tree "$installed_bundle"; then need_rights "$installed_bundle"; fi
  if [ "$remove_data" -eq 1 ] || [ "$rewrite" -eq 1 ]; then [ -w "$data" ] || need_rights "the data files in $data"; fi
  if [ "$remove_data" -eq 1 ] && [ -d "$data/gui" ] && [ ! -w "$data/gui" ]; then need_rights "the pictures in $data/gui"; fi

  if [ -d "$installed_bundle" ]; then
    rm -rf -- "$installed_bundle"
    echo "removed the module: $installed_bundle"
  fi
  if [ "$have_data" -eq 0 ]; then
    echo "no installed data in $data"
    return 0
  fi
  if [ ${#bundles[@]} -gt 0 ]; then
    if [ "$rewrite" -eq 1 ]; then
      enter_folder "$data"
      files=("${listed_files[@]}")
      dirs=("${listed_dirs[@]}")
      write_manifest
    fi
    local shown=()
    for entry in "${bundles[@]}"; do shown+=("$root/$entry"); done
    echo "kept the data files for ${shown[*]}"
    return 0
  fi

  enter_folder "$data"
  remove_listed_files
  rm -f -- "$manifest_name"
  cd /
  remove_folders "${listed_dirs[@]}"
  echo "removed the data files: $data"
}

case "$action" in
  install) do_install ;;
  uninstall) do_uninstall ;;
esac
