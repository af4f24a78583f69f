/*
 * Writes the tree site. Each page i goes to its PagePath along with its own GIF. Then come the
 * shared style sheet, background and logo, and, when `scripted`, the script, the JSON file and the
 * extra image the JSON names. Write creates parent folders as needed, so files can be written in
 * any order.
 */
#include "bench/tree_site.h"

#include <fstream>
#include <string>

namespace lanzhou::bench {
namespace {

namespace fs = std::filesystem;

// Page 0 is the front page; page 5, for example, is /p/5.htm.
std::string PagePath(int i) { return i == 0 ? "/index.htm" : "/p/" + std::to_string(i) + ".htm"; }

std::string Page(int i, int pages, bool scripted) {
  const std::string n = std::to_string(i);
  std::string html = "<!DOCTYPE html><html><head><title>Page " + n +
                     "</title><link rel=\"stylesheet\" href=\"/css/site.css\"></head><body>"
                     "<img src=\"/img/logo.gif\"><img src=\"/img/p" +
                     n + ".gif\"><p>" + std::string(2000, 'x') + "</p>";
  if (scripted) html += "<script src=\"/js/page.js\"></script>";
  // With pages = 4 and i = 1, the candidates are 3, 4 and 2; 4 is dropped, so the page links to 3,
  // then 2.
  for (int next : {2 * i + 1, 2 * i + 2, i + 1}) {
    if (next < pages)
      html += "<a href=\"" + PagePath(next) + "\">" + std::to_string(next) + "</a> ";
  }
  return html + "</body></html>\n";
}

void Write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  // Binary mode keeps the bytes exactly as given; an existing file is overwritten.
  std::ofstream(file, std::ios::binary) << content;
}

// A one-pixel GIF, made distinct by `tag` after its end.
std::string Gif(int tag) {
  static const unsigned char kPixel[] = {
      'G', 'I',  'F',  '8',  '9',  'a',  1, 0, 1, 0,    0x80, 0, 0,    0,   0,
      0,   0xff, 0xff, 0xff, 0x21, 0xf9, 4, 1, 0, 0,    0,    0, 0x2c, 0,   0,
      0,   0,    1,    0,    1,    0,    0, 2, 2, 0x44, 1,    0, 0,    0x3b};
  // The tag is appended as decimal text. Negative tags for the shared images keep them apart from
  // the page images, which are tagged 0 and up.
  return std::string(reinterpret_cast<const char*>(kPixel), sizeof kPixel) + std::to_string(tag);
}

}  // namespace

void WriteTreeSite(const fs::path& root, int pages, bool scripted) {
  for (int i = 0; i < pages; ++i) {
    // substr(1) drops the leading slash. Joining an absolute path with / would replace `root`
    // instead of going under it.
    Write(root / PagePath(i).substr(1), Page(i, pages, scripted));
    Write(root / ("img/p" + std::to_string(i) + ".gif"), Gif(i));
  }
  Write(root / "css/site.css", "body { background: url(/img/back.gif) } p { color: #333 }\n");
  Write(root / "img/back.gif", Gif(-1));
  Write(root / "img/logo.gif", Gif(-2));
  // Unscripted sites stop here, with no script, JSON or extra image.
  if (!scripted) return;
  Write(root / "img/extra.gif", Gif(-3));
  Write(root / "data/page.json", "{\"extra\": \"/img/extra.gif\"}\n");
  Write(root / "js/page.js",
        "fetch('/data/page.json').then(r => r.json()).then(d => {\n"
        "  const picture = new Image(); picture.src = d.extra; document.body.append(picture);\n"
        "});\n");
}

}  // namespace lanzhou::bench
