"""The program's own texts, read from runtime/system_texts.h, so that the session compares
captions, messages and log lines with the very bytes the program is built from."""

import re

_ENTRY = re.compile(r'X\((k\w+),\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)')
_PIECE = re.compile(r'"((?:[^"\\]|\\.)*)"')
_ESCAPES = {"r": "\r", "n": "\n", "t": "\t", "\\": "\\", '"': '"'}


def _unescape(literal):
    return re.sub(r"\\(.)", lambda m: _ESCAPES.get(m.group(1), "\\" + m.group(1)), literal)


def load(header_path):
    """A dict from constant name (kAppTitle, ...) to its text."""
    with open(header_path, encoding="utf-8") as f:
        # The table is one macro: lines end in a backslash that continues it.
        source = re.sub(r"\\\n", "\n", f.read())
    texts = {}
    for name, literals in _ENTRY.findall(source):
        texts[name] = "".join(_unescape(p) for p in _PIECE.findall(literals))
    for needed in ("kAppTitle", "kMessageCaption", "kSuccess", "kTransferring", "kAddedHttp"):
        if needed not in texts:
            raise RuntimeError(f"{header_path} does not define {needed}")
    return texts
