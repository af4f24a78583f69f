#!/bin/sh
# Takes the README's picture of WWW-report.html: a small copy with one fault of each kind is
# checked by this build (report_bench's check of a given copy, with statuses as a browser
# cache could have stored them), and the report is rendered in WebKitGTK on a virtual display.
#   tools/report-screenshot.sh BUILD_DIR OUT.png
# Needs the targets report_bench and snapshot_page built, and xvfb-run.
set -eu
build=$(cd "$1" && pwd)
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
w=$work/WWW
mkdir -p "$w/sub" "$w/css" "$w/img" "$w/js" "$w/d"
printf 'lanzhou address map 1\nhost\tsite.test\n/\tindex.htm\n/list.asp?id=1\tlist.asp\n/list.asp?id=2\tlist@id=2.asp\n' >"$work/WWW.map"
cat >"$w/index.htm" <<'HTML'
<html><head><link rel=stylesheet href="/css/site.css">
<style>@import 'css/more.css'; body{background:url(img/bg.png)}</style></head><body>
<a href="a.htm">a</a> <a href="sub/">sub</a> <a href="list.asp?id=2">2</a>
<a href="http://other.example/">out</a> <a href="mailto:a@b.c">m</a>
<img src="img/a1.png" srcset="img/a1.png 1x, img/a2.png 2x" alt="">
<script src="js/app.js"></script>
</body></html>
HTML
printf '<a href="index.htm">back</a>' >"$w/a.htm"
printf '<img src="../img/bg.png"><a href="/">home</a>' >"$w/sub/index.html"
printf '<a href="?id=2">next</a>' >"$w/list.asp"
printf '<a href="list.asp?id=1">back</a>' >"$w/list@id=2.asp"
printf '@import url("more.css");\nbody{background:url(../img/bg.png)}\n' >"$w/css/site.css"
printf 'p{color:red}' >"$w/css/more.css"
for f in bg a1 a2; do printf '\211PNG\r\n' >"$w/img/$f.png"; done
printf "fetch('data.json')" >"$w/js/app.js"
# One fault of each kind.
printf '<img srcset="img/a1.png 1x, img/none-2x.png 2x">' >"$w/f1.htm"
printf '\n@import "absent.css";' >"$w/css/f2.css"
printf '<p>\n<span style="background:url(img/gone.png)">' >"$w/f3.htm"
printf '<a href="../nowhere.htm">' >"$w/d/f4.htm"
printf '<script src="http://cdn.other.example/lib.js"></script>' >"$w/f5.htm"
printf '<meta http-equiv="refresh" content="0;url=moved.htm">' >"$w/f6.htm"
printf '<a href="list.asp?id=9">' >"$w/f7.htm"
printf '<style>\np{}\nq{background:url(/img/none.gif)}</style>' >"$w/f9.htm"
# What the browser cache could have said of some of these addresses.
printf '%s\t%s\n' \
  http://site.test/img/none-2x.png 'HTTP/1.1 404 Not Found' \
  http://site.test/nowhere.htm 'HTTP/1.1 404 Not Found' \
  http://site.test/moved.htm 'HTTP/1.1 500 Internal Server Error' \
  http://cdn.other.example/lib.js 'HTTP/1.1 200 OK' >"$work/statuses.txt"
"$build/bench/report_bench" "$w" "$work" "$work/statuses.txt"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/snapshot_page" "$work/WWW-report.html" "$out" 1000
