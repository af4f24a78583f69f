// The headless toolkit's copies and queued appends under ThreadSanitizer: workers read check
// boxes and edit boxes and append to the log while the UI thread changes them. The suite's
// own copy of the toolkit carries the instrumentation, so a read of a value the UI thread
// writes without the copy's lock, or an append made off the UI thread, fails it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit/headless_toolkit.h"

namespace lanzhou {
namespace {

using K = ControlKind;
using P = Property;

WindowLayout LogWindow() {
  WindowLayout w;
  w.name = "w";
  w.caption = "run";
  ControlLayout check = ControlRow("check", K::kCheckBox, "", 0, 0, 60, 20, "rewrite");
  check.selected = true;
  w.controls = {check, ControlRow("suffix", K::kEditBox, "", 0, 30, 60, 20, "htm"),
                ControlRow("log", K::kEditBox, "", 0, 60, 200, 100, "")};
  return w;
}

TEST(ToolkitTsan, WorkersReadAndAppendWhileTheUiThreadChangesTheValues) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(LogWindow()));
  constexpr int kWorkers = 3;
  constexpr int kLines = 2000;
  std::atomic<bool> stop{false};
  std::atomic<int> odd_suffixes{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kWorkers; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        tk.GetFlag("w", "check", P::kSelected);
        Text suffix = tk.GetText("w", "suffix", P::kText);
        if (suffix != "htm" && suffix != "html") ++odd_suffixes;
        tk.AppendText("w", "log", std::string(1, static_cast<char>('a' + t)) + "\n");
      }
    });
  }
  // Meanwhile the user ticks the box and the program changes the suffix.
  std::thread user([&] {
    for (int i = 0; !stop; ++i) {
      tk.Click("w", "check");
      tk.SetText("w", "suffix", P::kText, i % 2 ? "htm" : "html");
    }
  });
  for (std::thread& worker : workers) worker.join();
  stop = true;
  user.join();
  EXPECT_EQ(odd_suffixes, 0);
  const Text log = tk.GetText("w", "log", P::kText);
  ASSERT_EQ(log.size(), size_t{2 * kWorkers * kLines});
  std::vector<int> lines(kWorkers, 0);
  for (size_t at = 0; at < log.size(); at += 2) {
    ASSERT_EQ(log[at + 1], '\n') << "at " << at;
    ++lines[log[at] - 'a'];
  }
  for (int t = 0; t < kWorkers; ++t) EXPECT_EQ(lines[t], kLines);
  // The box itself, as the UI thread made the appends, holds the same text.
  Text made;
  ASSERT_TRUE(tk.InvokeAndWait([&] { made = tk.GetText("w", "log", P::kText); }));
  EXPECT_EQ(made, log);
}

// Appends that no later call brings along are made by the UI thread on its own, a frame after
// the first of them: the observer sees them all without the test calling the toolkit again.
TEST(ToolkitTsan, QueuedAppendsAreMadeWithoutAnotherCall) {
  HeadlessToolkit tk;
  ASSERT_TRUE(tk.LoadWindow(LogWindow()));
  std::atomic<size_t> made{0};
  tk.SetObserver([&](const PropertyChange& change) {
    if (change.appended) made += change.text.size();
  });
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) tk.AppendText("w", "log", "x\n");
  });
  worker.join();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (made < 200 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(made, 200u);
}

}  // namespace
}  // namespace lanzhou
