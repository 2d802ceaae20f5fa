#!/bin/sh
# Runs a command apart from other test processes: HOME in a fresh folder of its
# own, made atomically by mktemp (below $VLM_TEST_TMP when that is set) and
# removed afterwards, and, unless DISPLAY names one, a display that cannot be
# opened, so that JUCE does not attach to whatever X server runs on :0.
#
#   run-isolated.sh COMMAND [ARGUMENT...]
set -u
base="${VLM_TEST_TMP:-${TMPDIR:-/tmp}}"
mkdir -p "$base" || exit 1
home="$(mktemp -d "$base/home-XXXXXX")" || exit 1
HOME="$home" DISPLAY="${DISPLAY:-none}" "$@"
status=$?
rm -rf "$home"
exit $status
