#!/usr/bin/env bash
# Fuzzes each target of a build's tests/fuzz/ folder in turn, for as long as
# asked: `make fuzz` runs it after building. Each target's corpus grows in
# corpus/<target>/ across runs; what crashes lands in findings/ and the
# fuzzing goes on (libFuzzer's fork mode), so one run collects every finding.
#
#   tests/fuzz/run-fuzzers.sh BUILD/tests/fuzz [SECONDS-PER-TARGET [PROCESSES]]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 FUZZ-BUILD-FOLDER [SECONDS [PROCESSES]]" >&2
  exit 2
fi
cd "$1"
seconds="${2:-300}"
processes="${3:-4}"

while read -r name seeds dictionary; do
  [ -n "$name" ] || continue
  mkdir -p "corpus/$name" findings
  options=(-fork="$processes" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
           -max_total_time="$seconds" -artifact_prefix="findings/$name-")
  [ -n "${dictionary:-}" ] && options+=(-dict="$dictionary")
  echo "== $name: $seconds s on $processes processes (log: $PWD/findings/$name.log)"
  started=$SECONDS
  "./$name" "${options[@]}" "corpus/$name" "$seeds" >"findings/$name.log" 2>&1 || true
  echo "   $((SECONDS - started)) s, corpus $(ls "corpus/$name" | wc -l) inputs," \
       "findings: $(ls findings | grep -c "^$name-" || true)"
  grep -E "^SUMMARY|^==[0-9]+==ERROR" "findings/$name.log" | sort | uniq -c | sort -rn | head -10 || true
done < fuzz-targets.txt
