"""A person at the desktop: reads the windows as a screen reader does (AT-SPI), acts only
through the X server (xdotool: pointer and keys), reads the clipboard as another program
(xclip) and takes screenshots (imagemagick). Nothing here calls into the program's code.

Every wait is for a state, polled, with a generous overall limit; a wait that runs out raises
Failure naming the state it waited for and what it saw last."""

import os
import subprocess
import time

import pyatspi

# Limits for a machine that runs other builds and tests at the same time.
DEFAULT_WAIT = float(os.environ.get("LANZHOU_E2E_WAIT", "90"))
POLL = 0.1


class Failure(Exception):
    """A step of the session did not reach the state it needed."""


def run(*argv, check=True):
    done = subprocess.run(argv, capture_output=True, text=True)
    if check and done.returncode != 0:
        raise Failure(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def wait_for(what, probe, timeout=DEFAULT_WAIT, seen=None):
    """Polls probe() until it gives a true value and returns that value. `seen` (a callable)
    describes the state when the limit passes, for the failure message."""
    end = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except (RuntimeError, LookupError, AttributeError) as e:  # a window going away
            last_error = e
        if time.monotonic() > end:
            detail = ""
            if seen is not None:
                try:
                    detail = f"; last seen: {seen()!r}"
                except Exception as e:  # noqa: BLE001 - only for the message
                    detail = f"; could not read the state: {e}"
            elif last_error is not None:
                detail = f"; last error: {last_error}"
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(POLL)


def role(acc):
    try:
        return acc.getRoleName()
    except Exception:  # noqa: BLE001 - a widget that went away has no role
        return ""


def name(acc):
    try:
        return acc.name or ""
    except Exception:  # noqa: BLE001
        return ""


def states(acc):
    try:
        return acc.getState()
    except Exception:  # noqa: BLE001
        return None


def is_showing(acc):
    s = states(acc)
    return s is not None and s.contains(pyatspi.STATE_SHOWING)


def is_sensitive(acc):
    s = states(acc)
    return s is not None and s.contains(pyatspi.STATE_SENSITIVE)


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


# Roles whose inside is a web engine's own tree: large, slow to walk and of no use here.
_OPAQUE = {"document web", "document frame", "html container"}


def walk(acc, depth=0, limit=12):
    """Every accessible below acc (acc included), the browser's page content left out."""
    yield acc
    if depth >= limit or role(acc) in _OPAQUE:
        return
    try:
        children = list(acc)
    except Exception:  # noqa: BLE001
        return
    for child in children:
        if child is not None:
            yield from walk(child, depth + 1, limit)


class Desktop:
    def __init__(self, shots_dir):
        self.shots_dir = shots_dir
        self.shot_count = 0
        os.makedirs(shots_dir, exist_ok=True)

    # -- reading ----------------------------------------------------------------------------

    def application(self, pid):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # noqa: BLE001 - an application that just ended
                continue
        return None

    def windows(self, pid):
        app = self.application(pid)
        if app is None:
            return []
        return [w for w in app if w is not None and is_showing(w)]

    def window(self, pid, title=None, roles=("frame", "dialog", "alert")):
        for w in self.windows(pid):
            if role(w) in roles and (title is None or name(w) == title):
                return w
        return None

    def wait_window(self, what, pid, title, timeout=DEFAULT_WAIT, roles=("frame", "dialog", "alert")):
        return wait_for(what, lambda: self.window(pid, title, roles), timeout,
                        seen=lambda: self.describe_windows(pid))

    def describe_windows(self, pid):
        if self.application(pid) is None:
            shown = run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False).split()
            return (f"the program is not on the accessibility bus; its visible X windows: "
                    f"{[run('xdotool', 'getwindowname', w, check=False).strip() for w in shown]}")
        return [(role(w), name(w)) for w in self.windows(pid)]

    def find(self, root, role_name, title=None):
        for acc in walk(root):
            if role(acc) == role_name and (title is None or name(acc) == title):
                return acc
        return None

    def find_all(self, root, role_name):
        return [acc for acc in walk(root) if role(acc) == role_name]

    # -- acting through the X server --------------------------------------------------------

    def x_window(self, pid, title):
        """The X window id of the program's top-level window with this title."""
        ids = run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False).split()
        for wid in ids:
            if run("xdotool", "getwindowname", wid, check=False).rstrip("\n") == title:
                return wid
        return None

    def bring_forward(self, pid, title):
        """What a person does by clicking on a window's edge: it comes to the front and takes
        the keyboard. Without a window manager that is the X server's own raise and focus."""
        wid = wait_for(f"an X window titled {title!r}", lambda: self.x_window(pid, title))
        run("xdotool", "windowraise", wid)
        run("xdotool", "windowfocus", "--sync", wid)
        return wid

    def click_at(self, x, y):
        run("xdotool", "mousemove", "--sync", str(int(x)), str(int(y)))
        run("xdotool", "click", "1")

    def click(self, acc):
        x, y, w, h = extents(acc)
        if w <= 0 or h <= 0:
            raise Failure(f"{role(acc)} {name(acc)!r} has no place on the screen")
        self.click_at(x + w / 2, y + h / 2)

    def key(self, *keys):
        run("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, text):
        run("xdotool", "type", "--delay", "30", text)

    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                              timeout=30).stdout.decode("utf-8", "replace")

    def screenshot(self, label, window_id=None):
        self.shot_count += 1
        path = os.path.join(self.shots_dir, f"{self.shot_count:02d}-{label}.png")
        run("import", "-window", window_id or "root", path, check=False)
        return path
