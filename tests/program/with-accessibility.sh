#!/bin/sh
# Runs a command in a session bus of its own with the accessibility bus started, so that the
# programs it starts can be read as a screen reader reads them (tests/program/accessible_tree.py).
set -eu
if [ "${LANZHOU_IN_SESSION:-}" != 1 ]; then
  LANZHOU_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT
export NO_AT_BRIDGE=0
set +e
"$@"
status=$?
set -e
exit "$status"
