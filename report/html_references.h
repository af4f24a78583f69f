// The addresses an HTML page names, read with libxml2's HTML parser (which recovers from
// broken markup as a browser does and decodes the page's character set to UTF-8): href, src,
// srcset candidates (<img> and <source>), poster, data, <link href>, <meta http-equiv=refresh>,
// and url() and @import in style attributes and <style> elements. A <base href> is kept so
// that the caller resolves against it.
#ifndef REPORT_HTML_REFERENCES_H_
#define REPORT_HTML_REFERENCES_H_

#include <string>
#include <string_view>
#include <vector>

namespace lanzhou::report {

// "<img srcset> line 4": where a reference was found, as the report says it.
std::string FoundIn(std::string_view where, int line);

struct Reference {
  std::string value;        // as written, UTF-8
  std::string where;        // "<img srcset>", "style attribute", ... (short: no allocation)
  int line = 0;             // its line in the page
  bool navigation = false;  // a link to a page (<a>, <area>, refresh), not a resource it needs
  // "<img srcset> line 4", made when the report needs it rather than for every reference.
  std::string found_in() const { return FoundIn(where, line); }
};

struct PageReferences {
  std::string base;  // the first <base href>, empty when none
  std::vector<Reference> references;
};

// The references of the page `html`, in document order. May run on any thread once
// PrepareHtmlScanning has run.
PageReferences ScanHtml(std::string_view html);

// Sets the HTML parser up for use from several threads; call before the first thread that
// scans starts.
void PrepareHtmlScanning();

// The candidate addresses of a srcset value ("a.png 1x, b.png 2x"), as the browser splits it.
std::vector<std::string> SrcsetCandidates(std::string_view srcset);

// The address of a refresh's content ("5; url=next.htm"), empty when it names none.
std::string RefreshTarget(std::string_view content);

}  // namespace lanzhou::report

#endif  // REPORT_HTML_REFERENCES_H_
