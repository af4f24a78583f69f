"""Several copies of the program on one desktop, as a person who opens it more than once would.

  instances_flow.py [--session instances|start_during_run] --program=PATH --system-folder=DIR --fixture-cache=PATH --texts=system_texts.h
                    --sources=DIR --shots=DIR

The first copy (in its own folder) clicks Start: its capture window opens. A second copy, in
another folder of the same user (one browser cache), clicks Start meanwhile: a message says
that another program uses the browser cache, and nothing else happens (no capture window, its
Start button as it was, the cache not emptied). The first copy browses and its run ends with
its own site in its folder; then the second copy's Start works.

A third copy starts in the first one's folder. The first starts its preview server; the third
quits: the helpers beside the program stay, and the first one's preview server goes on
answering. When the first quits too, the helpers go.

--session start_during_run: after a first run, the cache-clearing command is replaced by a
stand-in that fills the cache with thousands of pages, so that the next run works for a while.
While it works, ③.打开目录 opens the folder but Start stays off (a second run would fill the
same folders); Esc then ends the program at once.

Exit status 0 passed, 1 failed, 77 skipped (a piece of the program is not built)."""

import argparse
import contextlib
import copy
import faulthandler
import os
import sys

import desktop as desk
import user_flow as uf
from desktop import Failure, wait_for


