// What only the headless backend has: the observer of property changes and the record of
// messages. The rules both backends keep are checked by toolkit_contract_test.
#include "platform/toolkit/headless_toolkit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/events.h"

namespace lanzhou {
namespace {

WindowLayout SmallWindow() {
  using K = ControlKind;
  WindowLayout w;
  w.name = "w";
  w.caption = "title";
  ControlLayout a = ControlRow("a", K::kRadioButton, "group", 1, 1, 10, 10, "A");
  a.selected = true;
  w.controls = {ControlRow("group", K::kGroupBox, "", 0, 0, 100, 50, "g"), a,
                ControlRow("b", K::kRadioButton, "group", 12, 1, 10, 10, "B"),
                ControlRow("box", K::kEditBox, "", 0, 60, 100, 20, "start"),
                ControlRow("button", K::kButton, "", 0, 90, 40, 20, "go")};
  return w;
}

TEST(HeadlessToolkitTest, ObserverSeesEachChangeAsItTakesEffect) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  std::vector<std::string> seen;
  tk.SetObserver([&](const PropertyChange& c) {
    seen.push_back(c.control + " " + PropertyName(c.property) + (c.appended ? " +" : " ") + c.text +
                   "=" + std::to_string(c.value));
  });
  tk.SetFlag("w", "b", Property::kSelected, true);  // and so its partner is deselected
  tk.SetText("w", "button", Property::kCaption, "stop");
  tk.AppendText("w", "box", "!");
  tk.SetPosition("w", "box", Property::kLeft, 7);
  tk.SetFlag("w", "b", Property::kSelected, false);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"b selected =1", "a selected =0", "button caption stop=0",
                                      "box text +!=0", "box left =7", "b selected =0"}));
}

TEST(HeadlessToolkitTest, ObserverSeesConcurrentAppendsInTheOrderTheyLand) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  tk.SetText("w", "box", Property::kText, "");
  std::string observed;
  tk.SetObserver([&](const PropertyChange& c) {
    if (c.appended) observed += c.text;
  });
  auto writer = [&](char tag) {
    for (int i = 0; i < 500; ++i) tk.AppendText("w", "box", std::string(1, tag) + "\n");
  };
  std::thread first(writer, 'x');
  std::thread second(writer, 'y');
  first.join();
  second.join();
  // Appends from other threads are made on the UI thread a frame later, or before any call
  // it serves: this one.
  ASSERT_TRUE(tk.InvokeAndWait([] {}));
  std::string text = tk.GetText("w", "box", Property::kText);
  EXPECT_EQ(text.size(), 2000u);
  EXPECT_EQ(observed, text);
}

// With kCaller the thread that makes the toolkit is its UI thread: its calls run at once, the
// observer sees each change before the call returns, and another thread's call waits until
// that thread serves events.
TEST(HeadlessToolkitTest, TheCallingThreadCanBeTheUiThread) {
  HeadlessToolkit tk(HeadlessToolkit::UiThread::kCaller);
  EXPECT_TRUE(tk.IsUiThread());
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  std::vector<std::string> seen;
  tk.SetObserver([&](const PropertyChange& c) { seen.push_back(c.control + " " + c.text); });
  tk.AppendText("w", "box", "!");
  EXPECT_EQ(seen, std::vector<std::string>{"box !"}) << "made before AppendText returned";
  std::atomic<bool> done{false};
  bool worker_is_ui = true;
  Text read;
  std::thread worker([&] {
    worker_is_ui = tk.IsUiThread();
    read = tk.GetText("w", "box", Property::kText);         // a copy: no wait
    tk.SetText("w", "button", Property::kCaption, "stop");  // served by the caller
    done = true;
  });
  while (!done) ProcessEvents();
  worker.join();
  EXPECT_FALSE(worker_is_ui);
  EXPECT_EQ(read, "start!");
  EXPECT_EQ(tk.GetText("w", "button", Property::kCaption), "stop");
}

TEST(HeadlessToolkitTest, MessagesAreRecordedInOrderWithOrWithoutAnAnswerer) {
  HeadlessToolkit tk;
  tk.ShowMessage("one");
  std::vector<Text> answered;
  tk.SetMessageAnswerer([&](const Text& text) { answered.push_back(text); });
  tk.ShowMessage("two");
  EXPECT_EQ(tk.Messages(), (std::vector<Text>{"one", "two"}));
  EXPECT_EQ(answered, std::vector<Text>{"two"});
}

}  // namespace
}  // namespace lanzhou
