#!/bin/sh
# Runs a command in sessions of its own, as the program's GUI tests need them:
# - a process namespace of its own, where /proc lists only this command's processes: the
#   program ends "webserver.exe" by name at start and at close, and must meet the test's own
#   stand-in there, never a preview server that another test on this machine is running;
# - a session bus with the accessibility bus started, so that the program can be read as a
#   screen reader reads it (accessible_tree.py);
# - one X client that stays connected throughout: an X server resets when its last client
#   leaves, and a program that connects during that reset finds no display.
set -eu
if [ "${LANZHOU_OWN_PROCESSES:-}" != 1 ]; then
  export LANZHOU_OWN_PROCESSES=1
  if unshare --pid --fork --mount-proc true 2>/dev/null; then
    exec unshare --pid --fork --mount-proc "$0" "$@"
  fi
  echo "in-own-session.sh: no process namespace here; the program may end other tests' servers" >&2
fi
if [ "${LANZHOU_OWN_BUS:-}" != 1 ]; then
  LANZHOU_OWN_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
xprop -root -spy >/dev/null 2>&1 &
holder=$!
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
trap 'kill "$launcher" "$holder" 2>/dev/null || true' EXIT
export NO_AT_BRIDGE=0
set +e
"$@"
status=$?
set -e
exit "$status"
