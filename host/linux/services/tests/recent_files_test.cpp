/*
 * Checks the recent files list, which is kept in GTK's recent manager alongside the entries of
 * other programs. The fixture gives each test its own manager file and its own file for
 * remembering a clearing. Tests add entries through RecentFiles or, as another program, straight
 * through the manager, then compare what Load lists with what the manager still knows.
 */
#include "host/linux/services/recent_files.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "host/linux/services/tests/support/temp_folder.h"

namespace gui {
namespace {

using testing::TempFolder;

class RecentFilesTest : public ::testing::Test {
protected:
  RecentFilesTest() {
    // The manager is bound to a file in the test's folder, so the desktop's own recent list is not
    // touched.
    manager = GTK_RECENT_MANAGER(g_object_new(GTK_TYPE_RECENT_MANAGER, "filename", (folder / "recent.xbel").c_str(), nullptr));
    files = std::make_unique<RecentFiles>(manager, folder / "state/recent-cleared");
  }
  ~RecentFilesTest() override {
    // Released before the manager it was built on.
    files.reset();
    g_object_unref(manager);
  }

  // An entry noted by another program.
  void AddForeign(const std::string& path, const char* app) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    GtkRecentData data{};
    data.mime_type = const_cast<char*>("application/pdf");
    data.app_name = const_cast<char*>(app);
    data.app_exec = const_cast<char*>("other %f");
    gtk_recent_manager_add_full(manager, uri, &data);
    g_free(uri);
  }

  // Asks the manager directly, so it also sees entries that Load leaves out.
  bool Known(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    const bool known = gtk_recent_manager_has_item(manager, uri);
    g_free(uri);
    return known;
  }

  TempFolder folder;
  GtkRecentManager* manager = nullptr;
  std::unique_ptr<RecentFiles> files;
};

TEST_F(RecentFilesTest, EmptyListLoadsAsEmptyArray) { EXPECT_EQ(files->Load(), json::array()); }

TEST_F(RecentFilesTest, AddedFilesAreListedMostRecentFirstWithoutDates) {
  files->Add("/docs/a.pdf");
  files->Add("/docs/b.pdf");
  // An empty path adds no entry.
  files->Add("");
  EXPECT_EQ(files->Load(), json::parse(R"([{"url":"/docs/b.pdf","visitedAt":0},{"url":"/docs/a.pdf","visitedAt":0}])"));
}

TEST_F(RecentFilesTest, OtherProgramsEntriesAreNeitherListedNorCleared) {
  AddForeign("/docs/theirs.pdf", "other");
  AddForeign("/docs/shared.pdf", "other");
  files->Add("/docs/shared.pdf");
  files->Add("/docs/mine.pdf");
  // The two are shared.pdf and mine.pdf: an entry counts once this program has added it, even if
  // another program noted it first.
  EXPECT_EQ(files->Load().size(), 2u);

  files->Clear();

  EXPECT_EQ(files->Load(), json::array());
  EXPECT_TRUE(Known("/docs/theirs.pdf"));
  // Another program still uses this entry, so clearing only hides it from Load, while mine.pdf is
  // removed from the manager.
  EXPECT_TRUE(Known("/docs/shared.pdf"));
  EXPECT_FALSE(Known("/docs/mine.pdf"));
}

TEST_F(RecentFilesTest, FilesAddedAfterClearingAreListedAgain) {
  AddForeign("/docs/shared.pdf", "other");
  files->Add("/docs/shared.pdf");
  files->Clear();
  files->Add("/docs/shared.pdf");
  files->Add("/docs/new.pdf");
  // shared.pdf was hidden by the clearing but is listed once added again, behind new.pdf, which
  // came later.
  EXPECT_EQ(files->Load(), json::parse(R"([{"url":"/docs/new.pdf","visitedAt":0},{"url":"/docs/shared.pdf","visitedAt":0}])"));
}

TEST_F(RecentFilesTest, ClearingSurvivesANewStartOfTheProgram) {
  AddForeign("/docs/shared.pdf", "other");
  files->Add("/docs/shared.pdf");
  files->Clear();
  // A second object on the same state path stands for the next start; shared.pdf is still in the
  // manager, so only the stored state can hide it.
  RecentFiles again(manager, folder / "state/recent-cleared");
  EXPECT_EQ(again.Load(), json::array());
}

}  // namespace
}  // namespace gui
