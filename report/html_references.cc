#include "report/html_references.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "report/css_references.h"
#include "report/escaped_text.h"

namespace lanzhou::report {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// `wanted` is in lower case; most names differ from it in their first letter already.
bool Is(const xmlChar* name, const char* wanted) {
  return name != nullptr && (name[0] | 0x20) == wanted[0] &&
         strcasecmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

const char* Text(const xmlChar* text) {
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// An element's start tag as the parser hands it over: its name and its attributes as pairs
// of name and value (entities resolved, UTF-8), ended by a null name.
struct StartTag {
  const xmlChar* name;
  const xmlChar** attributes;

  std::string Attribute(const char* wanted) const {
    for (const xmlChar** a = attributes; a != nullptr && a[0] != nullptr; a += 2)
      if (Is(a[0], wanted)) return Text(a[1]);
    return "";
  }
};

// The words of a rel attribute, in lower case.
std::vector<std::string> RelWords(const std::string& rel) {
  std::vector<std::string> words(1);
  for (char c : rel) {
    if (IsSpace(c)) {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back() += static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    }
  }
  return words;
}

bool RelHasAny(const std::string& rel, std::initializer_list<std::string_view> wanted) {
  const std::vector<std::string> words = RelWords(rel);
  return std::any_of(words.begin(), words.end(), [&wanted](const std::string& word) {
    return std::find(wanted.begin(), wanted.end(), word) != wanted.end();
  });
}

// <link rel=...> that point to other documents rather than to what the page needs to show.
bool LinkIsNavigation(const std::string& rel) {
  return RelHasAny(rel, {"canonical", "alternate", "next", "prev", "author", "help", "license",
                         "search", "bookmark", "shortlink", "archives", "edituri", "pingback"});
}
// <link rel=...> that only name a host to connect to early.
bool LinkNamesHostOnly(const std::string& rel) {
  return RelHasAny(rel, {"dns-prefetch", "preconnect"});
}

// Collects the references from the parser's events: no document tree is built, so a page
// costs its parse and no more, and deep nesting cannot exhaust the stack.
class Walker {
 public:
  explicit Walker(PageReferences& out) : out_(out) {}

  void Start(const StartTag& tag, int line) {
    if (Is(tag.name, "style")) {
      in_style_ = true;
      style_.clear();
      style_line_ = line;
    }
    if (Is(tag.name, "base") && out_.base.empty()) out_.base = tag.Attribute("href");
    if (Is(tag.name, "meta") &&
        Is(reinterpret_cast<const xmlChar*>(tag.Attribute("http-equiv").c_str()), "refresh")) {
      std::string target = RefreshTarget(tag.Attribute("content"));
      if (!target.empty()) Add(target, "<meta refresh>", line, true);
    }
    for (const xmlChar** a = tag.attributes; a != nullptr && a[0] != nullptr; a += 2)
      VisitAttribute(tag, a[0], Text(a[1]), line);
  }

  void End(const xmlChar* name) {
    if (!in_style_ || !Is(name, "style")) return;
    in_style_ = false;
    AddCss(style_, "<style>", style_line_);
  }

  void Characters(const xmlChar* text, int length) {
    if (in_style_ && length > 0) style_.append(reinterpret_cast<const char*>(text), length);
  }

 private:
  void Add(std::string value, std::string where, int line, bool navigation) {
    out_.references.push_back({std::move(value), std::move(where), line, navigation});
  }

  void AddCss(std::string_view css, const char* where, int line) {
    for (CssReference& ref : ScanCss(css, line))
      Add(std::move(ref.value), ref.import ? std::string(where) + " @import" : where, ref.line,
          false);
  }

  // "<img srcset>": the element and the attribute a reference was found in.
  static std::string Where(const StartTag& tag, const xmlChar* name) {
    std::string where = "<";
    where.append(Text(tag.name)).append(" ").append(Text(name)).append(">");
    return where;
  }

  // Whether an attribute of this name may hold a reference: its first letter is that of
  // one that does. Most attributes (class, id, alt, ...) are passed over with no compare.
  static bool MayName(const xmlChar* name) {
    switch (name[0] | 0x20) {
      case 's':  // style, srcset, src
      case 'h':  // href
      case 'p':  // poster
      case 'd':  // data
      case 'b':  // background
        return true;
      default:
        return false;
    }
  }

  void VisitAttribute(const StartTag& tag, const xmlChar* name, const char* value, int line) {
    if (!MayName(name)) return;
    if (Is(name, "style")) return AddCss(value, "style attribute", line);
    if (Is(name, "srcset")) {
      const std::string where = Where(tag, name);
      for (std::string& c : SrcsetCandidates(value)) Add(std::move(c), where, line, false);
      return;
    }
    const bool href = Is(name, "href");
    if (href && Is(tag.name, "base")) return;
    if (href && Is(tag.name, "link")) {
      const std::string rel = tag.Attribute("rel");
      if (!LinkNamesHostOnly(rel)) Add(value, Where(tag, name), line, LinkIsNavigation(rel));
      return;
    }
    if (href) return Add(value, Where(tag, name), line, Is(tag.name, "a") || Is(tag.name, "area"));
    if (Is(name, "src") || Is(name, "poster") || (Is(name, "data") && Is(tag.name, "object")) ||
        (Is(name, "background") && !Is(tag.name, "meta")))
      Add(value, Where(tag, name), line, Is(tag.name, "iframe") || Is(tag.name, "frame"));
  }

  PageReferences& out_;
  bool in_style_ = false;
  std::string style_;
  int style_line_ = 0;
};

Walker& WalkerOf(void* context) {
  return *static_cast<Walker*>(static_cast<htmlParserCtxtPtr>(context)->_private);
}
int LineOf(void* context) {
  auto* parser = static_cast<htmlParserCtxtPtr>(context);
  return parser->input != nullptr ? parser->input->line : 0;
}
void OnStart(void* context, const xmlChar* name, const xmlChar** attributes) {
  WalkerOf(context).Start({name, attributes}, LineOf(context));
}
void OnEnd(void* context, const xmlChar* name) { WalkerOf(context).End(name); }
void OnCharacters(void* context, const xmlChar* text, int length) {
  WalkerOf(context).Characters(text, length);
}

struct ParserFree {
  void operator()(htmlParserCtxtPtr parser) const { htmlFreeParserCtxt(parser); }
};

bool IsAscii(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Whether the page's head names its character set ("charset" in its first bytes, as a
// <meta> or an XML declaration does), or starts with a byte order mark.
bool DeclaresCharset(std::string_view html) {
  if (html.starts_with("\xEF\xBB\xBF") || html.starts_with("\xFF\xFE") ||
      html.starts_with("\xFE\xFF"))
    return true;
  std::string head(html.substr(0, 4096));
  std::transform(head.begin(), head.end(), head.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c); });
  return head.find("charset") != std::string::npos || head.find("encoding=") != std::string::npos;
}

// The character set to read a page in when it names none: UTF-8 when its bytes are UTF-8,
// otherwise GBK, the default of the browsers this program's users run; none (libxml2's own
// choice) for a page that names one or holds ASCII only.
const char* EncodingHint(std::string_view html) {
  if (IsAscii(html) || DeclaresCharset(html)) return nullptr;
  return ValidUtf8(html) == html ? "UTF-8" : "GBK";
}

// libxml2 reports what it recovers from on standard error unless told otherwise; a broken
// page is no news here. The handlers are per thread, so each parse sets them.
void Silent(void*, const char*, ...) {}
void SilentStructured(void*, xmlErrorPtr) {}

}  // namespace

std::string FoundIn(std::string_view where, int line) {
  std::string found_in;
  found_in.reserve(where.size() + 16);
  found_in.append(where).append(" line ").append(std::to_string(line));
  return found_in;
}

std::vector<std::string> SrcsetCandidates(std::string_view srcset) {
  std::vector<std::string> found;
  size_t pos = 0;
  while (pos < srcset.size()) {
    while (pos < srcset.size() && (IsSpace(srcset[pos]) || srcset[pos] == ',')) ++pos;
    size_t start = pos;
    while (pos < srcset.size() && !IsSpace(srcset[pos])) ++pos;
    std::string_view url = srcset.substr(start, pos - start);
    // A URL that ends in commas loses them; then its descriptors run to the next comma
    // outside parentheses.
    bool ended_by_comma = false;
    while (!url.empty() && url.back() == ',') {
      url.remove_suffix(1);
      ended_by_comma = true;
    }
    if (!url.empty()) found.emplace_back(url);
    if (ended_by_comma) continue;
    int depth = 0;
    while (pos < srcset.size() && (depth > 0 || srcset[pos] != ',')) {
      if (srcset[pos] == '(') ++depth;
      if (srcset[pos] == ')' && depth > 0) --depth;
      ++pos;
    }
  }
  return found;
}

std::string RefreshTarget(std::string_view content) {
  size_t pos = 0;
  while (pos < content.size() && IsSpace(content[pos])) ++pos;
  while (pos < content.size() &&
         ((content[pos] >= '0' && content[pos] <= '9') || content[pos] == '.'))
    ++pos;
  while (pos < content.size() && IsSpace(content[pos])) ++pos;
  if (pos < content.size() && (content[pos] == ';' || content[pos] == ',')) ++pos;
  while (pos < content.size() && IsSpace(content[pos])) ++pos;
  std::string_view rest = content.substr(pos);
  if (rest.size() >= 3 && strncasecmp(rest.data(), "url", 3) == 0) {
    size_t p = 3;
    while (p < rest.size() && IsSpace(rest[p])) ++p;
    if (p < rest.size() && rest[p] == '=') {
      ++p;
      while (p < rest.size() && IsSpace(rest[p])) ++p;
      rest = rest.substr(p);
    }
  }
  if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
    const size_t end = rest.find(rest[0], 1);
    rest = rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
  }
  while (!rest.empty() && IsSpace(rest.back())) rest.remove_suffix(1);
  return std::string(rest);
}

