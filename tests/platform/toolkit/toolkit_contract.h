// What the cases of the toolkit contract share: a fixture typed over the backends
// (toolkit_backends.h) and a window with one control of every kind.
#ifndef TESTS_PLATFORM_TOOLKIT_TOOLKIT_CONTRACT_H_
#define TESTS_PLATFORM_TOOLKIT_TOOLKIT_CONTRACT_H_

#include <gtest/gtest.h>

#include <memory>

#include "platform/toolkit/toolkit.h"
#include "tests/platform/toolkit/toolkit_backends.h"

namespace lanzhou::testing {

using Backends = ::testing::Types<HeadlessBackend, GtkBackend>;

// A window "w", 400 x 300, with: a group box "group" holding radio buttons "a" (selected) and
// "b" and a check box "check" (ticked); a shape box "panel" holding radio button "c"
// (selected, a group of its own); a one-line edit box "line", a multi-line one "box"
// (text "start"), a label "label", buttons "button" and "go", a browser "web" and a status
// bar "bar".
WindowLayout SampleWindow(const char* name = "w");

template <typename Backend>
class ToolkitContract : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_unique<Backend>();
    ASSERT_TRUE(backend_->ok()) << backend_->why();
  }

  Toolkit& tk() { return backend_->toolkit(); }
  Backend& backend() { return *backend_; }
  bool WaitFor(const std::function<bool()>& done) { return backend_->WaitFor(done); }

 private:
  std::unique_ptr<Backend> backend_;
};

}  // namespace lanzhou::testing

#endif  // TESTS_PLATFORM_TOOLKIT_TOOLKIT_CONTRACT_H_
