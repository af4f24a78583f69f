#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "data/program_blocks.h"

namespace lanzhou {
namespace {

void CollectError(GtkCssProvider*, GtkCssSection* section, GError* error, gpointer errors) {
  auto* all = static_cast<std::string*>(errors);
  *all += "line " + std::to_string(gtk_css_section_get_start_line(section) + 1) + ": " +
          error->message + "\n";
}

// The skin the program carries is a style sheet GTK reads without a single complaint: the skin
// library applies nothing from a sheet with an error.
TEST(SkinDataTest, TheStyleSheetParsesWithoutErrors) {
  std::span<const std::uint8_t> skin = ProgramBlock(blocks::kSkinData);
  ASSERT_FALSE(skin.empty());
  GtkCssProvider* provider = gtk_css_provider_new();
  std::string errors;
  g_signal_connect(provider, "parsing-error", G_CALLBACK(CollectError), &errors);
  EXPECT_TRUE(gtk_css_provider_load_from_data(provider, reinterpret_cast<const char*>(skin.data()),
                                              gssize(skin.size()), nullptr));
  EXPECT_EQ(errors, "");
  g_object_unref(provider);
}

}  // namespace
}  // namespace lanzhou
