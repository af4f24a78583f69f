#!/usr/bin/env bash
# Starts the program given as the first argument on the current display. Without a display it
# says so and fails, instead of letting the program find out.
set -euo pipefail
program="$1"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make run: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it from a desktop session, or on a virtual display: xvfb-run make run" >&2
  exit 1
fi
if [ ! -x "$program" ]; then
  echo "make run: $program was not built (is the GTK development package installed?)" >&2
  exit 1
fi
exec "$program"
