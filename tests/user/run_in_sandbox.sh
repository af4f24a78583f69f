#!/bin/sh
# Runs a command as a user's desktop session of its own: private process, network and mount
# namespaces (so that ending a program by name, or binding a port, never touches another test
# or another user on the machine), a private Xvfb display without a window manager, a D-Bus
# session and the accessibility bus a screen reader uses. The command's status is the
# script's; 77 means skipped.
#
#   run_in_sandbox.sh COMMAND [ARG...]
set -eu

if [ -z "${LANZHOU_SANDBOXED:-}" ]; then
  export LANZHOU_SANDBOXED=1
  if unshare --pid --fork --mount-proc --net --kill-child true 2>/dev/null; then
    exec unshare --pid --fork --mount-proc --net --kill-child "$0" "$@"
  fi
  echo "note: no private namespaces here; the session shares processes and ports" >&2
  export LANZHOU_SANDBOXED=shared
fi
if [ "$LANZHOU_SANDBOXED" = 1 ]; then
  ip link set lo up
fi

work=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the pipe once it accepts clients. It never
# resets: by default it does when its last client leaves, and a client that connects meanwhile
# (the accessibility registry, say) waits for an answer that never comes.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
number=
read -r number <"$work/display" || true
if [ -z "$number" ]; then
  echo "run_in_sandbox.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
export GDK_BACKEND=x11
unset WAYLAND_DISPLAY
# The session's own home and runtime folder: the accessibility bus puts its socket there, and
# a socket shared with another session on the machine would mix their windows up.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
# GTK programs talk to the accessibility bus, so that their windows can be read as a screen
# reader reads them.
export NO_AT_BRIDGE=0
export GTK_A11Y=atspi

set +e
dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  # Programs started before the accessibility bus answers would never be seen on it.
  tries=0
  until gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
      --method org.a11y.Bus.GetAddress >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then echo "the accessibility bus did not start" >&2; exit 1; fi
    sleep 0.1
  done
  # ... and the registry that lists their windows must be running on it.
  a11y=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
         --method org.a11y.Bus.GetAddress | sed "s/^(.\(.*\).,)$/\1/")
  tries=0
  until gdbus call --address "$a11y" --timeout 60 --dest org.a11y.atspi.Registry \
      --object-path /org/a11y/atspi/accessible/root \
      --method org.a11y.atspi.Accessible.GetChildren >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 10 ]; then echo "the accessibility registry did not start" >&2; exit 1; fi
    sleep 1
  done
  "$@"
  status=$?
  kill $! 2>/dev/null
  exit $status' session "$@"
status=$?
set -e
exit "$status"
