#!/usr/bin/env bash
# The Windows test runner (tools/windows/wine-run.sh) with a stand-in Wine, on
# Linux: it starts the prefix's server and Wine's services before the first
# program, runs again a program that Wine failed to start (a bounded number
# of times) and never one that started, and passes the program's output and
# exit status through.
#
#   wine-run-test.sh
#
# The stand-in `wine`, `wineserver` and `sleep` lie first in PATH (the waits
# between tries are logged, not waited). The stand-in wine
# takes, for each program it is asked to start, the next line of a queue of
# start failures ("STATUS|ACTION|MESSAGE": it writes MESSAGE to standard
# error, or with ACTION stdout to standard output as printf's %b reads it,
# and ends with STATUS; ACTION stop-server stops the server first); with
# the queue empty it runs the program as a command. Both write what they did
# to a log.
set -euo pipefail

runner="$(cd "$(dirname "$0")/../../tools/windows" && pwd)/wine-run.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/vlm-wine-run-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

cat > "$work/bin/wineserver" <<'EOF'
#!/usr/bin/env bash
# -pN: starts the server unless one runs (status 2), as wineserver does.
case "$1" in
  -p*)
    if mkdir "$FAKE_WINE/server" 2>/dev/null; then
      echo "server started for $WINEPREFIX" >> "$FAKE_WINE/log"
      exit 0
    fi
    exit 2 ;;
  *) echo "unexpected wineserver $*" >> "$FAKE_WINE/log"; exit 1 ;;
esac
EOF
cat > "$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
if [ "$*" = "cmd /c exit" ]; then
  [ -d "$FAKE_WINE/server" ] || { echo "services without a server" >> "$FAKE_WINE/log"; exit 1; }
  echo "services with output to $(readlink /proc/$$/fd/1)" >> "$FAKE_WINE/log"
  exit 0
fi
[ -d "$FAKE_WINE/server" ] || echo "program started without a server" >> "$FAKE_WINE/log"
echo "start $*" >> "$FAKE_WINE/log"
failure="$(flock "$FAKE_WINE/queue.lock" sh -c 'head -n 1 "$1" && sed -i 1d "$1"' - "$FAKE_WINE/queue")"
if [ -n "$failure" ]; then
  IFS='|' read -r status action message <<<"$failure"
  [ "$action" != stop-server ] || rmdir "$FAKE_WINE/server"
  if [ "$action" = stdout ]; then
    printf '%b\n' "$message"
  else
    echo "$message" >&2
  fi
  exit "$status"
fi
exec "$@"
EOF
cat > "$work/bin/sleep" <<'EOF'
#!/usr/bin/env bash
echo "wait $*" >> "$FAKE_WINE/log"
EOF
chmod +x "$work/bin/wine" "$work/bin/wineserver" "$work/bin/sleep"
export PATH="$work/bin:$PATH"

failures=0
fail() {
  echo "FAIL ($case_name): $*" >&2
  failures=$((failures + 1))
}
count() { grep -c -e "$1" "$FAKE_WINE/log" || true; }

# A fresh stand-in state and prefix (not made yet: the runner makes it).
fresh() {
  export FAKE_WINE="$work/$case_name" WINEPREFIX="$work/$case_name/prefix"
  mkdir -p "$FAKE_WINE"
  : > "$FAKE_WINE/log"
  : > "$FAKE_WINE/queue"
}

# What Wine 8 says when it could not start a program (queue lines).
declare -A start_failure=(
  [chdir_race]='1||wine: chdir to /tmp/.wine-0/server-803-2a : No such file or directory'
  [tmpdir_race]='1||wine: fixed a temporary directory error, please try running the same command again'
  [no_kernel32]='53||wine: could not load kernel32.dll, status c0000135'
  [not_found]='53||wine: failed to open "C:\\tests\\gone.exe": c0000135'
  [server_gone]='1|stop-server|wine: a wine server seems to be running, but I cannot connect to it.'
  [start_exe]='1|stdout|Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.\r'
)

