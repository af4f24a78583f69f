// An ordered list of texts numbered from 1.
#ifndef RUNTIME_TEXT_LIST_H_
#define RUNTIME_TEXT_LIST_H_

#include <vector>

#include "runtime/text.h"

namespace lanzhou {

class TextList {
 public:
  TextList() = default;
  explicit TextList(std::vector<Text> members) : members_(std::move(members)) {}

  int Count() const { return static_cast<int>(members_.size()); }
  void Append(std::string_view member) { members_.emplace_back(member); }
  // Member `number`, 1 to Count(). Any other number is the runtime error (code 4 below 1,
  // code 1 above the count), which ends the process.
  const Text& Member(int number) const;

 private:
  std::vector<Text> members_;
};

// The pieces between delimiters: a delimiter at the start gives an empty first piece, two in a
// row an empty piece between, one at the end no empty last piece; an empty text gives no piece.
TextList SplitText(std::string_view text, std::string_view delimiter);

}  // namespace lanzhou

#endif  // RUNTIME_TEXT_LIST_H_
