// The toolkit contract, threads: calls from a worker land on the UI thread in the order issued
// and are dropped once the program is ending; messages are shown on the UI thread and hold
// their caller until closed. Every case runs on both backends.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/gbk.h"
#include "tests/platform/toolkit/toolkit_contract.h"

namespace lanzhou::testing {
namespace {

using P = Property;

template <typename Backend>
class ToolkitThreadsTest : public ToolkitContract<Backend> {
 protected:
  // Runs `work` on a worker while the UI thread holds still inside a task of its own (after
  // `before`), until the worker has finished or a minute has passed: a call of the worker
  // that waited for the UI thread would not finish then. True when the worker finished while
  // the UI thread held still.
  bool RunWhileTheUiThreadHoldsStill(const std::function<void()>& before,
                                     const std::function<void()>& work) {
    std::atomic<bool> finished{false};
    bool finished_while_held = false;
    std::thread worker;
    EXPECT_TRUE(this->tk().InvokeAndWait([&] {
      before();
      worker = std::thread([&] {
        work();
        finished = true;
      });
      auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!finished && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      finished_while_held = finished;
    }));
    // Had the worker waited for the UI thread, it is served now.
    EXPECT_TRUE(this->WaitFor([&] { return finished.load(); }));
    worker.join();
    return finished_while_held;
  }
};
TYPED_TEST_SUITE(ToolkitThreadsTest, Backends, BackendName);

TYPED_TEST(ToolkitThreadsTest, CallsFromAWorkerLandOnTheUiThreadInTheOrderIssued) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  tk.SetText("w", "box", P::kText, "");
  int clicks = 0;
  int clicks_off_ui = 0;
  tk.Bind("w", "go", Event::kClicked, [&](const EventArgs&) {
    ++clicks;
    if (!tk.IsUiThread()) ++clicks_off_ui;
  });
  Text expected;
  for (int i = 0; i < 300; ++i) expected += "line " + std::to_string(i) + "\r\n";
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  std::atomic<bool> worker_is_ui{true};
  std::atomic<bool> all_ran{true};
  std::thread worker([&] {
    worker_is_ui = tk.IsUiThread();
    tk.SetFlag("w", "label", P::kVisible, false);
    for (int i = 0; i < 300; ++i) {
      tk.AppendText("w", "box", "line " + std::to_string(i) + "\r\n");
      // Each call has landed when it returns: what was just set reads back at once.
      Text caption = "step " + std::to_string(i);
      tk.SetText("w", "button", P::kCaption, caption);
      if (tk.GetText("w", "button", P::kCaption) != caption) ++mismatches;
      if (i % 100 == 0) tk.Raise("w", "go", Event::kClicked);
      if (!tk.InvokeAndWait([&] { all_ran = all_ran && tk.IsUiThread(); })) all_ran = false;
    }
    done = true;
  });
  EXPECT_TRUE(this->WaitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_FALSE(worker_is_ui);
  EXPECT_TRUE(all_ran) << "every task ran, on the UI thread";
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(clicks_off_ui, 0);
  EXPECT_FALSE(tk.GetFlag("w", "label", P::kVisible));
  EXPECT_EQ(tk.GetText("w", "box", P::kText), expected);
}

TYPED_TEST(ToolkitThreadsTest, AppendsFromTwoWorkersKeepEachLineWhole) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  tk.SetText("w", "box", P::kText, "");
  std::atomic<int> finished{0};
  auto writer = [&](char tag) {
    for (int i = 0; i < 200; ++i) tk.AppendText("w", "box", std::string(3, tag) + "\n");
    ++finished;
  };
  std::thread first(writer, 'x');
  std::thread second(writer, 'y');
  EXPECT_TRUE(this->WaitFor([&] { return finished == 2; }));
  first.join();
  second.join();
  std::string text = tk.GetText("w", "box", P::kText);
  ASSERT_EQ(text.size(), 1600u);
  for (size_t at = 0; at < text.size(); at += 4) {
    std::string line = text.substr(at, 4);
    ASSERT_TRUE(line == "xxx\n" || line == "yyy\n") << "at " << at << ": " << line;
  }
}

// A worker reads the check boxes, radio buttons and edit boxes as the UI thread last left
// them, the user's click among the changes, without waiting for the UI thread.
TYPED_TEST(ToolkitThreadsTest, AWorkerReadsWhatTheUiThreadChangedWithoutWaitingForIt) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  struct Read {
    bool check = true, a = true, b = false, c = false;
    Text line, box;
  } read;
  bool held = this->RunWhileTheUiThreadHoldsStill(
      [&] {
        tk.Click("w", "check");  // the user unticks the box while a run works
        tk.SetFlag("w", "b", P::kSelected, true);
        tk.SetText("w", "line", P::kText, "typed");
        tk.AppendText("w", "box", " more");
      },
      [&] {
        read.check = tk.GetFlag("w", "check", P::kSelected);
        read.a = tk.GetFlag("w", "a", P::kSelected);
        read.b = tk.GetFlag("w", "b", P::kSelected);
        read.c = tk.GetFlag("w", "c", P::kSelected);
        read.line = tk.GetText("w", "line", P::kText);
        read.box = tk.GetText("w", "box", P::kText);
      });
  EXPECT_TRUE(held) << "the reads waited for the UI thread";
  EXPECT_FALSE(read.check);
  EXPECT_FALSE(read.a) << "selecting b released its partner";
  EXPECT_TRUE(read.b);
  EXPECT_TRUE(read.c) << "a group of its own";
  EXPECT_EQ(read.line, "typed");
  EXPECT_EQ(read.box, "start more");
  // And a later change is what the next read sees.
  tk.Click("w", "check");
  std::thread([&] { read.check = tk.GetFlag("w", "check", P::kSelected); }).join();
  EXPECT_TRUE(read.check);
}

