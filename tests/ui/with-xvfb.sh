#!/bin/sh
# Runs a command on a virtual X display of its own, then stops the display.
#
# The display numbers start at 200: JUCE connects to :0 when DISPLAY is not
# set, so a server there would draw in every other GUI test running at the
# same time (and take them down when it stops). Each try is atomic: Xvfb
# takes the number's lock itself and exits when another server holds it; it
# writes the number to fd 3 once it accepts connections.
set -u
# JUCE loads the X11 libraries at run time and closes them at exit, so in a
# build with AddressSanitizer the leak checker meets Xlib's own caches with no
# library left to name them by: programs with a window leave leak checking out
# (every other check stays on; without a sanitizer this does nothing).
export LSAN_OPTIONS="${LSAN_OPTIONS:-detect_leaks=0}"
dir=$(mktemp -d "${TMPDIR:-/tmp}/vlm-xvfb-XXXXXX") || exit 1
xvfb=
stop() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap stop EXIT INT TERM

start() {
  : > "$dir/display"
  Xvfb ":$1" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  tries=0
  while ! grep -q '^[0-9][0-9]*$' "$dir/display"; do
    if ! kill -0 "$xvfb" 2>/dev/null || [ "$tries" -ge 1500 ]; then
      kill "$xvfb" 2>/dev/null
      wait "$xvfb" 2>/dev/null
      xvfb=
      return 1
    fi
    tries=$((tries + 1))
    sleep 0.02
  done
}

number=$((200 + $$ % 500))
attempts=0
until start "$number"; do
  attempts=$((attempts + 1))
  if [ "$attempts" -ge 50 ]; then
    echo "with-xvfb: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  number=$((number + 1))
done

DISPLAY=":$number" "$@"
rc=$?
exit "$rc"
