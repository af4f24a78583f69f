#include "platform/toolkit/headless_toolkit.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace lanzhou {
namespace {

WindowLayout SmallWindow() {
  WindowLayout w;
  w.name = "w";
  w.caption = "title";
  w.controls = {
      {"group", ControlKind::kGroupBox, "", 0, 0, 100, 50, "g"},
      {"a", ControlKind::kRadioButton, "group", 1, 1, 10, 10, "A", true, false, true},
      {"b", ControlKind::kRadioButton, "group", 12, 1, 10, 10, "B"},
      {"check", ControlKind::kCheckBox, "group", 24, 1, 10, 10, "C", true, false, true},
      {"box", ControlKind::kEditBox, "", 0, 60, 100, 20, "start"},
      {"button", ControlKind::kButton, "", 0, 90, 40, 20, "go"},
  };
  return w;
}

TEST(HeadlessToolkitTest, PropertiesStartFromTheTableAndKeepWhatIsSet) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  EXPECT_TRUE(tk.IsLoaded("w"));
  EXPECT_EQ(tk.GetText("w", kWindowItself, Property::kCaption), "title");
  EXPECT_EQ(tk.GetText("w", "box", Property::kText), "start");
  EXPECT_TRUE(tk.GetFlag("w", "a", Property::kSelected));
  EXPECT_FALSE(tk.GetFlag("w", "button", Property::kDisabled));
  EXPECT_EQ(tk.GetPosition("w", "box", Property::kTop), 60);

  tk.SetText("w", "button", Property::kCaption, "stop");
  tk.SetFlag("w", "button", Property::kDisabled, true);
  tk.SetPosition("w", "box", Property::kLeft, 7);
  tk.AppendText("w", "box", "\r\nmore");
  EXPECT_EQ(tk.GetText("w", "button", Property::kCaption), "stop");
  EXPECT_TRUE(tk.GetFlag("w", "button", Property::kDisabled));
  EXPECT_EQ(tk.GetPosition("w", "box", Property::kLeft), 7);
  EXPECT_EQ(tk.GetText("w", "box", Property::kText), "start\r\nmore");
}

TEST(HeadlessToolkitTest, RefusesBadTables) {
  HeadlessToolkit tk;
  WindowLayout duplicate = SmallWindow();
  duplicate.controls.push_back(duplicate.controls[1]);
  WindowLayout orphan = SmallWindow();
  orphan.controls.push_back({"x", ControlKind::kLabel, "nowhere", 0, 0, 1, 1, "x"});
  EXPECT_FALSE(tk.LoadWindow(duplicate));
  EXPECT_FALSE(tk.LoadWindow(orphan));
  EXPECT_FALSE(tk.IsLoaded("w"));
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  EXPECT_FALSE(tk.LoadWindow(SmallWindow())) << "a loaded window is not loaded twice";
}

TEST(HeadlessToolkitTest, SelectingARadioButtonDeselectsItsPartnerOnly) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  std::vector<std::string> seen;
  tk.SetObserver(
      [&](const PropertyChange& c) { seen.push_back(c.control + "=" + std::to_string(c.value)); });
  tk.SetFlag("w", "b", Property::kSelected, true);
  EXPECT_FALSE(tk.GetFlag("w", "a", Property::kSelected));
  EXPECT_TRUE(tk.GetFlag("w", "b", Property::kSelected));
  EXPECT_TRUE(tk.GetFlag("w", "check", Property::kSelected)) << "a check box is no partner";
  EXPECT_EQ(seen, (std::vector<std::string>{"b=1", "a=0"}));
  tk.SetFlag("w", "b", Property::kSelected, false);
  EXPECT_FALSE(tk.GetFlag("w", "a", Property::kSelected)) << "neither may be selected";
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
  std::string text = tk.GetText("w", "box", Property::kText);
  EXPECT_EQ(text.size(), 2000u);
  EXPECT_EQ(observed, text);
}

TEST(HeadlessToolkitTest, HandlersRunOnRaiseAndMayUseTheToolkit) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  int clicks = 0;
  tk.Bind("w", "button", Event::kClicked, [&] {
    ++clicks;
    tk.AppendText("w", "box", "!");
  });
  tk.Raise("w", "button", Event::kClicked);
  tk.Raise("w", "box", Event::kClicked);  // nothing bound
  tk.SetFlag("w", "button", Property::kDisabled, true);
  tk.Raise("w", "button", Event::kClicked);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(tk.GetText("w", "box", Property::kText), "start!");
}

TEST(HeadlessToolkitDeathTest, AddressingWhatIsNotLoadedIsTheRuntimeError) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(SmallWindow()));
  EXPECT_EXIT(tk.GetText("w", "missing", Property::kText), ::testing::ExitedWithCode(255),
              "指定窗口或窗口组件不存在或尚未载入");
  tk.UnloadWindow("w");
  EXPECT_FALSE(tk.HasControl("w", "box"));
  EXPECT_EXIT(tk.SetFlag("w", "box", Property::kVisible, true), ::testing::ExitedWithCode(255),
              "指定窗口或窗口组件不存在或尚未载入");
}

}  // namespace
}  // namespace lanzhou
