// The check in the engine after a run of the main window, on GTK: it runs on the run's thread
// while the UI thread serves the engine's views, so the window answers meanwhile; and closing
// the window in the middle of it (a page held open by a request the server does not answer)
// stops it promptly, counting the pages it did not finish as not checked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "frame/capture_worker.h"
#include "frame/main_window_controls.h"
#include "platform/browser/replay_check.h"
#include "platform/toolkit/gtk_toolkit.h"
#include "report/copy_check.h"
#include "report/engine_opener.h"
#include "report/run_check.h"
#include "runtime/gbk.h"
#include "tests/gui/gui_support.h"
#include "tests/support/browser_sandbox.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_server.h"

namespace lanzhou {
namespace {

namespace mw = main_window;
using testing::ServeUntil;

TEST(GtkEngineCheck, TheWindowAnswersDuringTheCheckAndItsCloseStopsIt) {
  testing::Sandbox box;
  testing::ScopedEnv env;
  testing::KeepBrowserInSandbox(env, box);
  testing::TestServer server;
  server.ServeHeld("/held.png", "never sent");
  box.Write("WWW.map", "lanzhou address map 1\nhost\tsite.test\n");
  // Every page waits for a picture the server holds back, so the check is under way at the
  // close.
  for (int i = 0; i < 5; ++i) {
    box.Write("WWW/p" + std::to_string(i) + ".htm",
              "<html><body><img src=\"" + server.Address("/held.png") + "\"></body></html>");
  }
  report::SetEngineCheckOpener(OpenReplayPageOpener);
  std::string why;
  std::unique_ptr<GtkToolkit> toolkit = GtkToolkit::Create(&why);
  ASSERT_NE(toolkit, nullptr) << why;
  ASSERT_TRUE(toolkit->LoadWindow(MainWindowLayout()));

  std::atomic<bool> returned{false};
  report::CheckResult result;
  CaptureWorker worker(*toolkit, [&](CaptureControls& controls, CaptureRunWindow& window,
                                     const std::atomic<bool>& stop) {
    controls.AppendLog("checking\r\n");
    result = report::CheckCopy(box.Native("WWW"));
    report::CheckInstalledEngine(box.Native("WWW"), result, stop);
    window.SetLogPanelVisible(true);
    returned = true;
  });
  toolkit->Bind(mw::kName, kWindowItself, Event::kWillBeDestroyed,
                [&worker](const EventArgs&) { worker.WindowClosing(); });
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(ServeUntil([&] { return server.Requests("/held.png") >= 1; }));
  // The UI thread is free: a property set from it takes effect, and the run goes on.
  toolkit->SetText(mw::kName, mw::kAddressBox, Property::kText, "http://after.test/");
  EXPECT_EQ(toolkit->GetText(mw::kName, mw::kAddressBox, Property::kText), "http://after.test/");
  EXPECT_FALSE(returned);

  const auto before = std::chrono::steady_clock::now();
  toolkit->CloseWindow(mw::kName);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  EXPECT_TRUE(returned) << "the close returns once the run has ended";
  EXPECT_LT(seconds, 10.0) << "the check stops at the close, not at the pages' time limit";
  EXPECT_TRUE(result.engine_checked);
  EXPECT_EQ(result.engine_pages + result.engine_pages_not_checked, 5);
  EXPECT_EQ(result.engine_pages, 0) << "no page finished before the close";
  report::SetEngineCheckOpener({});
}

}  // namespace
}  // namespace lanzhou