class Instances(uf.Session):
    @contextlib.contextmanager
    def acting(self, program):
        """The session's steps act on `program` inside the block."""
        saved, self.program = self.program, program
        try:
            yield program
        finally:
            self.program = saved

    def second_user_program(self):
        """The program copied into another folder, run by the same user."""
        second = uf.Program(self.args, os.path.join(self.root, "second"))
        for key in ("HOME", "TMP", "TEMP", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            second.env[key] = self.program.env[key]
        return second

    def same_folder_program(self):
        """A second process of the first program, in its folder."""
        third = copy.copy(self.program)
        third.process = None
        third.out_path = os.path.join(self.root, "third.out")
        return third

    def cache_index(self):
        cache = os.path.join(self.program.env["HOME"], "Temporary Internet Files", "Content.IE5")
        return os.path.join(cache, "index.dat")

    def start_refused(self):
        """Clicks Start while another copy holds the cache: one message, and nothing else."""
        pid = self.program.pid
        caption = self.texts["kMessageCaption"]
        self.click_main(self.texts["kStartCaption"])
        alert = wait_for("the message that the cache is in use",
                         lambda: self.desk.window(pid, caption, ("alert", "dialog", "frame")),
                         seen=lambda: self.desk.describe_windows(pid))
        text = "\n".join(t for t in (desk.name(l) for l in self.desk.find_all(alert, "label")) if t)
        if uf.lf(text) != uf.lf(self.texts["kCacheBusy"]):
            raise Failure(f"the message reads {text!r}, not {self.texts['kCacheBusy']!r}")
        self.desk.screenshot("cache-in-use", self.desk.x_window(pid, caption))
        self.desk.bring_forward(pid, caption)
        self.desk.click(self.desk.find(alert, "push button"))
        wait_for("the message to close",
                 lambda: self.desk.window(pid, caption, ("alert", "dialog", "frame")) is None)
        self.wait_button("the Start button enabled, as it was", self.texts["kStartCaption"])
        others = [desk.name(w) for w in self.desk.windows(pid)
                  if desk.name(w) != self.texts["kAppTitle"]]
        if others:
            raise Failure(f"windows opened after the refused Start: {others}")

    def check_own_site(self):
        folder = self.program.site_folder()
        for path in ("index.htm", "pages/two.htm", "img/two.gif"):
            if not os.path.isfile(os.path.join(folder, path)):
                raise Failure(f"the first copy's site folder lacks {path}")

    def flow(self):
        first = self.program
        second = self.second_user_program()
        third = self.same_folder_program()
        self.extra = [second, third]
        typed = self.site.host + "/"

        self.start_program()
        self.type_address(typed)
        _, capture = self.start_capture()
        with self.acting(second):
            self.start_program()
            # A complete address: the only message is the one about the cache.
            self.type_address("http://" + typed)
            self.start_refused()
        if not os.path.exists(self.cache_index()):
            raise Failure("the refused Start emptied the cache the first copy is filling")
        self.browse(capture)
        self.wait_run_end()
        self.close_log()
        self.check_own_site()
        with self.acting(second):
            _, capture = self.start_capture()
            self.desk.bring_forward(second.pid, desk.name(capture))
            self.desk.key("Escape")
            self.wait_run_end()
            self.close_program()
        uf.log("the second copy's Start worked once the first had read the cache")

        with self.acting(third):
            self.start_program()
        _, port = self.start_preview()
        with self.acting(third):
            self.close_program()
        left = [h for h in uf.HELPERS if not os.path.exists(os.path.join(first.run_dir, h))]
        if left:
            raise Failure(f"the quitting copy removed {left}, which the first copy still uses")
        if not uf.port_answers(port):
            raise Failure("the quitting copy ended the first copy's preview server")
        uf.log("the helpers and the preview server stayed for the copy still running")
        self.stop_preview(port)
        self.close_program()
        self.check_helpers_gone()

    def opened_count(self):
        if not os.path.exists(self.program.opened):
            return 0
        with open(self.program.opened) as f:
            return len(f.read().splitlines())

    def start_during_run(self, fixture_cache, pages=20000, page_bytes=3000):
        self.start_program()
        self.type_address(self.site.host + "/")
        _, capture = self.start_capture()
        self.desk.bring_forward(self.program.pid, desk.name(capture))
        self.desk.key("Escape")
        self.wait_run_end()
        self.close_log()
        # From now on the cache-clearing command (looked up in the program's folder first) also
        # fills the cache with a long session's pages.
        real = os.path.join(self.program.run_dir, "system32", "RunDll32.exe")
        uf.Program.write_script(
            os.path.join(self.program.run_dir, "RunDll32.exe"),
            f'"{real}" "$@"\nstatus=$?\n"{fixture_cache}" "{self.site.origin}/" {pages} '
            f'{page_bytes} >> "{self.root}/fixture.log" 2>&1 || exit 1\nexit $status\n')
        self.click_main(self.texts["kOpenFolderCaption"])
        self.wait_button("the Start button enabled after the run", self.texts["kRunDone"])
        self.click_main(self.texts["kRunDone"])
        pid = self.program.pid
        capture = wait_for("the capture window", lambda: next(
            (w for w in self.desk.windows(pid)
             if desk.role(w) == "frame" and desk.name(w) != self.texts["kAppTitle"]), None),
            timeout=180, seen=lambda: self.desk.describe_windows(pid))
        self.desk.bring_forward(self.program.pid, desk.name(capture))
        self.desk.key("Escape")
        self.wait_button("the run to work (the saving caption)", self.texts["kSaving"],
                         sensitive=False)
        before = self.opened_count()
        self.click_main(self.texts["kOpenFolderCaption"])
        wait_for("the folder to be opened during the run", lambda: self.opened_count() > before)
        start = self.button(self.texts["kSaving"])
        if desk.is_sensitive(start):
            raise Failure("③ turned Start on while a run works")
        self.desk.screenshot("open-folder-during-run", self.raise_main())
        uf.log("Start stayed off while the run worked")
        self.close_program()
        self.check_helpers_gone()

    def run(self):
        self.extra = []
        try:
            if self.args.session == "start_during_run":
                self.start_during_run(self.args.fixture_cache)
            else:
                self.flow()
        except Failure:
            self.desk.screenshot("failure")
            for program in [self.program] + self.extra:
                if program.process:
                    uf.log(f"output of {program.out_path}:\n{program.output()[-3000:]}")
            raise
        finally:
            for program in [self.program] + self.extra:
                program.stop()
            self.site.stop()
            self.other.stop()
        uf.shutil.rmtree(self.root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--system-folder", "--fixture-cache", "--texts", "--sources", "--shots"):
        parser.add_argument(option, required=True)
    parser.add_argument("--program", default="")
    parser.add_argument("--crawl", default="")  # the argument list all sessions share
    parser.add_argument("--session", default="instances", choices=("instances", "start_during_run"))
    args = parser.parse_args()
    faulthandler.dump_traceback_later(780, exit=True)
    missing = uf.missing_pieces(args)
    if missing:
        print("SKIPPED: " + "; ".join(missing), flush=True)
        return uf.SKIP
    session = Instances(args)
    try:
        session.run()
    except Failure as e:
        uf.log(f"FAILED: {e}")
        uf.log(f"screenshots in {session.shots}; the session's folder {session.root} is kept")
        return 1
    uf.log(f"PASSED; screenshots in {session.shots}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
