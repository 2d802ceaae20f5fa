#!/usr/bin/env bash
# Prints how many compile jobs this machine can take now: the cores, or JOBS
# when it is set, but never more than one job per GiB of available memory (a
# JUCE translation unit takes 0.5 to 0.75 GiB to compile), and at least one.
# The builds (Makefile, tools/windows) take their job counts from here, so that
# a build on a shared or small machine does not run it out of memory.
#
#   tools/build-jobs.sh
set -euo pipefail

jobs="${JOBS:-$(nproc)}"
case "$jobs" in
  ''|*[!0-9]*) echo "JOBS must be a number, not \"$jobs\"" >&2; exit 2 ;;
esac
available_kib="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)"
if [ -n "$available_kib" ]; then
  by_memory=$((available_kib / (1024 * 1024)))
  [ "$jobs" -le "$by_memory" ] || jobs=$by_memory
fi
[ "$jobs" -ge 1 ] || jobs=1
echo "$jobs"