void PrepareHtmlScanning() { xmlInitParser(); }

PageReferences ScanHtml(std::string_view html) {
  PageReferences out;
  if (html.empty() || html.size() > INT_MAX) return out;
  xmlSetGenericErrorFunc(nullptr, &Silent);
  xmlSetStructuredErrorFunc(nullptr, &SilentStructured);
  // No implied <html>, <head> or <body> either: they carry no attribute, so no reference.
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                      HTML_PARSE_NONET | HTML_PARSE_NOBLANKS | HTML_PARSE_NOIMPLIED;
  std::unique_ptr<htmlParserCtxt, ParserFree> parser(htmlNewParserCtxt());
  if (parser == nullptr) return out;
  // Only the events the walker needs; no tree, no messages.
  htmlSAXHandler* sax = parser->sax;
  std::memset(sax, 0, sizeof(*sax));
  sax->startElement = &OnStart;
  sax->endElement = &OnEnd;
  sax->characters = &OnCharacters;
  sax->cdataBlock = &OnCharacters;
  Walker walker(out);
  parser->_private = &walker;
  xmlDoc* doc = htmlCtxtReadMemory(parser.get(), html.data(), static_cast<int>(html.size()),
                                   nullptr, EncodingHint(html), options);
  if (doc != nullptr) xmlFreeDoc(doc);
  return out;
}

}  // namespace lanzhou::report