# case | queued start failures (names above, separated by ;) | program (a shell command)
#      | status | standard output (as printf's %b reads it) | Wine starts | server starts | waits before the tries
#      | text on standard error
while IFS='|' read -r case_name queued program status out starts servers waits err; do
  fresh
  IFS=';' read -r -a lines <<<"$queued"
  for line in "${lines[@]}"; do
    [ -z "$line" ] || printf '%s\n' "${start_failure[$line]}" >> "$FAKE_WINE/queue"
  done
  got=0
  "$runner" sh -c "$program" > "$work/$case_name/out" 2> "$work/$case_name/err" || got=$?
  [ "$got" -eq "$status" ] || fail "status $got, not $status"
  [ "$(cat "$work/$case_name/out")" = "$(printf '%b' "$out")" ] || fail "output \"$(cat "$work/$case_name/out")\", not \"$(printf '%b' "$out")\""
  [ "$(count '^start ')" -eq "$starts" ] || fail "$(count '^start ') starts, not $starts"
  [ "$(count "^server started for $WINEPREFIX\$")" -eq "$servers" ] || fail "$(count '^server started') server starts, not $servers"
  [ "$(sed -n 's/^wait //p' "$FAKE_WINE/log" | paste -s -d ' ')" = "$waits" ] \
    || fail "waits \"$(sed -n 's/^wait //p' "$FAKE_WINE/log" | paste -s -d ' ')\", not \"$waits\""
  [ -z "$err" ] || grep -qF -e "$err" "$work/$case_name/err" || fail "standard error lacks \"$err\": $(cat "$work/$case_name/err")"
  [ "$(head -n 1 "$FAKE_WINE/log")" = "server started for $WINEPREFIX" ] || fail "the server was not started first"
  [ "$(count '^services with output to /dev/null$')" -eq "$servers" ] || fail "not one services start on /dev/null per server start"
  [ "$(count 'without a server\|unexpected')" -eq 0 ] || fail "$(cat "$FAKE_WINE/log")"
done <<'CASES'
runs at once||echo ran; echo said >&2|0|ran|1|1||said
a failing test is not run again||echo "[  FAILED  ] A.B"; exit 1|1|[  FAILED  ] A.B|1|1||
a silent failure without Wine's word is not run again||echo oops >&2; exit 1|1||1|1||oops
a started program that names a Wine start failure is not run again||echo started; echo 'wine: failed to open "x.exe": c0000135' >&2; exit 53|53|started|1|1||
its exit status passes through||exit 7|7||1|1||
a server that another process was starting|chdir_race|echo ran|0|ran|2|1|1|Wine did not start sh (status 1: wine: chdir to
a temporary directory error twice|tmpdir_race;tmpdir_race|echo ran|0|ran|3|1|1 2|try 3 of 5 in 2 s
a prefix that another process is setting up|no_kernel32;no_kernel32;no_kernel32|echo ran|0|ran|4|1|1 2 4|could not load kernel32.dll
a program that never starts is tried five times|not_found;not_found;not_found;not_found;not_found;not_found|echo ran|53||5|1|1 2 4 8|c0000135
a server that went away is started again|server_gone|echo ran|0|ran|2|2|1|cannot connect
start.exe that could not start it either|start_exe;start_exe|echo ran|0|Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.\r\nApplication could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.\r\nran|3|1|1 2|(status 1: ShellExecuteEx failed: Internal error.)
a program that says start.exe's words and more is not run again||echo 'Application could not be started, or no application associated with the specified file.'; echo 'ShellExecuteEx failed: x'; echo 'B.C'; exit 1|1|Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: x\nB.C|1|1||
CASES

# A server that already runs (tools/windows/build.sh keeps one) is used as
# it is: no second server, no second start of the services.
case_name="a running server"
fresh
mkdir "$FAKE_WINE/server"
"$runner" sh -c 'echo ran' > /dev/null 2>&1 || fail "the program failed"
[ "$(count '^server started\|^services')" -eq 0 ] || fail "started again: $(cat "$FAKE_WINE/log")"
[ "$(count '^start ')" -eq 1 ] || fail "not one start"

# Test processes started together: one starts the server and the services,
# and none starts its program before the services are up.
case_name="parallel test processes"
fresh
pids=()
for i in 1 2 3 4 5 6; do
  "$runner" sh -c "echo ran $i" > "$work/$case_name/out$i" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || fail "a program failed"
done
[ "$(count '^server started')" -eq 1 ] || fail "$(count '^server started') server starts"
[ "$(count '^services')" -eq 1 ] || fail "$(count '^services') services starts"
[ "$(count '^start ')" -eq 6 ] || fail "$(count '^start ') program starts"
first_program="$(grep -n -m 1 '^start ' "$FAKE_WINE/log" | cut -d: -f1)"
services_line="$(grep -n -m 1 '^services' "$FAKE_WINE/log" | cut -d: -f1)"
[ "$services_line" -lt "$first_program" ] || fail "a program started before the services: $(cat "$FAKE_WINE/log")"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every case ran as expected"
