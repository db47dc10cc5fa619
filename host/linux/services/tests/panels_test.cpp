/*
 * Checks how requested file types become a chooser filter and how file panels answer through their
 * callback. The filter test is plain data in, data out. The panel tests share a fixture whose Run
 * shows a real GTK chooser, waits for it to settle, sends it a response and returns the JSON
 * handed to the callback. They need a display and are skipped without one.
 */
#include "host/linux/services/panels.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "host/linux/services/tests/support/display.h"
#include "host/linux/services/tests/support/temp_folder.h"

namespace gui {
namespace {

using testing::SpinUntil;
using testing::TempFolder;

TEST(FileTypeFilterTest, SuffixesAndTypeIdentifiers) {
  // "pdf" passes through, ".PNG" loses its dot but keeps its case, and "com.adobe.pdf" maps to a
  // second "pdf", so duplicates are not merged. "public.image" becomes a MIME pattern instead; the
  // unknown identifier, the number and the empty string are dropped.
  const FileTypeFilter filter =
      FilterForFileTypes(json::parse(R"(["pdf", ".PNG", "com.adobe.pdf", "public.image", "com.example.unknown", 3, ""])"));
  EXPECT_EQ(filter.suffixes, (std::vector<std::string>{"pdf", "PNG", "pdf"}));
  EXPECT_EQ(filter.mimeTypes, std::vector<std::string>{"image/*"});
  // Null and a bare string are not arrays, so they give an empty filter rather than an error.
  EXPECT_TRUE(FilterForFileTypes(nullptr).empty());
  EXPECT_TRUE(FilterForFileTypes(json::parse(R"("pdf")")).empty());
}

class FilePanelTest : public ::testing::Test {
protected:
  void SetUp() override { REQUIRE_DISPLAY(); }

  // Shows a panel and answers it as the user would, after choosing `pick` when given.
  json Run(const PanelOptions& options, int response, const std::string& pick = "") {
    std::optional<json> answer;
    FilePanel* panel = FilePanel::Show(nullptr, options, [&](json items) { answer = std::move(items); });
    EXPECT_EQ(gtk_file_chooser_get_action(panel->chooser()),
              options.save ? GTK_FILE_CHOOSER_ACTION_SAVE
                           : (options.directories && !options.files ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                   : GTK_FILE_CHOOSER_ACTION_OPEN));
    // Show must return before any answer exists; the callback waits for the response below.
    EXPECT_FALSE(answer.has_value());
    if (options.dir) {
      // The dialog takes its folder a moment after it is shown.
      SpinUntil([&] {
        // The folder comes with its own reference and the path is a new string, so both are
        // released on each poll.
        GFile* current = gtk_file_chooser_get_current_folder(panel->chooser());
        char* path = current != nullptr ? g_file_get_path(current) : nullptr;
        const bool there = path != nullptr && *options.dir == path;
        g_free(path);
        if (current != nullptr) g_object_unref(current);
        return there;
      }, 2000);
    }
    if (!pick.empty()) {
      GFile* file = g_file_new_for_path(pick.c_str());
      gtk_file_chooser_set_file(panel->chooser(), file, nullptr);
      g_object_unref(file);
      // The chooser takes the file asynchronously. Responding before it reports a selection could
      // answer without the pick.
      SpinUntil([&] {
        GFile* chosen = gtk_file_chooser_get_file(panel->chooser());
        const bool there = chosen != nullptr;
        if (chosen != nullptr) g_object_unref(chosen);
        return there;
      }, 2000);
    }
    // Raising the signal on the native dialog runs the panel's own handler without a click on a
    // button.
    g_signal_emit_by_name(panel->native(), "response", response);
    EXPECT_TRUE(SpinUntil([&] { return answer.has_value(); }));
    // Null is the proper answer of a cancelled panel, so a missing answer gets a different value
    // and cannot pass for a cancel.
    return answer.value_or(json("no answer"));
  }

  TempFolder folder;
};

TEST_F(FilePanelTest, ACancelledPanelAnswersNull) {
  PanelOptions options;
  options.fileTypes = json::parse(R"(["pdf"])");
  options.multiple = true;
  EXPECT_EQ(Run(options, GTK_RESPONSE_CANCEL), nullptr);
}

TEST_F(FilePanelTest, ASavePanelAnswersTheProposedNameInItsFolder) {
  PanelOptions options;
  options.save = true;
  options.fileTypes = json::parse(R"(["pdf"])");
  options.dir = folder.path().string();
  options.name = "report.pdf";
  // The file is never written: a save panel answers with a path that need not exist yet, still
  // wrapped in an array.
  EXPECT_EQ(Run(options, GTK_RESPONSE_ACCEPT), json::array({folder / "report.pdf"}));
}

TEST_F(FilePanelTest, AnOpenPanelAnswersTheChosenFile) {
  testing::WriteBytes(folder / "a.pdf", "%PDF-1.4");
  testing::WriteBytes(folder / "b.pdf", "%PDF-1.4");
  PanelOptions options;
  options.fileTypes = json::parse(R"(["pdf"])");
  options.dir = folder.path().string();
  EXPECT_EQ(Run(options, GTK_RESPONSE_ACCEPT, folder / "b.pdf"), json::array({folder / "b.pdf"}));
}

TEST_F(FilePanelTest, FoldersOnlyChooseFolders) {
  PanelOptions options;
  options.directories = true;
  options.files = false;
  EXPECT_EQ(Run(options, GTK_RESPONSE_CANCEL), nullptr);
}

}  // namespace
}  // namespace gui
