#!/usr/bin/env bash
# The install step of `make run`: installs what `make build` made with
# tools/install.sh (the bundle for this user, or for every user as root, and
# the data folder /opt/Halvorn/Velmora 6, which needs root) and writes the
# installed bundle's path to BUILD/tools/installed-bundle.txt.
#
# Usage: tools/install-plugin.sh [BUILD_DIR]    (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-build}"
exec "$here/install.sh" install --build "$build" --bundle-record "$build/tools/installed-bundle.txt"
