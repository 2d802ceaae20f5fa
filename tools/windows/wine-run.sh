#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest and for gtest_discover_tests,
# which runs each test program while building to list its tests (the
# toolchains' CMAKE_CROSSCOMPILING_EMULATOR):
#
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
#
# The program's standard input, output and error and its exit status pass
# through. Two things make it dependable where plain `wine` is not:
#
# - Wine's server for the prefix (WINEPREFIX, else ~/.wine) is started
#   first, together with Wine's own services (with /dev/null for their
#   output, which they would otherwise hold open for as long as the server
#   lives), under a lock, so that parallel test processes find one server
#   ready instead of racing to start it. A server started here ends
#   VLM_WINE_SERVER_LINGER seconds (default 60) after its last program.
# - A program that Wine failed to start is run again, up to VLM_WINE_TRIES
#   times in all (default 5), after 1, 2, 4, 8 seconds (the first wait is
#   VLM_WINE_RETRY_DELAY, default 1; each next one twice as long). Wine
#   failed to start it when it ended with a non-zero status, wrote nothing
#   to its standard output, and Wine's loader said why on standard error,
#   or when only Wine's start.exe wrote, to say why (below).
#   Wine 8 (Debian 12) on a cold prefix that another process is setting up
#   says, for a program started meanwhile: "wine: chdir to
#   /tmp/.wine-UID/server-...: No such file or directory" or "wine: fixed a
#   temporary directory error, please try running the same command again"
#   (status 1) while the server starts, and "wine: could not load
#   kernel32.dll, status c0000135" (status 53, the low byte of c0000135)
#   until the prefix's system folder is complete, which takes seconds; a
#   program it cannot find ends with 53 and "wine: failed to open ...:
#   c0000135". When the loader cannot open the program it hands it to
#   Wine's start.exe, which may fail too and then says so on standard
#   output alone: "Application could not be started, or no application
#   associated with the specified file." and "ShellExecuteEx failed:
#   REASON" (status 1; seen under many parallel test processes). A program
#   that started is never run again, whatever its result.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM.exe [ARGUMENTS...]" >&2
  exit 2
fi
tries="${VLM_WINE_TRIES:-5}"
delay="${VLM_WINE_RETRY_DELAY:-1}"
linger="${VLM_WINE_SERVER_LINGER:-60}"
prefix="${WINEPREFIX:-${HOME:-}/.wine}"

# What Wine's loader and its server connection say when the process never
# got to run (extended regular expressions, one a line).
start_failures='^wine: chdir to .*/server-
^wine: fixed a temporary directory error
^wine: could not exec (wineserver|the wine loader)
^wine: for some mysterious reason, the wine server (never started|failed to run)
^wine: a wine server seems to be running, but I cannot connect to it
^wine: Bad server socket
^wine: could not load (ntdll\.so|kernel32\.dll)
^wine: could not find BaseThreadInitThunk
^wine: failed to (open|start|load start\.exe|create main module)
^wine: init_first_thread failed'
# What Wine's start.exe writes to standard output, and nothing else, when it
# could not start the program either.
start_output_failures='^Application could not be started, or no application associated with the specified file\.$
^ShellExecuteEx failed: '

# Why Wine did not start the program of the last try, when it did not.
start_failure_reason() {
  if [ ! -s "$work/out" ]; then
    grep -E -m 1 -e "$start_failures" "$work/err"
    return
  fi
  # Any line but start.exe's is the program's own: it started.
  if tr -d '\r' <"$work/out" | grep -v -E -e '^$' -e "$start_output_failures" | grep -q .; then
    return 1
  fi
  tr -d '\r' <"$work/out" | grep -E -m 1 -e '^ShellExecuteEx failed: '
}

# Starts the prefix's server unless it runs, and Wine's services with it.
start_server() {
  mkdir -p "$prefix" || return
  (
    # Bounded: a start that hangs must not hold every other test process.
    flock -w 300 9 || exit 0
    # Status 0: started now; 2: already running (a server of its own, or
    # one that tools/windows/build.sh keeps for the whole run). Neither the
    # server nor the services may inherit the lock: they would hold it.
    if wineserver "-p$linger" >/dev/null 2>&1 9>&-; then
      wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$prefix/.vlm-wine-run.lock"
}

work="$(mktemp -d "${TMPDIR:-/tmp}/vlm-wine-run-XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT
mkfifo "$work/out.pipe" "$work/err.pipe" || exit 1

attempt=1
while :; do
  start_server
  # Both streams pass through as they come; the copies tell a program that
  # started (it wrote something) from one Wine could not start.
  tee "$work/out" <"$work/out.pipe" &
  out_copy=$!
  tee "$work/err" <"$work/err.pipe" >&2 &
  err_copy=$!
  status=0
  wine "$@" >"$work/out.pipe" 2>"$work/err.pipe" || status=$?
  # The copies are complete once both have read to the end.
  wait "$out_copy" "$err_copy"
  if [ "$status" -eq 0 ] || [ "$attempt" -ge "$tries" ]; then
    exit "$status"
  fi
  reason="$(start_failure_reason)" || exit "$status"
  attempt=$((attempt + 1))
  echo "wine-run: Wine did not start $1 (status $status: $reason); try $attempt of $tries in $delay s" >&2
  # Wine tells no one when another process has finished setting up the
  # prefix: the waits grow until it has.
  sleep "$delay"
  delay=$((delay * 2))
done
