"""One session of a person with the program, from a fresh folder to a served copy.

  user_flow.py --session save_all|site_host|addresses|close_during_capture|unopened_page
               --program=PATH --crawl=PATH --system-folder=DIR --fixture-cache=PATH
               --texts=system_texts.h --sources=DIR --shots=DIR

save_all and site_host: type the site's address without "http://", click Start, answer the
messages, browse in the capture window (a click on a link), close it with Esc, wait for the
end of the run in the log panel, copy the log through the clipboard, close the log, start the
preview server and fetch every file of the copy from the address it prints, comparing it with
the site, stop the server, open the folder through a stand-in desktop handler, close the
program with Esc; then no helper is left and the site folder stays. In site_host mode the
second host's image and script stay out of the copy; in save_all mode they are in it.

addresses: the site's addresses take the shapes real sites use (escaped and spaced names, a
GBK name, pages that differ only in their query, "/?p=2" beside the home page, a
protocol-relative image, "http://host" without its "/"); one visit loads them all. Every
address, asked of the preview server as the browser wrote it, gives its own page; the copy's
links lead to the query variants on a plain static server (python's) too.

unopened_page: the person opens only the site's front page in the capture window and closes
it; the log's last line counts what the copy lacks and the report beside the copy names page
two, which was never opened. Then lanzhou-crawl, given that report, captures what it names
into the same folder: page two and its image join the copy, everything the copy held stays
byte for byte, and the new report names no page of the site that the copy still lacks.

close_during_capture: the browser cache holds thousands of pages (the stand-in for the
cache-clearing command fills it after clearing), and the program is closed while the capture
run works on them: it ends without a crash and leaves no helper process.

Exit status 0 passed, 1 failed, 77 skipped (a piece of the program is not built)."""

import argparse
import faulthandler
import json
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

import desktop as desk
import sites as site_module
import system_texts
from desktop import Failure, wait_for

# The line the check of the copy adds at the very end of the log.
CHECK_LINE = re.compile("\n检查结果: (网站完整|缺失 [0-9]+ 个资源，[0-9]+ 个仍指向网上，详见 WWW-report\\.html)\n\\Z")

SKIP = 77
HELPERS = ("pasco.exe", "cygwin1.dll", "webserver.exe")
HELPER_PROCESSES = ("pasco.exe", "webserver.exe", "cmd.exe", "rundll32.exe")
MEDIA_KINDS = (".swf", ".jpg", ".gif", ".png", ".bmp", ".tif")
# The absolute link forms the run turns into "/", in its order; %H is the site's host.
REWRITE_FORMS = ("http://%H/", "https://%H/", "http://www.%H/", "https://www.%H/",
                 "http://WWW.%H/", "https://WWW.%H/", "HTTP://WWW.%H/", "HTTPS://WWW.%H/",
                 "http://", "Http://", "https://", "Https://", "HTTP://", "HTTPS://")
PROTOCOL_RELATIVE_FORMS = ("//%H/", "//www.%H/")


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


def rewritten(body, host):
    for form in REWRITE_FORMS:
        body = body.replace(form.replace("%H", host).encode(), b"/")
    # Then the site's protocol-relative forms, where a link can begin.
    for form in PROTOCOL_RELATIVE_FORMS:
        body = re.sub(rb"(?:(?<=[ \t\r\n\f\"'`=(,>])|^)" + re.escape(form.replace("%H", host).encode()),
                      b"/", body)
    return body


def lf(text):
    return text.replace("\r\n", "\n")


