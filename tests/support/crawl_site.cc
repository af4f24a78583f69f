/*
 * Builds the crawl test site on one TestServer: the constructor registers every path with its
 * status, headers and body, HTML mostly through Page, images as GIFs from TestSite::Gif, plus two
 * redirects. The three large page sources are raw strings kept in the anonymous namespace.
 * ScriptedLinks and ScriptedResources are fixed lists that tests compare with what a crawl found,
 * and the constructor reuses ScriptedResources to serve the images of /scripted.htm, so an image
 * added to that page is served only once it is also in that list.
 */
#include "tests/support/crawl_site.h"

#include "tests/support/test_site.h"

namespace lanzhou::testing {
namespace {

// The extra-header argument is given as CRLF-ended lines, so further headers are appended to this
// one, as for /busy.htm.
constexpr const char* kHtml = "Content-Type: text/html\r\n";

// Everything a reader of the page makes a browser load: a script writes a link, an image and a
// style sheet; other images come only with srcset candidates, data-src, scrolling (an observer
// and a lazy image far below), or the opening of a <details>.
constexpr const char* kScriptedPage = R"html(<!DOCTYPE html>
<html><head><title>Scripted</title>
<link rel="next" href="/page2.htm">
<script>document.write('<link rel="stylesheet" href="/css/written.css">');</script>
<style>body { margin: 0 } .tall { height: 4000px }</style>
</head><body>
<div id="links"></div>
<script>
  var a = document.createElement('a');
  a.href = '/from-script.htm';
  a.textContent = 'written by a script';
  document.getElementById('links').appendChild(a);
  var img = document.createElement('img');
  img.src = '/img/scripted.gif';
  document.body.appendChild(img);
</script>
<a href="mailto:someone@example.com">mail</a> <a href="javascript:void(0)">script</a>
<a href="#top">top</a>
<img src="/img/s1.gif" srcset="/img/s1.gif 1x, /img/s2.gif 2x,/img/s3.gif 3x">
<picture><source srcset="/img/wide.gif 2000w, /img/wider.gif 4000w" media="(min-width: 9000px)">
<img src="/img/narrow.gif"></picture>
<img data-src="/img/data-src.gif" data-srcset="/img/data-1x.gif 1x, /img/data-2x.gif 2x">
<map name="m"><area shape="rect" coords="0,0,10,10" href="/from-area.htm"></map>
<img src="/img/map.gif" usemap="#m">
<details id="more"><summary>more</summary><a href="/in-details.htm">inside</a></details>
<script>
  document.getElementById('more').addEventListener('toggle', function () {
    if (!this.open) return;
    var shown = new Image();
    shown.src = '/img/on-open.gif';
    this.appendChild(shown);
  });
</script>
<iframe src="/frame.htm" width="300" height="100"></iframe>
<div class="tall"></div>
<img id="observed" data-observe="/img/observed.gif" width="10" height="10">
<img loading="lazy" src="/img/lazy.gif" width="10" height="10">
<div id="end" style="height: 10px"></div>
<script>
  new IntersectionObserver(function (entries, observer) {
    entries.forEach(function (e) {
      if (!e.isIntersecting) return;
      e.target.src = e.target.getAttribute('data-observe');
      observer.unobserve(e.target);
    });
  }).observe(document.getElementById('observed'));
  var appended = false;
  new IntersectionObserver(function (entries) {
    if (appended || !entries[0].isIntersecting) return;
    appended = true;
    var more = document.createElement('div');
    more.style.height = '3000px';
    var link = document.createElement('a');
    link.href = '/appended.htm';
    link.textContent = 'more';
    more.appendChild(link);
    document.body.appendChild(more);
  }).observe(document.getElementById('end'));
</script>
</body></html>
)html";

// The page's scripts break every function and global a script of theirs could lean on.
constexpr const char* kHostilePage = R"html(<html><body>
<a href="/hostile-link.htm">link</a>
<img src="/img/hostile-1x.gif" srcset="/img/hostile-2x.gif 2x">
<details><summary>s</summary>hidden</details>
<script>
  Document.prototype.querySelectorAll = function () { return []; };
  Element.prototype.querySelectorAll = function () { return []; };
  Element.prototype.getAttribute = function () { return null; };
  window.URL = function () { throw new Error('no addresses here'); };
  window.Image = function () { throw new Error('no images'); };
  window.setTimeout = function () {};
  window.scrollTo = function () { throw new Error('stay'); };
  Array.from = function () { return []; };
  Promise.all = function () { return new Promise(function () {}); };
</script></body></html>
)html";

// A page that grows whenever its end comes into view, without end.
constexpr const char* kInfinitePage = R"html(<html><body style="margin: 0">
<div id="feed"><div style="height: 2000px"><a href="/more-0.htm">0</a></div></div>
<div id="end" style="height: 10px"></div>
<script>
  var count = 0;
  new IntersectionObserver(function (entries) {
    if (!entries[0].isIntersecting) return;
    var more = document.createElement('div');
    more.style.height = '2000px';
    var link = document.createElement('a');
    link.href = '/more-' + (++count) + '.htm';
    link.textContent = count;
    more.appendChild(link);
    document.getElementById('feed').appendChild(more);
  }).observe(document.getElementById('end'));
</script></body></html>
)html";

}  // namespace

