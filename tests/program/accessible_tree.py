#!/usr/bin/python3
"""Prints the windows and controls of a running program as a screen reader sees them.

Usage: accessible_tree.py PID

One line per accessible object of the program with process id PID, depth first:
  depth<TAB>role<TAB>name<TAB>states<TAB>text
where states is a comma-separated subset of showing, sensitive, checked, and text is the
content of an entry or text view with line ends written as \\n. Exits with 1 when no such
program is on the accessibility bus.
"""
import sys

import pyatspi

STATES = (("showing", pyatspi.STATE_SHOWING), ("sensitive", pyatspi.STATE_SENSITIVE),
          ("checked", pyatspi.STATE_CHECKED))


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return ""
    content = text.getText(0, text.characterCount)
    return content.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def walk(node, depth, out):
    states = node.getState()
    shown = ",".join(name for name, state in STATES if states.contains(state))
    name = (node.name or "").replace("\t", " ").replace("\n", "\\n")
    out.append("%d\t%s\t%s\t%s\t%s" % (depth, node.getRoleName(), name, shown, text_of(node)))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:  # an application that went away meanwhile
            continue
        out = []
        for j in range(app.childCount):
            window = app.getChildAtIndex(j)
            if window is not None:  # a window that went away meanwhile (the check's hidden views)
                walk(window, 0, out)
        sys.stdout.write("\n".join(out) + "\n")
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
