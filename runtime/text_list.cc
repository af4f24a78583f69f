/*
 * Checks a 1-based member number against the list's bounds before indexing, reporting a runtime
 * error when it is out of range on either side.
 */
#include "runtime/text_list.h"

#include "runtime/runtime_error.h"
#include "runtime/system_texts.h"

namespace lanzhou {

const Text& TextList::Member(int number) const {
  if (number < 1) ReportRuntimeError(4, texts::kErrIndexBelowOne);
  if (number > Count()) ReportRuntimeError(1, texts::kErrIndexAboveCount);
  return members_[number - 1];
}

}  // namespace lanzhou
