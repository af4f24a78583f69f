/*
 * Reads a check report's "recapture" list and chooses which of a list of addresses a crawl may
 * open as seeds. ReadRecaptureAddresses takes the report through a size cap, a nesting check and
 * the json-glib parser, then drops repeated texts while keeping their first order. ChooseSeeds
 * normalises rules.not_again once, tests each address through Refusal, and collects refused or
 * surplus ones as "ADDRESS (reason)" lines. AddressesOnlyLinked turns a check's missing findings
 * into addresses for not_again.
 */
#include "frame/crawl_seeds.h"

#include <fcntl.h>
#include <json-glib/json-glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "crawl/logout_rule.h"

namespace lanzhou {
namespace {

// The whole file, when it is a regular file of at most kMaxSeedsFileBytes. Opened without
// waiting, so that a FIFO at the path cannot hold the run.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  // O_NONBLOCK makes opening a FIFO that has no writer return at once; fstat then refuses it as no
  // regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "the report " + path + " cannot be opened";
    return false;
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error = "the report " + path + " is no regular file";
  // This is only a first check: the file can still grow after fstat, so the read loop caps the
  // total again.
  if (ok && static_cast<std::uint64_t>(st.st_size) > kMaxSeedsFileBytes) {
    error = "the report " + path + " is larger than " + std::to_string(kMaxSeedsFileBytes >> 20) +
            " MiB";
    ok = false;
  }
  char buffer[65536];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // A read of zero bytes is end of file; with ok false the loop never runs and bytes stays
    // empty.
    if (n == 0) break;
    // With a 64 MiB cap, holding 64 MiB minus 10 bytes and reading 65536 more fails here instead
    // of appending.
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > kMaxSeedsFileBytes) {
      error = n < 0 ? "the report " + path + " cannot be read"
                    : "the report " + path + " grew past " +
                          std::to_string(kMaxSeedsFileBytes >> 20) + " MiB while it was read";
      ok = false;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return ok;
}

// Whether arrays and objects nest at most kMaxSeedsFileNesting deep (brackets inside strings
// do not count), so that the parser's recursion stays shallow.
bool NestingWithinLimit(const std::string& json) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character so that \" does not end the string; if this steps past the
        // end, the loop condition stops the scan.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Only opening brackets are held against the limit: 65 nested "[" fail here before the
      // parser sees them.
      if (++depth > kMaxSeedsFileNesting) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// The texts of the "recapture" array of `root`, or false with `error` naming what is wrong.
bool RecaptureTexts(JsonNode* root, std::vector<std::string>& texts, std::string& error) {
  if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root)) {
    error = "holds no JSON object";
    return false;
  }
  JsonObject* object = json_node_get_object(root);
  JsonNode* member = json_object_get_member(object, "recapture");
  if (member == nullptr || !JSON_NODE_HOLDS_ARRAY(member)) {
    error = "holds no \"recapture\" list";
    return false;
  }
  JsonArray* array = json_node_get_array(member);
  const guint length = json_array_get_length(array);
  for (guint i = 0; i < length; ++i) {
    JsonNode* element = json_array_get_element(array, i);
    // A single entry that is not a string, such as a number, null or an array, refuses the whole
    // report.
    if (!JSON_NODE_HOLDS_VALUE(element) || json_node_get_value_type(element) != G_TYPE_STRING) {
      error = "has an entry of its \"recapture\" list that is no text";
      return false;
    }
    // Copied into std::string because the node's text belongs to the parser, which is unreferenced
    // right after.
    texts.emplace_back(json_node_get_string(element));
  }
  return true;
}

// Why `address` is no seed, or empty when it is one.
std::string Refusal(const std::string& address, const crawl::AddressParts* parts,
                    const SeedRules& rules, const std::set<std::string>& not_again) {
  // Overlong text is refused first, and ChooseSeeds does not parse it. robots_allow runs last; in
  // the crawl run it is backed by a RobotsCache that can fetch robots.txt over HTTP.
  if (address.size() > kMaxSeedAddressBytes) return "longer than the crawl opens";
  if (parts == nullptr) return "no http or https address";
  if (!rules.scope->Contains(*parts)) return "outside the crawl's scope";
  if (crawl::IsLogoutAddress(*parts)) return "a logout link";
  // not_again holds normalised texts, so the comparison uses parts->Text(), not the raw address.
  if (not_again.count(parts->Text()) != 0) return "the crawl opened or left it already";
  if (rules.robots_allow && !rules.robots_allow(*parts)) return "robots.txt forbids it";
  return {};
}

