/*
 * Flags addresses whose lower-cased path and query contain a logout word, found by plain substring
 * search.
 */
#include "crawl/logout_rule.h"

#include <array>
#include <cctype>
#include <string_view>

namespace lanzhou::crawl {

bool IsLogoutAddress(const AddressParts& address) {
  std::string text = address.path + "?" + address.query;
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 6> kWords = {"logout",  "log-out",  "log_out",
                                                             "signout", "sign-out", "sign_out"};
  for (std::string_view word : kWords) {
    // Matches anywhere, even inside longer words: "/catalogout/" counts as a logout address.
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace lanzhou::crawl
