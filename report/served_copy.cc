#include "report/served_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/webserver/request_path.h"

namespace lanzhou::report {
namespace {

constexpr long kMapReadLimit = webserver::kAddressMapLimit;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// What a browser does first to an address in an attribute: leading and trailing blanks and
// control bytes go, tabs and line ends inside go, "\" counts as "/".
std::string Cleaned(std::string_view reference) {
  while (!reference.empty() && static_cast<unsigned char>(reference.front()) <= 0x20)
    reference.remove_prefix(1);
  while (!reference.empty() && static_cast<unsigned char>(reference.back()) <= 0x20)
    reference.remove_suffix(1);
  // Most references need nothing more: copied whole, not byte by byte.
  // (A loop, where find_first_of would search the four bytes once for every byte.)
  const bool plain = std::none_of(reference.begin(), reference.end(), [](char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == '\\';
  });
  if (plain) return std::string(reference);
  std::string out;
  out.reserve(reference.size());
  for (char c : reference) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    out += c == '\\' ? '/' : c;
  }
  return out;
}

// The scheme of `ref` in lower case ("http"), empty when it has none.
std::string SchemeOf(std::string_view ref) {
  size_t i = 0;
  while (i < ref.size() && (std::isalnum(static_cast<unsigned char>(ref[i])) || ref[i] == '+' ||
                            ref[i] == '-' || ref[i] == '.'))
    ++i;
  if (i == 0 || i >= ref.size() || ref[i] != ':' ||
      !std::isalpha(static_cast<unsigned char>(ref[0])))
    return "";
  std::string scheme;
  for (size_t k = 0; k < i; ++k) scheme += Lower(ref[k]);
  return scheme;
}

// The host of "//host:port/..." (after the scheme) in lower case, without user, with its
// port unless it is the scheme's default: the form the address map keeps the site's host in.
std::string HostOf(std::string_view after_slashes) {
  size_t end = after_slashes.find_first_of("/?#");
  std::string_view authority = after_slashes.substr(0, end);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string host;
  for (char c : authority) host += Lower(c);
  for (std::string_view port : {":80", ":443", ":"}) {
    if (host.size() > port.size() && host.ends_with(port)) {
      host.resize(host.size() - port.size());
      break;
    }
  }
  while (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

bool IsSiteHost(std::string_view host, std::string_view site) {
  if (site.empty()) return false;
  auto bare = [](std::string_view h) { return h.substr(0, 4) == "www." ? h.substr(4) : h; };
  return EqualsNoCase(bare(host), bare(site));
}

bool IsDot(std::string_view s) { return s == "." || EqualsNoCase(s, "%2e"); }
bool IsDoubleDot(std::string_view s) {
  return s == ".." || EqualsNoCase(s, ".%2e") || EqualsNoCase(s, "%2e.") ||
         EqualsNoCase(s, "%2e%2e");
}

// Whether some segment of `path` may be "." or ".." (starts with "." or "%2e").
bool MayHaveDotSegment(std::string_view path) {
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    std::string_view next = path.substr(slash + 1, 3);
    if (next.starts_with('.') || EqualsNoCase(next, "%2e")) return true;
  }
  return false;
}

// "/a/./b/../c" -> "/a/c", never above "/".
std::string WithoutDotSegments(std::string_view path) {
  if (path.starts_with('/') && !MayHaveDotSegment(path)) return std::string(path);
  std::vector<std::string_view> kept;
  size_t start = 1;
  while (true) {
    const size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    std::string_view segment = path.substr(start, last ? std::string_view::npos : slash - start);
    if (IsDoubleDot(segment)) {
      if (!kept.empty()) kept.pop_back();
      if (last) kept.emplace_back();
    } else if (IsDot(segment)) {
      if (last) kept.emplace_back();
    } else {
      kept.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string out;
  for (std::string_view segment : kept) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

// Percent-encodes what a browser encodes in a path (or, with `query`, in a query); a "%"
// stays as written.
bool NeedsEncoding(char c, bool query) {
  const auto b = static_cast<unsigned char>(c);
  return b <= 0x20 || b >= 0x7F || c == '"' || c == '<' || c == '>' ||
         (query ? c == '\'' : (c == '`' || c == '{' || c == '}'));
}

// Appends `text` to `out`, percent-encoded; the runs that need no encoding are appended whole.
void AppendEncoded(std::string& out, std::string_view text, bool query) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!NeedsEncoding(text[i], query)) continue;
    const auto b = static_cast<unsigned char>(text[i]);
    out.append(text.substr(run, i - run));
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
    run = i + 1;
  }
  out.append(text.substr(run));
}

std::string Encoded(std::string_view text, bool query) {
  std::string out;
  out.reserve(text.size());
  AppendEncoded(out, text, query);
  return out;
}

Resolved Absolute(const std::string& ref, std::string_view after_scheme, std::string_view site) {
  if (after_scheme.substr(0, 2) != "//") return {};
  const std::string host = HostOf(after_scheme.substr(2));
  if (host.empty()) return {};
  const std::string address = ref.substr(0, ref.find('#'));
  return {IsSiteHost(host, site) ? Target::kSiteOnline : Target::kOtherHost, "", address};
}

}  // namespace

std::string PageRequest(std::string_view relative_path) {
  return "/" + Encoded(relative_path, false);
}

Resolved Resolve(std::string_view reference, std::string_view base_request, std::string_view host) {
  std::string ref = Cleaned(reference);
  if (ref.empty() || ref[0] == '#') return {};
  const std::string scheme = SchemeOf(ref);
  if (!scheme.empty()) {
    if (scheme != "http" && scheme != "https") return {};
    return Absolute(ref, std::string_view(ref).substr(scheme.size() + 1), host);
  }
  if (ref.substr(0, 2) == "//") return Absolute(ref, ref, host);
  ref.resize(std::min(ref.size(), ref.find('#')));
  const size_t question = ref.find('?');
  const std::string_view path = std::string_view(ref).substr(0, question);
  // The path joined to the base's folder; an absolute path as it is, without a copy.
  std::string joined;
  std::string_view full = path;
  if (path.empty()) {
    full = base_request;
  } else if (path[0] != '/') {
    const std::string_view folder = base_request.substr(0, base_request.rfind('/') + 1);
    joined.reserve(folder.size() + path.size());
    joined.append(folder).append(path);
    full = joined;
  }
  std::string dotless;
  if (!full.starts_with('/') || MayHaveDotSegment(full)) {
    dotless = WithoutDotSegments(full);
    full = dotless;
  }
  std::string request;
  request.reserve(full.size() + (question != std::string::npos ? ref.size() - question : 0));
  AppendEncoded(request, full, false);
  if (question != std::string::npos) {
    request += '?';
    AppendEncoded(request, std::string_view(ref).substr(question + 1), true);
  }
  return {Target::kCopy, std::move(request), ""};
}

std::string ResolveBase(std::string_view base, std::string_view page_request,
                        std::string_view host) {
  if (base.empty()) return std::string(page_request);
  Resolved resolved = Resolve(base, page_request, host);
  if (resolved.target != Target::kCopy) return std::string(page_request);
  return resolved.request.substr(0, resolved.request.find('?'));
}

ServedCopy::ServedCopy(const std::string& folder) : real_root_(webserver::RealPath(folder)) {
  // The map is read as the server reads it; a link, a FIFO or a file beyond the server's
  // limit gives no map.
  const std::string map_path = folder + ".map";
  int fd = open(map_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMapReadLimit) {
    std::string content(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < content.size()) {
      ssize_t n = read(fd, content.data() + got, content.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    content.resize(got);
    map_ = webserver::ParseAddressMap(content);
    for (const auto& [address, file] : map_.files) {
      const size_t question = address.find('?');
      if (question != std::string::npos) varied_paths_.insert(address.substr(0, question));
    }
  }
  close(fd);
}

std::string ServedCopy::OriginalAddress(const std::string& request) const {
  const size_t end = request.find_first_of("/?", 1);
  if (end != std::string::npos && request[end] == '/') {
    const std::string first = request.substr(1, end - 1);
    if (webserver::NamesHost(first, map_.host) || IsHostFolder(first))
      return "http://" + first + request.substr(end);
  }
  return map_.host.empty() ? request : "http://" + map_.host + request;
}

bool ServedCopy::IsHostFolder(const std::string& name) const {
  if (name.find('.') == std::string::npos || real_root_.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':')
      return false;
  struct stat st {};
  return lstat((real_root_ + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ServedCopy::SetListing(std::unordered_set<std::string> entries,
                            std::unordered_set<std::string> links) {
  entries_ = std::move(entries);
  links_ = std::move(links);
  listed_ = true;
}

bool ServedCopy::MayExist(const std::string& relative) const {
  if (!listed_ || relative.empty() || entries_.count(relative) != 0) return true;
  if (links_.empty()) return false;
  for (size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    if (links_.count(relative.substr(0, slash)) != 0) return true;
  }
  return false;
}

ServedCopy::Answer ServedCopy::Serve(const std::string& request) {
  const size_t question = request.find('?');
  const bool has_query = question != std::string::npos;
  return Locate(request.substr(0, question),
                has_query ? request.substr(question + 1) : std::string(), has_query, 0);
}

ServedCopy::Answer ServedCopy::Locate(const std::string& path, const std::string& query,
                                      bool has_query, int hops) {
  webserver::DecodedPath decoded = webserver::DecodeRequestPath(path);
  Answer answer{false, decoded.relative};
  if (decoded.status != webserver::kOk || real_root_.empty()) return answer;
  auto mapped = has_query ? map_.files.find(path + "?" + query) : map_.files.find(path);
  if (mapped != map_.files.end()) {
    webserver::DecodedPath named;
    named.relative = named.as_written = mapped->second;
    answer.path = mapped->second;
    answer.found = webserver::LocateFileUnderRealRoot(real_root_, named).status == webserver::kOk;
    // A captured variant whose own file is gone: the server would send the page of another
    // query in its place, so the copy lacks this one.
    if (answer.found || has_query) return answer;
    answer.path = decoded.relative;
  } else if (has_query && varied_paths_.count(path) != 0) {
    // The page has variants of its own by query, and this query is none of them.
    return answer;
  }
  webserver::Located file;  // not found, unless the folder may hold it
  if (MayExist(decoded.relative) ||
      (decoded.as_written != decoded.relative && MayExist(decoded.as_written)))
    file = webserver::LocateFileUnderRealRoot(real_root_, decoded);
  if (file.status == webserver::kNotFound && hops == 0 &&
      webserver::NamesHost(decoded.relative, map_.host))
    return Locate("/", query, has_query, hops + 1);
  if (file.status == webserver::kMovedPermanently && hops < 2)
    return Locate(path + "/", query, has_query, hops + 1);
  answer.found = file.status == webserver::kOk;
  return answer;
}

}  // namespace lanzhou::report
