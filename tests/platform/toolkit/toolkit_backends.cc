#include "tests/platform/toolkit/toolkit_backends.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/toolkit/gtk_toolkit.h"
#include "platform/toolkit/headless_toolkit.h"
#include "runtime/gbk.h"
#include "runtime/system_texts.h"
#include "tests/gui/gui_support.h"

namespace lanzhou::testing {

HeadlessBackend::HeadlessBackend() : toolkit_(std::make_unique<HeadlessToolkit>()) {}

HeadlessBackend::~HeadlessBackend() = default;

Toolkit& HeadlessBackend::toolkit() { return *toolkit_; }

bool HeadlessBackend::WaitFor(const std::function<bool()>& done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void HeadlessBackend::AnswerMessages(MessageAnswer answer) {
  toolkit_->SetMessageAnswerer(std::move(answer));
}

Text HeadlessBackend::ClipboardText() { return toolkit_->Clipboard(); }

GtkBackend::GtkBackend() : toolkit_(GtkToolkit::Create(&why_)) {
  if (toolkit_ != nullptr)
    poll_ = g_timeout_add(20, reinterpret_cast<GSourceFunc>(PollBoxes), this);
}

GtkBackend::~GtkBackend() {
  if (poll_ != 0) g_source_remove(poll_);
}

Toolkit& GtkBackend::toolkit() { return *toolkit_; }

bool GtkBackend::WaitFor(const std::function<bool()>& done) { return ServeUntil(done); }

void GtkBackend::AnswerMessages(MessageAnswer answer) { answer_ = std::move(answer); }

// As another program pastes it: GTK's own reading would turn its line ends into line feeds.
Text GtkBackend::ClipboardText() {
  bool pasted_ok = false;
  std::string pasted = RunProgram({"xclip", "-selection", "clipboard", "-o"}, &pasted_ok);
  EXPECT_TRUE(pasted_ok || pasted.empty()) << "xclip could not paste";
  return GbkFromUtf8(pasted);
}

namespace {

// The text a box shows: its labels other than its buttons' (UTF-8).
std::string ShownText(GtkWidget* box) {
  std::string text;
  for (GtkWidget* label : FindWidgets(box, [](GtkWidget* w) { return GTK_IS_LABEL(w); })) {
    if (!GTK_IS_BUTTON(gtk_widget_get_parent(label))) text += gtk_label_get_text(GTK_LABEL(label));
  }
  return text;
}

// Closes the box as a user does, with its OK button.
void PressOk(GtkWidget* box) {
  auto buttons = FindWidgets(box, [](GtkWidget* w) { return GTK_IS_BUTTON(w); });
  if (!buttons.empty()) gtk_button_clicked(GTK_BUTTON(buttons.front()));
}

}  // namespace

// Runs from a timeout on the UI thread, inside the box's own loop while one is shown.
int GtkBackend::PollBoxes(void* data) {
  auto* self = static_cast<GtkBackend*>(data);
  if (GtkWidget* box = FindMappedToplevel(Utf8FromGbk(texts::kErrorCaption))) {
    std::fprintf(stderr, "%s\n", ShownText(box).c_str());
    PressOk(box);
  }
  if (GtkWidget* box = FindMappedToplevel(Utf8FromGbk(texts::kMessageCaption))) {
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(box))) << "a message box is modal";
    if (self->answer_) self->answer_(GbkFromUtf8(ShownText(box).c_str()));
    PressOk(box);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace lanzhou::testing