class Program:
    """The built program copied into a fresh folder, with a fresh home and temporary folder,
    and the stand-in desktop handler on PATH."""

    def __init__(self, args, root):
        self.root = root
        self.run_dir = os.path.join(root, "run")
        os.makedirs(self.run_dir)
        self.exe = os.path.join(self.run_dir, "lanzhou")
        shutil.copy2(args.program, self.exe)
        shutil.copytree(args.system_folder, os.path.join(self.run_dir, "system32"))
        home = os.path.join(root, "home")
        self.tmp = os.path.join(home, "Temp")
        os.makedirs(self.tmp)
        self.opened = os.path.join(root, "opened.txt")
        bin_dir = os.path.join(root, "bin")
        os.makedirs(bin_dir)
        # The desktop's handler for "open this folder", as ShellOpen looks it up on PATH.
        for handler in ("gio", "xdg-open"):
            self.write_script(os.path.join(bin_dir, handler),
                              f'printf \'%s %s\\n\' "$(basename "$0")" "$*" >> \'{self.opened}\'\n')
        self.env = dict(os.environ)
        self.env.update({
            "HOME": home, "TMP": self.tmp, "TEMP": self.tmp,
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_RUNTIME_DIR": os.path.join(root, "xdg-runtime"),
            "PATH": bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
        })
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.out_path = os.path.join(root, "lanzhou.out")
        self.process = None

    @staticmethod
    def write_script(path, body):
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, stat.S_IRWXU)

    def start(self):
        # The screen reader's registry answers before the program starts, so that the program
        # finds it and its windows can be read.
        wait_for("the accessibility registry", lambda: desk.pyatspi.Registry.getDesktop(0) is not None)
        # Started from another folder: the program makes its own folder the current one.
        self.out = open(self.out_path, "wb")
        self.process = subprocess.Popen([self.exe], cwd=self.root, env=self.env,
                                        stdout=self.out, stderr=subprocess.STDOUT)
        log(f"started {self.exe} as process {self.process.pid}")

    @property
    def pid(self):
        return self.process.pid

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def site_folder(self):
        return os.path.join(self.run_dir, "WWW")

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def helper_processes(root):
    """Programs still running from the session's folder, as (pid, name)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink(f"/proc/{entry}/exe")
        except OSError:
            continue
        if exe.startswith(root + "/"):
            program = os.path.basename(exe.replace(" (deleted)", ""))
            if program.lower() in HELPER_PROCESSES:
                found.append((int(entry), program))
    return found


def port_answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2):
            return True
    except OSError:
        return False


def fetch(url):
    try:
        with urllib.request.urlopen(url, timeout=30) as reply:
            return reply.status, reply.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


class Session:
    def __init__(self, args):
        self.args = args
        self.texts = system_texts.load(args.texts)
        self.shots = os.path.join(args.shots, args.session)
        shutil.rmtree(self.shots, ignore_errors=True)
        self.desk = desk.Desktop(self.shots)
        self.root = tempfile.mkdtemp(prefix=f"lanzhou-{args.session}-")
        self.program = Program(args, self.root)
        self.site, self.other = site_module.make_sites()
        if args.session == "addresses":
            self.site.stop()
            self.site = site_module.make_shapes_site()
        log(f"site {self.site.origin}, second host {self.other.origin}, folder {self.root}")

    # -- the main window --------------------------------------------------------------------

    def main_window(self):
        return self.desk.window(self.program.pid, self.texts["kAppTitle"], ("frame",))

    def wait_main_window(self):
        return self.desk.wait_window("the main window", self.program.pid, self.texts["kAppTitle"],
                                     roles=("frame",))

    def control(self, role_name, title, window=None):
        root = window or self.wait_main_window()
        found = self.desk.find(root, role_name, title)
        if found is None:
            raise Failure(f"no {role_name} {title!r} in the window; it holds "
                          f"{[(desk.role(a), desk.name(a)) for a in desk.walk(root)][:80]}")
        return found

    def button(self, title):
        """A push button of the main window by its caption, whatever its state."""
        return self.control("push button", title)

    def wait_button(self, what, title, sensitive=True):
        def probe():
            b = self.desk.find(self.wait_main_window(), "push button", title)
            return b if b is not None and desk.is_showing(b) and desk.is_sensitive(b) == sensitive else None
        return wait_for(what, probe, seen=self.main_buttons)

    def main_buttons(self):
        w = self.main_window()
        if w is None:
            return "no main window"
        return [(desk.name(b), desk.is_sensitive(b), desk.is_showing(b))
                for b in self.desk.find_all(w, "push button")]

    def log_box(self):
        return self.control("text", self.texts["kLogGroup"])

    def raise_main(self):
        return self.desk.bring_forward(self.program.pid, self.texts["kAppTitle"])

    def click_main(self, title):
        self.raise_main()
        self.desk.click(self.button(title))

    # -- the steps ------------------------------------------------------------------------------

    def start_program(self):
        self.program.start()
        window = self.wait_main_window()
        self.wait_button("the Start button, enabled", self.texts["kStartCaption"])
        for helper in ("pasco.exe", "cygwin1.dll"):
            wait_for(f"{helper} written beside the program",
                     lambda h=helper: os.path.exists(os.path.join(self.program.run_dir, h)))
        self.desk.screenshot("main-window", self.raise_main())
        return window

    def choose_site_host_mode(self):
        mode = self.control("radio button", self.texts["kSiteHostMode"])
        self.raise_main()
        self.desk.click(mode)
        wait_for("site-host mode selected", lambda: desk.states(mode).contains(desk.pyatspi.STATE_CHECKED))
        other = self.control("radio button", self.texts["kSaveAllMode"])
        if desk.states(other).contains(desk.pyatspi.STATE_CHECKED):
            raise Failure("save-all mode is still selected beside site-host mode")

    def type_address(self, typed):
        box = self.control("text", self.texts["kAddressLabel"])
        self.raise_main()
        self.desk.click(box)
        self.desk.key("ctrl+a")
        self.desk.type(typed)
        wait_for(f"the address box to read {typed!r}", lambda: desk.text_of(box) == typed,
                 seen=lambda: desk.text_of(box))

    def start_capture(self, capture_title=site_module.HOME_READY):
        """Clicks Start and answers every message until the capture window shows, with the home
        page's title when capture_title is given, else with any title. Returns the messages'
        texts in their order and the capture window."""
        self.click_main(self.texts["kStartCaption"])
        messages = []
        caption = self.texts["kMessageCaption"]
        pid = self.program.pid
        while True:
            def next_window():
                alert = self.desk.window(pid, caption, ("alert", "dialog", "frame"))
                if alert is not None:
                    return ("message", alert)
                frames = [w for w in self.desk.windows(pid) if desk.role(w) == "frame" and
                          desk.name(w) != self.texts["kAppTitle"] and
                          (capture_title is None or desk.name(w) == capture_title)]
                return ("capture", frames[0]) if frames else None
            kind, window = wait_for(f"a message or the capture window titled {capture_title!r}",
                                    next_window, timeout=180,
                                    seen=lambda: self.desk.describe_windows(pid))
            if kind == "capture":
                return messages, window
            labels = [desk.name(l) for l in self.desk.find_all(window, "label")]
            text = "\n".join(t for t in labels if t)
            messages.append(text)
            log(f"message {caption!r}: {text!r}")
            self.desk.screenshot("message", self.desk.x_window(pid, caption))
            ok = self.desk.find(window, "push button")
            if ok is None:
                raise Failure(f"the message {text!r} has no button")
            self.desk.bring_forward(pid, caption)
            self.desk.click(ok)
            wait_for("the message to close", lambda w=window: not desk.is_showing(w)
                     or self.desk.window(pid, caption, ("alert", "dialog", "frame")) is None)

    def browse(self, capture):
        """In the capture window: follow the home page's link by a click, then close the window
        with Esc once page two has loaded."""
        pid = self.program.pid
        self.wait_button("the Start button, disabled, reading the fetching caption",
                         self.texts["kFetching"], sensitive=False)
        wid = self.desk.bring_forward(pid, site_module.HOME_READY)
        self.desk.screenshot("capture-window", wid)
        x, y, _, _ = desk.extents(capture)
        # The browser fills the window from 73 pixels below its top.
        lx, ly = site_module.LINK_POINT
        self.desk.click_at(x + lx, y + 73 + ly)
        self.desk.wait_window("the capture window showing page two", pid, site_module.TWO_READY,
                              roles=("frame",))
        wid = self.desk.bring_forward(pid, site_module.TWO_READY)
        self.desk.screenshot("capture-window-page-two", wid)
        self.desk.key("Escape")
        wait_for("the capture window to close",
                 lambda: self.desk.window(pid, site_module.TWO_READY, ("frame",)) is None,
                 seen=lambda: self.desk.describe_windows(pid))

    def wait_run_end(self):
        """Waits for the log panel to show the run's closing text; returns the log as the
        screen reader reads it."""
        success = lf(self.texts["kSuccess"])
        done = self.texts["kRunDone"]

        def finished():
            box = self.desk.find(self.wait_main_window(), "text", self.texts["kLogGroup"])
            if box is None or not desk.is_showing(box):
                return None
            text = lf(desk.text_of(box))
            at = text.rfind(success)
            done = at >= 0 and text.endswith("\n") and at + len(success) < len(text)
            # The check of the copy adds its line after the run's closing text.
            return text if done and CHECK_LINE.search(text) else None

        text = wait_for("the log panel to show the end of the run", finished, timeout=300,
                        seen=self.main_buttons)
        self.desk.find(self.wait_main_window(), "push button", done)  # may be covered by the panel
        self.desk.screenshot("log-panel", self.raise_main())
        return text

    def copy_log(self, shown):
        self.click_main(self.texts["kCopyCaption"])
        success = lf(self.texts["kSuccess"])
        copied = wait_for("the log on the clipboard", lambda: success in lf(self.desk.clipboard()) and
                          self.desk.clipboard(), seen=self.desk.clipboard)
        if lf(copied) != shown:
            raise Failure(f"the clipboard holds {copied!r}, the log panel shows {shown!r}")
        return copied

    def check_log(self, copied):
        text = lf(copied)
        transferring, success = lf(self.texts["kTransferring"]), lf(self.texts["kSuccess"])
        if not text.endswith("\n"):
            raise Failure(f"the log does not end with a line end: {text[-200:]!r}")
        check = CHECK_LINE.search(text)
        if check is None:
            raise Failure(f"the log does not end with the copy's check: {text[-200:]!r}")
        text = text[:check.start() + 1]
        last = text.rfind(success)
        url = text[last + len(success):-1]
        if "\n" in url:
            raise Failure(f"the closing text is not the end of the log: {text[last:]!r}")
        if transferring + url + "\n" + success + url + "\n" not in text:
            raise Failure(f"the log lacks {transferring + url!r} just before its closing text: "
                          f"{text[-400:]!r}")
        if not (url.startswith(self.site.origin) or url.startswith(self.other.origin)):
            raise Failure(f"the run quotes {url!r}, not an address of the visit")
        redirect = lf(self.texts["kDownloading"]) + self.site.origin + "/img/old.gif\n"
        if redirect not in text:
            raise Failure(f"the log does not show the redirect fetched anew ({redirect!r}): "
                          f"{text!r}")
        log(f"log: {len(text.splitlines())} lines, quoting {url}")

    def close_log(self):
        self.click_main(self.texts["kCloseCaption"])
        wait_for("the log panel to close", lambda: not desk.is_showing(self.log_box()))
        if desk.text_of(self.log_box()) != "":
            raise Failure("the log box keeps its text after Close")

    def start_preview(self):
        self.wait_button("the preview button, enabled", self.texts["kPreviewCaption"])
        self.click_main(self.texts["kPreviewCaption"])
        self.wait_button("the preview button reading the stop caption",
                         self.texts["kPreviewStopCaption"])
        found = wait_for("the preview server to print its address",
                         lambda: re.search(r"http://127\.0\.0\.1:(\d+)/", self.program.output()),
                         seen=self.program.output)
        address = found.group(0)
        server_window = wait_for("the preview server's window", lambda: next(iter(
            desk.run("xdotool", "search", "--name", "^webserver\\.exe$", check=False).split()), None))
        self.desk.screenshot("preview-server-window", server_window)
        self.desk.screenshot("desktop-with-preview")
        log(f"preview server at {address}")
        return address, int(found.group(1))

    def expected_copy(self, save_all):
        """What the visit loaded, by path in the site folder: the site's own files at their
        paths, the second host's under its host name in save-all mode."""
        paths = {"/": self.site, "/css/site.css": self.site, "/img/logo.gif": self.site,
                 "/img/old.gif": self.site, "/img/new.gif": self.site, "/img/back.gif": self.site,
                 "/img/dot.gif": self.site, "/pages/two.htm": self.site, "/img/two.gif": self.site}
        second = {f"/{self.other.host}/cdn/pic.gif", f"/{self.other.host}/cdn/lib.js"}
        return paths, second

    def site_answer_for(self, copy_path):
        """The site's own answer for a file of the copy: its address is the path in the copy,
        the second host's files lying under its host name, an index file standing for its
        folder."""
        parts = copy_path.lstrip("/").split("/")
        origin = self.site
        if parts[0] == self.other.host:
            origin, parts = self.other, parts[1:]
        if parts[-1] == "index.htm":
            parts[-1] = ""
        return origin, origin.answer("/" + "/".join(parts))

    def check_copy(self, address, save_all):
        folder = self.program.site_folder()
        on_disk = []
        for base, _, files in os.walk(folder):
            for f in files:
                on_disk.append("/" + os.path.relpath(os.path.join(base, f), folder))
        log(f"the copy holds {len(on_disk)} files: {sorted(on_disk)}")
        problems = []
        for path in sorted(on_disk):
            origin, (status, _, body) = self.site_answer_for(path)
            want = body if path.lower().endswith(MEDIA_KINDS) else rewritten(body, self.site.host)
            got_status, got = fetch(address.rstrip("/") + urllib.request.pathname2url(path))
            if got_status != 200:
                problems.append(f"{path}: the preview server answers {got_status}")
            elif got != want:
                problems.append(f"{path}: served {got[:300]!r}, the site's (links rewritten) is "
                                f"{want[:300]!r}")
        own, second = self.expected_copy(save_all)
        for path in own:
            local = "/index.htm" if path == "/" else path
            if local not in on_disk:
                problems.append(f"{path} of the site is missing from the copy")
        for path in sorted(second):
            present = path in on_disk
            if save_all and not present:
                problems.append(f"save-all mode: the second host's {path} is missing from the copy")
            if not save_all:
                if present:
                    problems.append(f"site-host mode: the second host's {path} is in the copy")
                served, _ = fetch(address.rstrip("/") + urllib.request.pathname2url(path))
                if served == 200:
                    problems.append(f"site-host mode: the preview serves {path}")
        home_status, home = fetch(address)
        if home_status != 200 or self.site.origin.encode() in home:
            problems.append(f"the copy's home page ({home_status}) still links to the live site")
        fetched_anew = [r for r in self.site.requests_for("/img/old.gif")
                        if r[2] == self.texts["kHttpAgent"]]
        if not fetched_anew:
            problems.append("the redirecting address was not fetched anew by the capture run")
        if problems:
            raise Failure("the served copy differs from the site:\n  " + "\n  ".join(problems))
        log(f"all {len(on_disk)} files of the copy served as the site has them")

    def stop_preview(self, port):
        self.click_main(self.texts["kPreviewStopCaption"])
        self.wait_button("the preview button reading its start caption again",
                         self.texts["kPreviewCaption"])
        wait_for("the preview server to end",
                 lambda: not any(n == "webserver.exe" for _, n in helper_processes(self.root)),
                 seen=lambda: helper_processes(self.root))
        wait_for(f"port {port} to stop answering", lambda: not port_answers(port))

    def open_folder(self):
        self.click_main(self.texts["kOpenFolderCaption"])
        opened = wait_for("the desktop handler to be asked to open a folder",
                          lambda: os.path.exists(self.program.opened) and
                          open(self.program.opened).read())
        want = "gio open " + self.program.site_folder() + "\n"
        if opened != want:
            raise Failure(f"the desktop handler was asked {opened!r}, not {want!r}")
        self.wait_button("the Start button enabled again", self.texts["kRunDone"])

    def close_program(self, timeout=60):
        self.raise_main()
        self.desk.key("Escape")
        code = wait_for("the program to end", lambda: self.program.process.poll() is not None,
                        timeout=timeout, seen=lambda: self.desk.describe_windows(self.program.pid))
        code = self.program.process.returncode
        if code != 0:
            raise Failure(f"the program ended with status {code} "
                          f"({'signal ' + signal.Signals(-code).name if code < 0 else 'exit'}); "
                          f"its output:\n{self.program.output()[-2000:]}")
        log("the program ended with status 0")

    def check_helpers_gone(self):
        left = [h for h in HELPERS if os.path.exists(os.path.join(self.program.run_dir, h))]
        if left:
            raise Failure(f"left in the program's folder after closing: {left}")
        wait_for("no helper process left", lambda: not helper_processes(self.root), timeout=10,
                 seen=lambda: helper_processes(self.root))

    # -- sessions ---------------------------------------------------------------------------

    def user_flow(self, save_all):
        self.start_program()
        if not save_all:
            self.choose_site_host_mode()
        typed = self.site.host + "/"
        self.type_address(typed)
        messages, capture = self.start_capture()
        want = [lf(self.texts["kAddedHttp"])]
        if [lf(m) for m in messages] != want:
            raise Failure(f"messages {messages!r}, expected {want!r}")
        self.browse(capture)
        shown = self.wait_run_end()
        copied = self.copy_log(shown)
        self.check_log(copied)
        self.close_log()
        address, port = self.start_preview()
        address_box = desk.text_of(self.control("text", self.texts["kAddressLabel"]))
        if address_box != "http://" + typed:
            raise Failure(f"the address box reads {address_box!r} after the capture")
        self.check_copy(address, save_all)
        self.stop_preview(port)
        self.open_folder()
        self.desk.screenshot("main-window-after-run", self.raise_main())
        copy_files = sum(len(f) for _, _, f in os.walk(self.program.site_folder()))
        self.close_program()
        self.check_helpers_gone()
        after = sum(len(f) for _, _, f in os.walk(self.program.site_folder()))
        if after != copy_files or after == 0:
            raise Failure(f"the site folder held {copy_files} files before closing, {after} after")

    def addresses_flow(self):
        self.start_program()
        self.type_address(self.site.host + "/")
        _, capture = self.start_capture(capture_title=site_module.SHAPES_READY)
        self.wait_button("the Start button, disabled, reading the fetching caption",
                         self.texts["kFetching"], sensitive=False)
        wid = self.desk.bring_forward(self.program.pid, site_module.SHAPES_READY)
        self.desk.screenshot("capture-window-shapes", wid)
        self.desk.key("Escape")
        wait_for("the capture window to close",
                 lambda: self.desk.window(self.program.pid, site_module.SHAPES_READY,
                                          ("frame",)) is None,
                 seen=lambda: self.desk.describe_windows(self.program.pid))
        text = self.wait_run_end()
        log(f"log:\n{text}")
        kept = lf(self.texts["kQueryVariantKept"])
        if text.count(kept) != 2:
            raise Failure(f"the log does not name two pages kept beside another ({kept!r}): "
                          f"{text!r}")
        self.close_log()
        address, port = self.start_preview()
        self.check_addresses(address.rstrip("/"))
        self.check_static_server()
        self.stop_preview(port)
        self.close_program()

    def check_addresses(self, preview):
        """Each address of the visit, asked as the browser wrote it, gives its own page; the
        images of the query pages, the protocol-relative one, and "/host" lead where they
        should."""
        problems = []
        for path, marker in sorted(self.site.markers.items()):
            status, body = fetch(preview + path)
            if status != 200 or marker.encode() not in body:
                problems.append(f"{path}: {status} {body[:200]!r}, not the page with {marker}")
        for image in ("/img/1.gif", "/img/2.gif", "/img/proto.gif"):
            status, body = fetch(preview + image)
            if status != 200 or body != self.site.answer(image)[2]:
                problems.append(f"{image}: {status} {body[:60]!r}")
        _, home = fetch(preview + "/")
        if b'src="/img/proto.gif"' not in home or f"//{self.site.host}".encode() in home:
            problems.append(f"the home page's protocol-relative image is not rewritten: {home!r}")
        status, body = fetch(preview + "/" + self.site.host)
        if status != 200 or b"marker-home" not in body:
            problems.append(f"/{self.site.host} does not lead home: {status} {body[:200]!r}")
        if problems:
            raise Failure("the preview server answers addresses wrongly:\n  " +
                          "\n  ".join(problems))
        log(f"all {len(self.site.markers)} addresses served with their own pages")

    def check_static_server(self):
        """python's static server on the copy: the home page's frames of the query pages, as
        the copy's links name them, give those pages."""
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        server = subprocess.Popen(
            [sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory",
             self.program.site_folder(), str(port)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            static = f"http://127.0.0.1:{port}"
            wait_for("the static server", lambda: port_answers(port))
            _, home = fetch(static + "/index.htm")
            # The frames stand in the order of the site's page, the query pages first.
            frames = [f.decode() for f in re.findall(rb'<iframe src="([^"]*)"', home)]
            links = dict(zip(site_module.VARIANTS, frames))
            problems = []
            for variant, link in sorted(links.items()):
                status, body = fetch(static + link)
                marker = self.site.markers[variant]
                if status != 200 or marker.encode() not in body:
                    problems.append(f"{variant} linked as {link}: {status} {body[:200]!r}")
            if len(frames) != 6 or problems:
                raise Failure(f"the static server does not follow the copy's links {frames!r} "
                              f"to the query pages: {problems}")
            log(f"the static server follows the links {links}")
        finally:
            server.terminate()
            server.wait(timeout=30)

    def unopened_page_flow(self):
        self.start_program()
        self.type_address(self.site.host + "/")
        _, capture = self.start_capture()
        pid = self.program.pid
        self.wait_button("the Start button, disabled, reading the fetching caption",
                         self.texts["kFetching"], sensitive=False)
        self.desk.screenshot("capture-window-front-page-only",
                             self.desk.bring_forward(pid, site_module.HOME_READY))
        self.desk.key("Escape")
        wait_for("the capture window to close",
                 lambda: self.desk.window(pid, site_module.HOME_READY, ("frame",)) is None,
                 seen=lambda: self.desk.describe_windows(pid))
        text = self.wait_run_end()
        check = CHECK_LINE.search(text)
        if check.group(1) == "网站完整":
            raise Failure(f"the check calls the copy whole though page two was never opened: "
                          f"{text[-300:]!r}")
        page_two = self.site.origin + "/pages/two.htm"
        first = self.read_report()
        named = [m for m in first["missing"] if m.get("address") == page_two]
        if page_two not in first["recapture"] or not named or named[0].get("path") != "pages/two.htm":
            raise Failure(f"the report does not name the unopened page {page_two}: {first!r}")
        with open(os.path.join(self.program.run_dir, "WWW-report.html"), encoding="utf-8") as f:
            if "pages/two.htm" not in f.read():
                raise Failure("WWW-report.html does not name the unopened page")
        log(f"the log ends with {check.group(0).strip()!r}; the report names {page_two}")
        self.close_log()
        before = self.copy_files()
        self.close_program()
        self.check_helpers_gone()
        self.crawl_report_into_copy(first, before, page_two)

    def read_report(self):
        with open(os.path.join(self.program.run_dir, "WWW-report.json"), encoding="utf-8") as f:
            return json.load(f)

    def copy_files(self):
        """The copy's files by path, with their bytes."""
        folder = self.program.site_folder()
        files = {}
        for base, _, names in os.walk(folder):
            for n in names:
                path = os.path.join(base, n)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, folder)] = f.read()
        return files

    def crawl_report_into_copy(self, first, before, page_two):
        """lanzhou-crawl, beside the program as a user keeps it, captures the report's
        addresses into the program's folder, where the copy is."""
        crawl = os.path.join(self.program.run_dir, "lanzhou-crawl")
        shutil.copy2(self.args.crawl, crawl)
        report = os.path.join(self.program.run_dir, "WWW-report.json")
        command = [crawl, "--seeds-from", report, "--address", self.site.origin + "/",
                   "--out", self.program.run_dir]
        log(f"running {' '.join(command)}")
        ended = subprocess.run(command, cwd=self.root, env=self.program.env, timeout=400,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = ended.stdout.decode("utf-8", "replace"), ended.stderr.decode("utf-8", "replace")
        log(f"lanzhou-crawl ended with {ended.returncode}; its standard error:\n{err}")
        if ended.returncode != 0:
            raise Failure(f"lanzhou-crawl --seeds-from failed ({ended.returncode}): {err[-2000:]}")
        check = re.search("检查结果: [^\n]*\n", out)
        if check is None:
            raise Failure(f"lanzhou-crawl printed no check of the copy: {out[-1000:]!r}")
        after = self.copy_files()
        problems = [f"{path} changed or went" for path, body in before.items()
                    if after.get(path) != body]
        for path in ("pages/two.htm", "img/two.gif"):
            _, _, body = self.site.answer("/" + path)
            want = body if path.endswith(MEDIA_KINDS) else rewritten(body, self.site.host)
            if after.get(path) != want:
                problems.append(f"{path}: {after.get(path, b'(missing)')[:200]!r}, the site's is "
                                f"{want[:200]!r}")
        # Every page the first report asked for that the site has is in the copy now: the
        # new report names none of them.
        second = self.read_report()
        still = [a for a in first["recapture"] if a in second["recapture"] and
                 self.site.answer(a[len(self.site.origin):])[0] == 200]
        if page_two in second["recapture"] or still:
            problems.append(f"the new report still names {still or [page_two]}: "
                            f"{second['recapture']!r}")
        if problems:
            raise Failure("the crawl did not fill the copy:\n  " + "\n  ".join(problems))
        log(f"the copy gained {sorted(set(after) - set(before))}; the check says "
            f"{check.group(0).strip()!r}; still asked for: {second['recapture']}")

    def close_during_capture(self, fixture_cache, pages=20000, page_bytes=3000):
        # The cache-clearing command, looked up in the program's folder first, is a stand-in
        # that runs the real one and then fills the cache with a long session's pages.
        real = os.path.join(self.program.run_dir, "system32", "RunDll32.exe")
        Program.write_script(
            os.path.join(self.program.run_dir, "RunDll32.exe"),
            f'"{real}" "$@"\nstatus=$?\n"{fixture_cache}" "{self.site.origin}/" {pages} {page_bytes} '
            f'>> "{self.root}/fixture.log" 2>&1 || exit 1\nexit $status\n')
        self.start_program()
        self.type_address(self.site.host + "/")
        # The window is closed as soon as it shows: the cache holds the long session already.
        _, capture = self.start_capture(capture_title=None)
        self.desk.bring_forward(self.program.pid, desk.name(capture))
        self.desk.key("Escape")
        saving = self.texts["kSaving"]
        self.wait_button("the capture run to start (the saving caption)", saving, sensitive=False)
        self.desk.screenshot("closing-during-capture", self.raise_main())
        self.close_program()
        if os.path.exists(self.program.site_folder()):
            raise Failure("the run had already finished when the program closed: "
                          "the fixture cache is too small for this machine")
        self.check_helpers_gone()
        log(f"closed during the run; the capture folder holds "
            f"{sum(len(f) for _, _, f in os.walk(os.path.join(self.program.run_dir, self.site.host)))}"
            f" of {pages} pages")

    def run(self):
        try:
            if self.args.session == "close_during_capture":
                self.close_during_capture(self.args.fixture_cache)
            elif self.args.session == "addresses":
                self.addresses_flow()
            elif self.args.session == "unopened_page":
                self.unopened_page_flow()
            else:
                self.user_flow(save_all=self.args.session == "save_all")
        except Failure:
            self.desk.screenshot("failure")
            log(f"the program's output:\n{self.program.output()[-3000:]}"
                if self.program.process else "the program was not started")
            raise
        finally:
            self.program.stop()
            self.site.stop()
            self.other.stop()
        shutil.rmtree(self.root, ignore_errors=True)


def missing_pieces(args):
    """The pieces this session needs that the build does not have, in words."""
    missing = []
    if not args.program or not os.path.exists(args.program):
        missing.append("the program lanzhou is not built (the main window on GTK)")
    if args.session == "unopened_page" and (not args.crawl or not os.path.exists(args.crawl)):
        missing.append("lanzhou-crawl is not built")
    for exe in ("cmd.exe", "RunDll32.exe"):
        if not os.path.exists(os.path.join(args.system_folder, exe)):
            missing.append(f"{exe} is not built in {args.system_folder}")
    if args.session != "close_during_capture" and not os.path.isdir(
            os.path.join(args.sources, "platform", "browser")):
        missing.append("the browser control that fills the cache (platform/browser) has not landed")
    if args.session != "close_during_capture" and not os.path.isdir(
            os.path.join(args.sources, "platform", "webserver")):
        missing.append("the preview server (platform/webserver) has not landed")
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--session", required=True,
                        choices=("save_all", "site_host", "addresses", "close_during_capture",
                                 "unopened_page"))
    parser.add_argument("--program", default="")
    parser.add_argument("--crawl", default="")
    parser.add_argument("--system-folder", required=True)
    parser.add_argument("--fixture-cache", required=True)
    parser.add_argument("--texts", required=True)
    parser.add_argument("--sources", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    # A call that never returns (a bus that stopped answering) ends the session with the
    # place it hung in, before the test's own time limit.
    faulthandler.dump_traceback_later(780, exit=True)
    missing = missing_pieces(args)
    if missing:
        print("SKIPPED: " + "; ".join(missing), flush=True)
        return SKIP
    session = Session(args)
    try:
        session.run()
    except Failure as e:
        log(f"FAILED: {e}")
        log(f"screenshots in {session.shots}; the session's folder {session.root} is kept")
        return 1
    log(f"PASSED; screenshots in {session.shots}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
