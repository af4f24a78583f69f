"""The web sites of the session's own, on 127.0.0.1: the site that is copied, and a second
host (another port) that serves an image and a script the site uses.

A visit: the home page loads a style sheet (sent gzip-encoded, with a url() to the site's own
host written absolutely), three images of its own (one linked absolutely, one through a
redirect), and from the second host an image and a script. A link covering the top-left
600 x 300 pixels of the page leads to page two, which loads one more image. Each page sets its
title to "<name> ready" once everything it loads has arrived, so that a person can see when a
page is complete (the capture window shows the title as its caption)."""

import gzip
import http.server
import threading

HOME_READY = "E2E home ready"
TWO_READY = "E2E page two ready"
# Where a click follows the home page's link, in pixels inside the page.
LINK_POINT = (150, 150)


def gif(tag):
    """A 1 x 1 GIF; the bytes after its trailer, which decoders pass over, tell them apart."""
    pixel = bytes([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF,
                   0xFF, 0xFF, 0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
                   2, 2, 0x44, 1, 0, 0x3B])
    return pixel + tag.encode()


class Site:
    """One host. `pages` maps a path to (content type, body bytes); `redirects` maps a path to
    the path it redirects to; `gzipped` names paths sent with Content-Encoding: gzip. Every
    request is noted as (method, path, user agent)."""

    def __init__(self):
        self.pages = {}
        self.redirects = {}
        self.gzipped = set()
        self.requests = []
        self._lock = threading.Lock()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):  # noqa: N802 - the server's name for it
                site._answer(self)

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self.port = self._server.server_address[1]
        self.host = f"127.0.0.1:{self.port}"
        self.origin = f"http://{self.host}"
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def stop(self):
        self._server.shutdown()
        self._server.server_close()

    def requests_for(self, path):
        with self._lock:
            return [r for r in self.requests if r[1] == path]

    def answer(self, path):
        """(status, content type, body) as this host answers a GET of `path`, redirects
        followed, as a client that follows them sees it."""
        seen = 0
        while path in self.redirects and seen < 5:
            path, seen = self.redirects[path], seen + 1
        if path in self.pages:
            kind, body = self.pages[path]
            return 200, kind, body
        return 404, "text/html", b"<html><body>Not here</body></html>"

    def _answer(self, handler):
        # A page may be kept for its address with the query ("/list.asp?id=2"); otherwise the
        # path alone answers, whatever the query.
        path = handler.path if handler.path in self.pages else handler.path.split("?", 1)[0]
        with self._lock:
            self.requests.append(("GET", path, handler.headers.get("User-Agent", "")))
        if path in self.redirects:
            body = b"moved"
            handler.send_response(302)
            handler.send_header("Location", self.redirects[path])
        else:
            status, kind, body = self.answer(path)
            handler.send_response(status)
            handler.send_header("Content-Type", kind)
            handler.send_header("Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT")
            if path in self.gzipped:
                body = gzip.compress(body)
                handler.send_header("Content-Encoding", "gzip")
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)


def make_sites():
    """The site to copy and the second host, filled with their pages."""
    site, other = Site(), Site()
    a, b = site.origin, other.origin
    html = "text/html; charset=utf-8"
    site.pages["/"] = (html, f"""<!DOCTYPE html>
<html><head><title>E2E home</title>
<link rel="stylesheet" href="/css/site.css">
<script src="{b}/cdn/lib.js"></script>
<script>
window.addEventListener('load', function () {{
  document.title = window.libLoaded ? '{HOME_READY}' : 'E2E home without its script';
}});
</script></head>
<body style="margin:0">
<a id="next" href="{a}/pages/two.htm" style="position:absolute;left:0;top:0;width:600px;
height:300px;display:block;background:#cde">Page two</a>
<div style="position:absolute;left:0;top:320px">
<img src="{a}/img/logo.gif"> <img src="/img/old.gif"> <img src="{b}/cdn/pic.gif">
<div class="dotted">Dotted</div>
<a href="http://{site.host}/pages/never-visited.htm">not visited</a>
</div></body></html>
""".encode())
    site.pages["/css/site.css"] = ("text/css", f"""body {{ background: url(/img/back.gif) }}
.dotted {{ background: url("{a}/img/dot.gif") }}
""".encode())
    site.gzipped.add("/css/site.css")
    for tag in ("logo", "back", "dot", "new", "two"):
        site.pages[f"/img/{tag}.gif"] = ("image/gif", gif(tag))
    site.redirects["/img/old.gif"] = "/img/new.gif"
    site.pages["/pages/two.htm"] = (html, f"""<!DOCTYPE html>
<html><head><title>E2E page two</title>
<script>
window.addEventListener('load', function () {{ document.title = '{TWO_READY}'; }});
</script></head>
<body><p>Page two of the site.</p><img src="../img/two.gif">
<a href="{a}/">Home</a></body></html>
""".encode())
    other.pages["/cdn/pic.gif"] = ("image/gif", gif("other-host"))
    other.pages["/cdn/lib.js"] = ("text/javascript",
                                  b"window.libLoaded = true; // served by the second host\n")
    return site, other


SHAPES_READY = "E2E shapes ready"
NEWS = "/%E6%96%B0%E9%97%BB/%E6%8A%A5%E9%81%93.html"  # /新闻/报道.html
SPACED = "/docs/my%20file.html"
GBK = "/gb/%C4%E3%BA%C3.html"  # 你好 in GBK
# The pages that differ only in their query.
VARIANTS = ("/list.asp?id=1", "/list.asp?id=2", "/?p=2")


def make_shapes_site():
    """A site whose addresses take the shapes real sites use. Its home page loads every other
    page in a frame, so one visit loads them all: an escaped UTF-8 name, a spaced name, a GBK
    name, two pages that differ only in their query (each with an image of its own), "/?p=2"
    beside the home page, an image linked protocol-relative, and a link to "http://host"
    without its "/". Each page carries a marker of its own: `markers` maps an address to it."""
    site = Site()
    html = "text/html; charset=utf-8"
    frames = "".join(f'<iframe src="{a}" width="200" height="60"></iframe>'
                     for a in VARIANTS + (NEWS, SPACED, GBK))
    site.markers = {"/": "marker-home"}
    site.pages["/"] = (html, f"""<!DOCTYPE html>
<html><head><title>E2E shapes</title>
<script>
window.addEventListener('load', function () {{ document.title = '{SHAPES_READY}'; }});
</script></head>
<body><p>marker-home</p><a href="http://{site.host}">home itself</a>
<img src="//{site.host}/img/proto.gif">{frames}</body></html>
""".encode())
    for number in ("1", "2"):
        address = f"/list.asp?id={number}"
        site.markers[address] = f"marker-list-{number}"
        site.pages[address] = (html, f'<p>marker-list-{number}</p><img src="/img/{number}.gif">'
                               .encode())
        site.pages[f"/img/{number}.gif"] = ("image/gif", gif(f"list-{number}"))
    site.markers["/?p=2"] = "marker-post-2"
    site.pages["/?p=2"] = (html, b"<p>marker-post-2</p>")
    site.pages["/img/proto.gif"] = ("image/gif", gif("proto"))
    for address, marker in ((NEWS, "marker-news"), (SPACED, "marker-spaced")):
        site.markers[address] = marker
        site.pages[address] = (html, f"<p>{marker}</p>".encode())
    site.markers[GBK] = "marker-gbk"
    site.pages[GBK] = ("text/html; charset=gbk", "<p>marker-gbk 你好</p>".encode("gbk"))
    return site
