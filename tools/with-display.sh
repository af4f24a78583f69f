#!/bin/sh
# Runs a command with a display of its own: a private Xvfb server on the first free display
# number (Xvfb picks it and reports it, so parallel runs never race for one), with no window
# manager. The command's exit status is the script's.
set -eu
# Listing a test program's tests opens no window: the build does it before Xvfb may be there.
for arg in "$@"; do
  [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done
dir=$(mktemp -d)
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; [ -n "$xvfb" ] && wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
# On a busy machine Xvfb now and then fails to compile its keymap and exits at start: try again.
number=""
# -noreset: a server that resets when its last client leaves leaves one that connects meanwhile
# waiting for ever.
for attempt in 1 2 3; do
  rm -f "$dir/display"
  mkfifo "$dir/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
  xvfb=$!
  read -r number <"$dir/display" || true
  [ -n "$number" ] && break
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
if [ -z "$number" ]; then
  echo "with-display.sh: Xvfb did not start after $attempt attempts:" >&2
  cat "$dir/log" >&2
  exit 1
fi
export DISPLAY=":$number"
export GDK_BACKEND=x11
set +e
"$@"
status=$?
set -e
exit "$status"
