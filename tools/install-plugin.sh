#!/usr/bin/env bash
# Installs what `make build` made, as a user's host would find it:
#   the VST 3 bundle        -> ~/.vst3/<bundle>.vst3 (per user)
#   the data files of resources/ -> /opt/Halvorn/<product>/ (JUCE's common
#                              application-data folder on Linux; needs root)
#   the interface pictures the build drew (BUILD/gui) -> /opt/Halvorn/<product>/gui/
# The product name is the bundle's name. Data files get mode 0644: the
# interface opens documents with xdg-open, which runs an executable file.
# Writes the installed bundle's path to BUILD/tools/installed-bundle.txt.
#
# Usage: tools/install-plugin.sh [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
record="$build/tools/plugin-bundle.txt"
if [ ! -f "$record" ]; then
  echo "no $record: configure and build first (make build)" >&2
  exit 1
fi
bundle="$(head -n 1 "$record")"
if [ ! -d "$bundle" ]; then
  echo "the module has not been built: $bundle" >&2
  exit 1
fi

vendor="Halvorn"
product="$(basename "$bundle" .vst3)"
plugins="$HOME/.vst3"
data="/opt/$vendor/$product"

mkdir -p "$plugins"
installed="$plugins/$(basename "$bundle")"
rm -rf "$installed"
cp -R "$bundle" "$installed"
echo "installed the module: $installed"

if ! mkdir -p "$data" 2>/dev/null || [ ! -w "$data" ]; then
  echo "cannot write $data: run as root to install the data files" >&2
  exit 1
fi
count=0
if [ -d resources ]; then
  (
    cd resources
    find . -mindepth 1 -type d -print0 | while IFS= read -r -d '' dir; do
      install -d -m 0755 "$data/$dir"
    done
    find . -type f -print0 | while IFS= read -r -d '' file; do
      install -m 0644 "$file" "$data/$file"
    done
  )
  count="$(find resources -type f | wc -l)"
fi
echo "installed the data files ($count from resources/): $data"

# The pictures: the folder is replaced as a whole, so none of an older build stays.
pictures="$build/gui"
if ! ls "$pictures"/*.png >/dev/null 2>&1; then
  echo "no interface pictures in $pictures: build first (make build)" >&2
  exit 1
fi
rm -rf "$data/gui"
install -d -m 0755 "$data/gui"
install -m 0644 "$pictures"/*.png "$data/gui/"
echo "installed the interface pictures ($(ls "$data/gui" | wc -l)): $data/gui"

printf '%s\n' "$installed" > "$build/tools/installed-bundle.txt"
