// The rules of one robots.txt for one crawler, matched as RFC 9309 says: the groups naming the
// crawler's product token (any capitals), or failing those the "*" groups, merged; of the rules
// whose pattern matches the start of the path, the longest pattern wins, and at equal length
// Allow wins over Disallow; "*" stands for any run of characters and a final "$" for the end
// of the path. No matching rule, or no robots.txt, allows everything.
//
//   RobotsRules rules = RobotsRules::Parse("User-agent: *\nDisallow: /private/\n", "mybot");
//   rules.Allows("/private/a.html")  // false
#ifndef CRAWL_ROBOTS_RULES_H_
#define CRAWL_ROBOTS_RULES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lanzhou::crawl {

class RobotsRules {
 public:
  // Reads at most kMaxBytes of `text` (the rest is ignored, as the RFC allows) for the
  // crawler named `product_token`.
  static RobotsRules Parse(std::string_view text, std::string_view product_token);
  // Allows everything.
  RobotsRules() = default;
  // Forbids everything but "/robots.txt".
  static RobotsRules DisallowAll();

  // Whether the crawler may open the path with its query ("/a/b.html?x=1").
  // "/robots.txt" itself is always allowed.
  bool Allows(std::string_view path_and_query) const;

  static constexpr std::size_t kMaxBytes = 512 * 1024;

 private:
  struct Rule {
    bool allow = false;
    std::string pattern;  // escapes normalised as paths are
  };
  std::vector<Rule> rules_;
};

// Whether `pattern` ("*" any run, a final "$" the end) matches the start of `path`. Both are
// taken as they are. Linear in the path for each star, so a hostile pattern cannot stall.
bool RobotsPatternMatches(std::string_view pattern, std::string_view path);

}  // namespace lanzhou::crawl

#endif  // CRAWL_ROBOTS_RULES_H_