// A worker's appends do not wait for the UI thread; they keep their order and text, its own
// read sees them at once, and the box holds exactly them once the UI thread has made them.
TYPED_TEST(ToolkitThreadsTest, AppendsFromAWorkerKeepTheirOrderAndTextWithoutWaiting) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  Text expected = "start";
  for (int i = 0; i < 500; ++i) expected += "line " + std::to_string(i) + "\r\n";
  Text seen_by_worker;
  bool held = this->RunWhileTheUiThreadHoldsStill(
      [] {},
      [&] {
        for (int i = 0; i < 500; ++i)
          tk.AppendText("w", "box", "line " + std::to_string(i) + "\r\n");
        seen_by_worker = tk.GetText("w", "box", P::kText);
      });
  EXPECT_TRUE(held) << "the appends waited for the UI thread";
  EXPECT_EQ(seen_by_worker, expected);
  EXPECT_EQ(tk.GetText("w", "box", P::kText), expected);
  // A Set call after appends lands after them: the box holds its value alone.
  std::atomic<bool> done{false};
  std::thread later([&] {
    tk.AppendText("w", "box", "late");
    tk.SetText("w", "box", P::kText, "reset");
    tk.AppendText("w", "box", "+1");
    done = true;
  });
  EXPECT_TRUE(this->WaitFor([&] { return done.load(); }));
  later.join();
  EXPECT_TRUE(this->WaitFor([&] { return tk.GetText("w", "box", P::kText) == "reset+1"; }));
}

