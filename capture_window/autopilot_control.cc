#include "capture_window/autopilot_control.h"

#include <string>
#include <utility>

#include "capture_window/capture_window_layout.h"
#include "runtime/gbk.h"

namespace lanzhou {

namespace cw = capture_window;

namespace {

AutopilotSeam& ProgramSeam() {
  static AutopilotSeam* seam = new AutopilotSeam;  // never destroyed: windows may outlive exit
  return *seam;
}

}  // namespace

void SetProgramAutopilot(AutopilotSeam seam) { ProgramSeam() = std::move(seam); }

const AutopilotSeam& ProgramAutopilot() { return ProgramSeam(); }

// One crawl from start to end; its identity tells the posted tasks whether they still count.
struct AutopilotControl::Run {};

AutopilotControl::AutopilotControl(Toolkit& toolkit, AutopilotSeam seam,
                                   std::function<void(const Text&)> show)
    : toolkit_(toolkit), seam_(std::move(seam)), show_(std::move(show)) {}

AutopilotControl::~AutopilotControl() { Stop(); }

void AutopilotControl::OnClicked() {
  const bool pressed = toolkit_.GetFlag(cw::kName, cw::kAutopilotButton, Property::kSelected);
  if (pressed && !running()) {
    Start();
  } else if (!pressed) {
    Stop();
  }
}

void AutopilotControl::OnLoadStarted(const EventArgs& args) {
  if (!running()) return;
  std::string address = seam_.requested_address ? seam_.requested_address() : std::string();
  if (address.empty()) address = Utf8FromGbk(args.text);
  if (pilot_->IsOwnLoad(address)) return;
  // The view is the user's from here: the crawl lets go of it without stopping its loading,
  // so the user's page (a form's POST too) loads once, as the user asked for it.
  loader_->HandOver();
  Stop();
}

void AutopilotControl::Start() {
  if (!seam_.open_loader || !seam_.post) {
    ReleaseButton();
    return;
  }
  loader_ = seam_.open_loader();
  if (loader_ == nullptr) {
    ReleaseButton();
    return;
  }
  run_ = std::make_shared<Run>();
  std::weak_ptr<Run> run = run_;
  auto post = seam_.post;
  auto show = show_;
  crawl::Autopilot::Job job;
  job.start = Utf8FromGbk(toolkit_.GetText(cw::kName, cw::kBrowser, Property::kAddress));
  job.loader = loader_.get();
  job.obey_robots = seam_.obey_robots;
  job.fetch_robots = seam_.fetch_robots;
  job.settings = seam_.settings;
  job.on_progress = [post, show, run](const crawl::CrawlCounts& counts) {
    Text text = GbkFromUtf8(crawl::AutopilotStatusText(counts));
    post([show, run, text] {
      if (run.lock() != nullptr) show(text);
    });
  };
  job.on_end = [this, post, run](const crawl::CrawlReport&) {
    post([this, run] {
      if (std::shared_ptr<Run> ended = run.lock()) Ended(ended.get());
    });
  };
  show_(GbkFromUtf8(crawl::AutopilotStatusText({})));
  pilot_ = std::make_unique<crawl::Autopilot>(std::move(job));
}

// The crawl ended by itself: its thread is done, so the stop waits for nothing.
void AutopilotControl::Ended(const Run* run) {
  if (run == run_.get()) Stop();
}

void AutopilotControl::Stop() {
  if (!running()) return;
  pilot_->Stop();
  pilot_->Join();
  pilot_.reset();
  loader_.reset();
  run_.reset();
  ReleaseButton();
}

void AutopilotControl::ReleaseButton() {
  if (toolkit_.IsLoaded(cw::kName)) {
    toolkit_.SetFlag(cw::kName, cw::kAutopilotButton, Property::kSelected, false);
  }
}

}  // namespace lanzhou
