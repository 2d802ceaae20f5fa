#!/bin/sh
# Runs a command on a virtual X display of its own, then stops the display.
# Xvfb picks a free display number itself (-displayfd), so runs in parallel
# never race for one.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/vlm-xvfb-XXXXXX") || exit 1
: > "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
stop() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap stop EXIT INT TERM

# Xvfb writes the display number once it accepts connections.
tries=0
while ! grep -q '^[0-9][0-9]*$' "$dir/display"; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$tries" -ge 1500 ]; then
    echo "with-xvfb: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.02
done

DISPLAY=":$(head -n 1 "$dir/display")" "$@"
rc=$?
exit "$rc"