CrawlSite::CrawlSite() {
  Page("/scripted.htm", kScriptedPage);
  // The iframe's page; its link to /only-in-frame.htm appears in no other page here, so a crawl
  // reaches that address only by looking inside the frame.
  Page("/frame.htm", "<html><body><a href=\"/only-in-frame.htm\">deep</a></body></html>");
  // The style sheet the scripted page writes in; its background /img/bg.gif is in
  // ScriptedResources and so is served by the loop below.
  server_.Serve("/css/written.css", "body { background: url(/img/bg.gif) }", 200,
                "Content-Type: text/css\r\n");
  // ScriptedResources mixes pages, the style sheet and images; the pages and the style sheet were
  // served above with their own content, so only the images are taken here.
  for (const std::string& path : ScriptedResources()) {
    // rfind at position 0 is a starts-with test on "/img/".
    if (path.rfind("/img/", 0) == 0) {
      // Each image's bytes come from TestSite::Gif given that image's own path.
      server_.Serve(path, TestSite::Gif(path), 200, "Content-Type: image/gif\r\n");
    }
  }
  // A pagination chain of three pages linked by rel=next and rel=prev.
  Page("/page1.htm",
       "<html><head><link rel=\"next\" href=\"/page2.htm\"></head><body>1</body></html>");
  // The next link here is relative, "page3.htm", which against /page2.htm resolves to /page3.htm,
  // so the chain is whole only when relative hrefs are resolved.
  Page("/page2.htm",
       "<html><head><link rel=\"prev\" href=\"/page1.htm\"><link rel=\"next\" "
       "href=\"page3.htm\"></head><body>2</body></html>");
  Page("/page3.htm",
       "<html><head><link rel=\"prev\" href=\"/page2.htm\"></head><body>3</body></html>");
  // Enough of a start that the engine, which looks at the first bytes to learn what they are,
  // shows it.
  server_.ServeTrickling("/endless.htm", "<html><body><!--" + std::string(2048, '-') +
                                             "--><a href=\"/before-the-end.htm\">so far</a>\n");
  // A 404 whose body is still a page naming an image, /img/from-404.gif, which is not served by
  // this site.
  server_.Serve("/missing.htm", "<html><body><img src=\"/img/from-404.gif\">gone</body></html>",
                404, kHtml);
  // Retry-After given as a number of seconds, 7.
  server_.Serve("/busy.htm", "<html><body>busy</body></html>", 429,
                std::string(kHtml) + "Retry-After: 7\r\n");
  // Retry-After given as an HTTP date long past, so any wait worked out from it comes to zero or
  // less.
  server_.Serve("/down.htm", "<html><body>down</body></html>", 503,
                std::string(kHtml) + "Retry-After: Fri, 31 Dec 1999 23:59:59 GMT\r\n");
  // Path=/ makes the cookie cover the whole site, /who.htm included.
  server_.Serve("/set-cookie.htm", "<html><body>welcome</body></html>", 200,
                std::string(kHtml) + "Set-Cookie: visitor=ann; Path=/\r\n");
  Page("/who.htm", "<html><body>who</body></html>");
  // The link is parsed before the endless script starts, so it is already in the document even
  // though the script never returns.
  Page("/stuck.htm",
       "<html><body><a href=\"/before-the-loop.htm\">so far</a>"
       "<script>for (;;) {}</script></body></html>");
  // These scripts replace DOM functions and globals of the page; its two images are served at the
  // end of the constructor.
  Page("/hostile.htm", kHostilePage);
  Page("/infinite.htm", kInfinitePage);
  // One redirect ends at a 200 page, the other at the 404 above.
  server_.Redirect("/moved.htm", "/page3.htm");
  server_.Redirect("/moved-away.htm", "/missing.htm");
  // The hostile page's images are not in ScriptedResources, so they are served here;
  // /img/hostile-2x.gif is named only in srcset.
  for (const char* path : {"/img/hostile-1x.gif", "/img/hostile-2x.gif"}) {
    server_.Serve(path, TestSite::Gif(path), 200, "Content-Type: image/gif\r\n");
  }
}

// Every page served through Page gets status 200 and only the text/html header.
void CrawlSite::Page(const std::string& path, const std::string& html) {
  server_.Serve(path, html, 200, kHtml);
}

// As paths on this site: the mailto: and javascript: links are not in the list, the bare #top
// anchor appears as /scripted.htm#top, and /page2.htm comes from link rel=next.
std::vector<std::string> CrawlSite::ScriptedLinks() {
  return {"/page2.htm",      "/from-script.htm", "/scripted.htm#top",  "/from-area.htm",
          "/in-details.htm", "/frame.htm",       "/only-in-frame.htm", "/appended.htm"};
}

// Lists every srcset candidate, s2 and s3 beside s1, and both <source> images although their media
// query (min-width: 9000px) rules them out in a normal window, plus the images that need
// scrolling, a data-observe swap or the <details> toggle.
std::vector<std::string> CrawlSite::ScriptedResources() {
  return {"/scripted.htm",     "/frame.htm",       "/css/written.css", "/img/bg.gif",
          "/img/scripted.gif", "/img/s1.gif",      "/img/s2.gif",      "/img/s3.gif",
          "/img/wide.gif",     "/img/wider.gif",   "/img/narrow.gif",  "/img/data-src.gif",
          "/img/data-1x.gif",  "/img/data-2x.gif", "/img/map.gif",     "/img/on-open.gif",
          "/img/observed.gif", "/img/lazy.gif"};
}

}  // namespace lanzhou::testing