// The address as a log line can carry it: control characters shown as "?", cut short.
std::string Printable(const std::string& address) {
  // For a 1000-byte address the first 300 bytes are kept and "..." is appended; a tab or DEL among
  // them shows as "?".
  std::string shown = address.substr(0, 300);
  std::replace_if(
      shown.begin(), shown.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
  return shown.size() < address.size() ? shown + "..." : shown;
}

}  // namespace

bool ReadRecaptureAddresses(const std::string& path, std::vector<std::string>& addresses,
                            std::string& error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, error)) return false;
  if (!NestingWithinLimit(bytes)) {
    error = "the report " + path + " nests deeper than " + std::to_string(kMaxSeedsFileNesting) +
            " levels";
    return false;
  }
  JsonParser* parser = json_parser_new_immutable();
  GError* parse_error = nullptr;
  std::vector<std::string> texts;
  std::string what;
  bool ok = json_parser_load_from_data(parser, bytes.data(), static_cast<gssize>(bytes.size()),
                                       &parse_error) != FALSE;
  if (!ok) {
    what = std::string("is no JSON: ") + (parse_error != nullptr ? parse_error->message : "");
    g_clear_error(&parse_error);
  } else {
    ok = RecaptureTexts(json_parser_get_root(parser), texts, what);
  }
  g_object_unref(parser);
  if (!ok) {
    error = "the report " + path + " " + what;
    return false;
  }
  std::set<std::string> seen;
  addresses.clear();
  // This removes exact repeats only; ChooseSeeds also drops addresses that are the same once
  // normalised.
  for (std::string& text : texts) {
    if (seen.insert(text).second) addresses.push_back(std::move(text));
  }
  return true;
}

std::vector<std::string> AddressesOnlyLinked(const report::CheckResult& check) {
  std::set<std::string> linked, needed;
  for (const report::Finding& finding : check.missing) {
    // If the same address also appears in a non-link finding, or in one loaded later, it goes into
    // needed and stays out of the result.
    if (report::IsFollowedLink(finding.found_in) && !finding.loaded_later) {
      linked.insert(finding.address);
    } else {
      needed.insert(finding.address);
    }
  }
  std::vector<std::string> only;
  for (const std::string& address : linked) {
    if (needed.count(address) == 0) only.push_back(address);
  }
  return only;
}

SeedChoice ChooseSeeds(const std::vector<std::string>& addresses, const SeedRules& rules) {
  std::set<std::string> not_again;
  for (const std::string& address : rules.not_again) {
    const std::optional<crawl::AddressParts> parts = crawl::ParseAddress(address);
    // An entry that does not parse is kept as raw text, but only parsed addresses are compared
    // against the set.
    not_again.insert(parts ? parts->Text() : address);
  }
  SeedChoice choice;
  std::set<std::string> chosen;
  for (const std::string& address : addresses) {
    std::optional<crawl::AddressParts> parts;
    if (address.size() <= kMaxSeedAddressBytes) parts = crawl::ParseAddress(address);
    const std::string refusal = Refusal(address, parts ? &*parts : nullptr, rules, not_again);
    if (!refusal.empty()) {
      choice.skipped.push_back(Printable(address) + " (" + refusal + ")");
    } else if (chosen.insert(parts->Text()).second) {
      // With a limit of 0, every acceptable address goes to skipped as "past --max-pages".
      if (choice.seeds.size() < rules.limit) {
        choice.seeds.push_back(parts->Text());
      } else {
        choice.skipped.push_back(Printable(address) + " (past --max-pages)");
      }
    }
  }
  return choice;
}

}  // namespace lanzhou
