// The toolkit contract, failures: using a control for what its kind lacks is a programming
// error with one message in both backends (one table below), and naming what is not loaded
// is the runtime error. Death tests re-run the case in a fresh process, which has a UI thread
// of its own.
#include <functional>

#include "tests/platform/toolkit/toolkit_contract.h"

namespace lanzhou::testing {
namespace {

using P = Property;

template <typename Backend>
class ToolkitMisuseDeathTest : public ToolkitContract<Backend> {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ToolkitContract<Backend>::SetUp();
  }
};
TYPED_TEST_SUITE(ToolkitMisuseDeathTest, Backends, BackendName);

struct Misuse {
  const char* what;
  std::function<void(Toolkit&)> call;
  const char* message;  // what stderr says, a regular expression
};

const Misuse kMisuses[] = {
    {"a button's text", [](Toolkit& tk) { tk.GetText("w", "button", P::kText); },
     "lanzhou: programming error: control 'button' of window 'w' has no text"},
    {"an edit box's caption", [](Toolkit& tk) { tk.SetText("w", "box", P::kCaption, "x"); },
     "control 'box' of window 'w' has no caption"},
    {"a button's address", [](Toolkit& tk) { tk.GetText("w", "button", P::kAddress); },
     "control 'button' of window 'w' has no address"},
    {"a flag set as a text", [](Toolkit& tk) { tk.SetText("w", "box", P::kVisible, "x"); },
     "control 'box' of window 'w' has no visible as a text"},
    {"a place set as a flag", [](Toolkit& tk) { tk.SetFlag("w", "box", P::kTop, true); },
     "control 'box' of window 'w' has no top as a flag"},
    {"the window's text", [](Toolkit& tk) { tk.GetText("w", kWindowItself, P::kText); },
     "control '' of window 'w' has no text"},
    {"a group box's selection", [](Toolkit& tk) { tk.GetFlag("w", "group", P::kSelected); },
     "control 'group' of window 'w' has no selected"},
    {"setting a button's selection",
     [](Toolkit& tk) { tk.SetFlag("w", "button", P::kSelected, true); },
     "control 'button' of window 'w' has no selected"},
    {"a label's position as a flag", [](Toolkit& tk) { tk.GetFlag("w", "label", P::kLeft); },
     "control 'label' of window 'w' has no left as a flag"},
    {"a check box's caption as a place",
     [](Toolkit& tk) { tk.GetPosition("w", "check", P::kCaption); },
     "control 'check' of window 'w' has no caption as a position"},
    {"appending to a label", [](Toolkit& tk) { tk.AppendText("w", "label", "x"); },
     "control 'label' of window 'w' has no text"},
    {"setting a browser's title", [](Toolkit& tk) { tk.SetText("w", "web", P::kTitle, "x"); },
     "control 'web' of window 'w' has no writable title"},
    {"setting a browser's status text",
     [](Toolkit& tk) { tk.SetText("w", "web", P::kStatusText, "x"); },
     "control 'web' of window 'w' has no writable status text"},
    {"a pane added to an edit box", [](Toolkit& tk) { tk.AddStatusPane("w", "box", "x", 10); },
     "control 'box' of window 'w' has no status panes"},
    {"a pane of a label", [](Toolkit& tk) { tk.GetPaneText("w", "label", 0); },
     "control 'label' of window 'w' has no status panes"},
    {"a pane of the window", [](Toolkit& tk) { tk.SetPaneText("w", kWindowItself, 0, "x"); },
     "control '' of window 'w' has no status panes"},
};

TYPED_TEST(ToolkitMisuseDeathTest, UsingAControlForWhatItsKindLacksAbortsWithOneMessage) {
  ASSERT_TRUE(this->tk().LoadWindow(SampleWindow()));
  for (const Misuse& m : kMisuses) {
    EXPECT_DEATH(m.call(this->tk()), m.message) << m.what;
  }
}

// The runtime error ends the process with exit code -1; the GTK backend shows it in a box
// first, which the suite answers (toolkit_backends.h).
TYPED_TEST(ToolkitMisuseDeathTest, NamingWhatIsNotLoadedIsTheRuntimeError) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  const char* kNotLoaded = "指定窗口或窗口组件不存在或尚未载入";
  EXPECT_EXIT(tk.GetText("w", "missing", P::kText), ::testing::ExitedWithCode(255), kNotLoaded);
  EXPECT_EXIT(tk.Click("w", "missing"), ::testing::ExitedWithCode(255), kNotLoaded);
  EXPECT_EXIT(tk.PressKey("other", 'A'), ::testing::ExitedWithCode(255), kNotLoaded);
  tk.CloseWindow("w");
  EXPECT_EXIT(tk.SetFlag("w", "box", P::kVisible, true), ::testing::ExitedWithCode(255),
              kNotLoaded);
  EXPECT_EXIT(tk.AddStatusPane("w", "bar", "x", 10), ::testing::ExitedWithCode(255), kNotLoaded);
}

}  // namespace
}  // namespace lanzhou::testing