// Once the last window has gone (RunUntilNoWindow has returned) the program is ending: a
// worker's calls are dropped unrun and give the empty value. Had any of them run, naming the
// closed window would have been the runtime error.
TYPED_TEST(ToolkitThreadsTest, AWorkersCallsAreDroppedOnceTheLastWindowHasGone) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  int raised = 0;
  tk.Bind("w", "go", Event::kClicked, [&](const EventArgs&) { ++raised; });
  std::atomic<int> ran{0};
  struct Late {
    Text text;
    bool flag = true;
    int position = -1;
    bool loaded = true;
    bool has = true;
    bool load = true;
    bool clipboard = true;
    Text pane = "x";
  } late;
  std::thread worker([&] {
    while (tk.InvokeAndWait([&] { ++ran; })) {
    }
    late.text = tk.GetText("w", "box", P::kText);
    late.flag = tk.GetFlag("w", "check", P::kSelected);
    late.position = tk.GetPosition("w", "box", P::kTop);
    late.loaded = tk.IsLoaded("w");
    late.has = tk.HasControl("w", "box");
    late.load = tk.LoadWindow(SampleWindow("late"));
    late.clipboard = tk.SetClipboardText("late");
    late.pane = tk.GetPaneText("w", "bar", 0);
    tk.SetText("w", "box", P::kText, "late");
    tk.SetFlag("w", "box", P::kVisible, false);
    tk.SetPosition("w", "box", P::kTop, 1);
    tk.AppendText("w", "box", "late");
    tk.AddStatusPane("w", "bar", "late", 10);
    tk.SetPaneText("w", "bar", 0, "late");
    tk.Click("w", "go");
    tk.PressKey("w", kKeyEscape);
    tk.Raise("w", "go", Event::kClicked);
    tk.CloseWindow("w");
    tk.ShowMessage("late");
  });
  EXPECT_TRUE(this->WaitFor([&] { return ran > 0; }));
  tk.CloseWindow("w");
  tk.RunUntilNoWindow();
  worker.join();
  EXPECT_EQ(late.text, "");
  EXPECT_FALSE(late.flag);
  EXPECT_EQ(late.position, 0);
  EXPECT_FALSE(late.loaded);
  EXPECT_FALSE(late.has);
  EXPECT_FALSE(late.load);
  EXPECT_FALSE(late.clipboard);
  EXPECT_EQ(late.pane, "");
  EXPECT_EQ(raised, 0) << "a dropped Raise runs no handler";
}

TYPED_TEST(ToolkitThreadsTest, RunUntilNoWindowReturnsWhenAnotherThreadClosesTheLastWindow) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  ASSERT_TRUE(tk.LoadWindow(SampleWindow("second")));
  std::thread closer([&] {
    tk.CloseWindow("w");
    tk.CloseWindow("second");
  });
  tk.RunUntilNoWindow();
  closer.join();
  tk.RunUntilNoWindow();  // again, once the program is ending: there is no window to wait for
  bool loaded = true;
  // The test thread asks from the UI thread where it is one; elsewhere its call is dropped.
  EXPECT_EQ(tk.InvokeAndWait([&] { loaded = tk.IsLoaded("w") || tk.IsLoaded("second"); }),
            TypeParam::kTestThreadIsUiThread);
  EXPECT_TRUE(!TypeParam::kTestThreadIsUiThread || !loaded);
}

// A message is answered on the UI thread, and ShowMessage returns once it has been closed,
// whether shown from a handler or from a worker.
TYPED_TEST(ToolkitThreadsTest, MessagesAreShownOnTheUiThreadAndHoldTheirCallerUntilClosed) {
  Toolkit& tk = this->tk();
  ASSERT_TRUE(tk.LoadWindow(SampleWindow()));
  std::vector<Text> answered;
  bool on_ui_thread = true;
  this->backend().AnswerMessages([&](const Text& text) {
    on_ui_thread = on_ui_thread && tk.IsUiThread();
    answered.push_back(text);
  });
  const Text from_handler = GbkFromUtf8("已添加 www");
  std::vector<std::string> steps;
  tk.Bind("w", "go", Event::kClicked, [&](const EventArgs&) {
    tk.ShowMessage(from_handler);
    steps.push_back(answered.size() == 1 ? "returned after the answer" : "returned early");
  });
  tk.Click("w", "go");
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    tk.ShowMessage("from a worker");
    returned = true;
  });
  EXPECT_TRUE(this->WaitFor([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(steps, std::vector<std::string>{"returned after the answer"});
  EXPECT_EQ(answered, (std::vector<Text>{from_handler, "from a worker"}));
  EXPECT_TRUE(on_ui_thread);
}

}  // namespace
}  // namespace lanzhou::testing
