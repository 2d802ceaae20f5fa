#!/bin/sh
# Runs a command with HOME in a fresh folder of its own, made atomically by
# mktemp, and removes the folder afterwards: test processes that ctest starts
# at the same time never share one. The folder goes below $VLM_TEST_TMP when
# that is set.
#
#   with-private-home.sh COMMAND [ARGUMENT...]
set -u
base="${VLM_TEST_TMP:-${TMPDIR:-/tmp}}"
mkdir -p "$base" || exit 1
home="$(mktemp -d "$base/home-XXXXXX")" || exit 1
HOME="$home" "$@"
status=$?
rm -rf "$home"
exit $status
