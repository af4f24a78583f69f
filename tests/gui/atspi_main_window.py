#!/usr/bin/python3
"""The main window as a screen reader reads it over AT-SPI.

Starts the helper that shows the main window, finds its window among the desktop's
applications and checks that every control the helper lists is there with its role, its
name, its place and size in the window, and its states. Exit status 0 when all are.
"""
import os
import subprocess
import sys
import time

import pyatspi

DEADLINE_SECONDS = 60


def walk(accessible):
    yield accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find_window(program):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or app.name != program:
                continue
            for window in app:
                if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
                    return window
        time.sleep(0.1)  # polling the bus for the window to appear
    return None


def describe(accessible):
    states = accessible.getState()
    x, y, w, h = accessible.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    return (accessible.getRoleName(), accessible.name, x, y, w, h,
            int(states.contains(pyatspi.STATE_SENSITIVE)),
            int(states.contains(pyatspi.STATE_CHECKED)))


def main():
    helper = sys.argv[1]
    env = dict(os.environ, NO_AT_BRIDGE="0")
    process = subprocess.Popen([helper], stdout=subprocess.PIPE, text=True, env=env)
    expected = []
    for line in process.stdout:
        line = line.rstrip("\n")
        if line == "ready":
            break
        role, name, x, y, w, h, sensitive, checked = line.split("\t")
        expected.append((role, name, int(x), int(y), int(w), int(h), int(sensitive), int(checked)))
    try:
        window = find_window(os.path.basename(helper))
        if window is None:
            print("the main window did not appear on the accessibility bus")
            return 1
        seen = [describe(a) for a in walk(window)]
        failed = 0
        for want in expected:
            if want not in seen:
                failed += 1
                near = [s for s in seen if s[1] == want[1]]
                print("missing:", want, "seen with that name:", near)
        passed = len(expected) - failed
        print(f"{passed} passed, {failed} failed")
        return 0 if failed == 0 and passed > 0 else 1
    finally:
        process.terminate()
        process.wait()


if __name__ == "__main__":
    sys.exit(main())
