// The document properties dialog against the scripted engine: the file's facts, the dates read as
// local times, and which information entries go back to the engine when the dialog closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/controls/my_dialog.h"
#include "app/pdf/document.h"
#include "app/tests/workspace/export/workspace_dialog_test.h"
#include "app/workspace/properties/document_properties_dialog.h"
#include "app/workspace/workspace.h"
#include "toolkit/testing/finder.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/navigator.h"
#include "toolkit/widgets/text_field.h"

namespace vellora {
namespace {

using testing::FakeEngine;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Drives the dialog over a loaded document while a scripted engine serves its information entries.
// The tests edit `entries` before `show()`, act through the field controllers, then call `close()`
// and inspect the requests that reached the engine.
class PropertiesTest : public testing::WorkspaceDialogTest {
protected:
  PropertiesTest() : WorkspaceDialogTest("properties") {
    // The lambda reads `entries` when a request arrives, not when it is registered, so a test can
    // still change them up to the moment the dialog asks.
    engine->answerWith("/Document.GetMetaEntries", [this](const ui::Json&) {
      return ui::Json::object({{"entries", entries}});
    });
    engine->answer("/Document.SetMetaEntries", ui::Json::object());
  }

  void open(const std::string& path = "/docs/Report.pdf") { openWith(FakeEngine::pages(2), path); }
  // Settling lets the engine's reply arrive, so the fields are filled on return. The future stays
  // pending while the dialog is open, and the tests use it to tell whether the dialog has closed.
  ui::Future<void> show() {
    auto closed = showDocumentPropertiesDialogDialog(workspace->editor(), *page);
    settle();
    return closed;
  }
  void close() {
    tester.tap(ui::find::byKey(DocumentPropertiesDialog::closeKey));
    settle();
  }
  // Reads the controller rather than painted text, so an empty field gives "" instead of a failed
  // search.
  std::string shown(const ui::Key& key) {
    return tester.widget<ui::TextFieldWidget>(ui::find::byKey(key)).props.controller->text();
  }
  // Hands out the dialog's live controller, so a change made through it counts as an edit. Each
  // dialog is looked up afresh after its own `show()`.
  ui::TextEditingController& field(const ui::Key& key) {
    return *tester.widget<ui::TextFieldWidget>(ui::find::byKey(key)).props.controller;
  }
  // Holds the requests of the whole test, not just those of the latest dialog, so a second write
  // is found at index 1.
  std::vector<ui::Json> sets() { return engine->requests("/Document.SetMetaEntries"); }

  // The engine's side of the document. Writes do not change it, so a dialog opened again in the
  // same test starts from these values.
  ui::Json entries = ui::Json::object({{"Title", "Quarterly"},
                                       {"Author", "Ann"},
                                       {"Subject", "Sales"},
                                       {"Keywords", "q1"},
                                       {"Creator", "Writer"},
                                       {"Producer", "Maker 2"}});
};

TEST_F(PropertiesTest, ShowsTheFilesNameAndSizeInKilobytesOrMegabytes) {
  // The units are decimal and chosen before rounding: 999999 bytes is below a million, so it stays
  // in KB, and 999.999 rounds up to "1000.0 KB" instead of becoming "1.0 MB".
  const struct {
    std::uintmax_t bytes;
    const char* text;
  } cases[] = {{1234567, "1.2 MB"}, {999999, "1000.0 KB"}, {0, "0.0 KB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path file = directory / ("Doc " + std::to_string(c.bytes) + ".pdf");
    std::ofstream(file).close();
    // Sets the length without writing that many bytes. The file has to exist first, which is why
    // an empty one is created above.
    fs::resize_file(file, c.bytes);
    open(file.string());
    auto closed = show();
    EXPECT_EQ(topRoute(), "dialog/documentproperties");
    EXPECT_EQ(tester.getSize(ui::find::byKey(MyDialog::frameKey())), (ui::Size{480, 480}));
    EXPECT_EQ(shown(DocumentPropertiesDialog::nameKey), file.filename().string());
    EXPECT_EQ(shown(DocumentPropertiesDialog::sizeKey), c.text);
    EXPECT_EQ(shown(DocumentPropertiesDialog::creatorKey), "Writer");
    EXPECT_EQ(shown(DocumentPropertiesDialog::producerKey), "Maker 2");
    EXPECT_EQ(shown(DocumentPropertiesDialog::titleFieldKey), "Quarterly");
    EXPECT_TRUE(tester.any(ui::find::text("Document Properties")));
    close();
    EXPECT_TRUE(closed.isCompleted());
    // The next case opens another document, so this workspace is taken down first.
    unmount();
    pump();
  }
  // A file that cannot be read counts as empty.
  open("/no/such/file.pdf");
  auto closed = show();
  EXPECT_EQ(shown(DocumentPropertiesDialog::sizeKey), "0.0 KB");
  EXPECT_EQ(shown(DocumentPropertiesDialog::nameKey), "file.pdf");
  close();
}

TEST_F(PropertiesTest, DatesShowToTheMinuteAsWrittenWithoutZoneConversion) {
  // The seconds (59) are dropped and the +08'00' offset is ignored, so the clock time stays 14:07
  // whatever zone the test machine is in.
  entries.set("CreationDate", "D:20240305140759+08'00'");
  // A bare year is not accepted as a date and leaves the field empty. The number given for Creator
  // and the missing Title must likewise show as empty rather than fail.
  entries.set("ModDate", "2024");
  entries.set("Creator", 12);
  entries.erase("Title");
  open();
  auto closed = show();
  EXPECT_EQ(shown(DocumentPropertiesDialog::createdKey), "2024-03-05 14:07:00.000");
  EXPECT_EQ(shown(DocumentPropertiesDialog::modifiedKey), "");
  EXPECT_EQ(shown(DocumentPropertiesDialog::creatorKey), "");
  EXPECT_EQ(shown(DocumentPropertiesDialog::titleFieldKey), "");
  const auto asked = engine->requests("/Document.GetMetaEntries");
  // One request fetches everything. The keys are compared as an array, so their order matters as
  // well.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["keys"], ui::Json::parse(R"(["Title", "Author", "Creator", "Producer", "Subject", "Keywords",
                                                  "CreationDate", "ModDate"])"));
  // A UTC mark, a negative offset and text ahead of "D:" must not shift the time or stop the
  // parse.
  for (const char* zone : {"D:202403051407Z", "D:202403051407-05'30'", "xx D:202403051407"}) {
    EXPECT_EQ(documentDateText(PDFDate::tryParsePDFDate(zone)), "2024-03-05 14:07:00.000") << zone;
  }
  close();
}

TEST_F(PropertiesTest, OnlyChangedEntriesAreSentWhenTheDialogCloses) {
  // The blocks below share one loaded document and one request log, so their order matters to the
  // counts they expect.
  open();
  {
    SCOPED_TRACE("no change");
    auto closed = show();
    close();
    EXPECT_TRUE(closed.isCompleted());
    EXPECT_TRUE(sets().empty());
  }
  {
    SCOPED_TRACE("keywords only; a title changed back");
    auto closed = show();
    field(DocumentPropertiesDialog::keywordsFieldKey).setText("q1, q2");
    // Title ends at the value it was loaded with, so it must be left out: what counts is the
    // difference at closing, not whether the field was touched.
    field(DocumentPropertiesDialog::titleFieldKey).setText("Other");
    field(DocumentPropertiesDialog::titleFieldKey).setText("Quarterly");
    close();
    ASSERT_EQ(sets().size(), 1u);
    EXPECT_EQ(sets()[0]["entries"], ui::Json::object({{"Keywords", "q1, q2"}}));
    EXPECT_TRUE(closed.isCompleted());
  }
  {
    SCOPED_TRACE("a cleared title and an author, by a tap outside");
    auto closed = show();
    // A cleared entry has to be sent as an empty string. Leaving it out would mean "unchanged",
    // and the old title would survive.
    field(DocumentPropertiesDialog::titleFieldKey).clear();
    field(DocumentPropertiesDialog::authorFieldKey).setText("Bo");
    // The point lies outside the dialog's frame. Closing this way must save just as the close
    // button does.
    tester.tapAt({5, 5});
    settle();
    EXPECT_EQ(topRoute(), "/");
    // The keywords write from the block above is still the first in the log. This one carries no
    // Keywords, since the dialog loaded "q1" again and left it alone.
    ASSERT_EQ(sets().size(), 2u);
    EXPECT_EQ(sets()[1]["entries"], ui::Json::object({{"Title", ""}, {"Author", "Bo"}}));
  }
  {
    SCOPED_TRACE("creator and producer are not editable");
    auto closed = show();
    EXPECT_TRUE(tester.widget<ui::TextFieldWidget>(ui::find::byKey(DocumentPropertiesDialog::creatorKey)).props.readOnly);
    EXPECT_TRUE(tester.widget<ui::TextFieldWidget>(ui::find::byKey(DocumentPropertiesDialog::producerKey)).props.readOnly);
    close();
  }
}

TEST_F(PropertiesTest, ADialogClosedBeforeItsEntriesArrivedWritesNothing) {
  // The request is still recorded but gets no reply, which holds the dialog in its loading state.
  engine->silence("/Document.GetMetaEntries");
  open();
  auto closed = show();
  EXPECT_FALSE(tester.any(ui::find::byKey(DocumentPropertiesDialog::titleFieldKey)));
  close();
  EXPECT_TRUE(closed.isCompleted());
  const auto asked = engine->requests("/Document.GetMetaEntries");
  ASSERT_EQ(asked.size(), 1u);
  // Plays the late reply by hand. `_to` repeats the request's `_id`, which ties the answer to the
  // question. Entries arriving after the close must not be taken for edits and written back.
  engine->emit(ui::Json::object({{"_name", "RE:/Document.GetMetaEntries"}, {"_to", asked[0]["_id"]}, {"entries", entries}}),
               engine->last());
  settle();
  EXPECT_TRUE(sets().empty());
}

TEST_F(PropertiesTest, ARefusedChangeIsLoggedAndShownAsAnAlert) {
  // Replaces the fixture's accepting answer. `_success` false turns the reply into a failure
  // carrying the `_error` text.
  engine->answer("/Document.SetMetaEntries", ui::Json::object({{"_success", false}, {"_error", "the value of Title is too long"}}));
  open();
  auto closed = show();
  field(DocumentPropertiesDialog::titleFieldKey).setText("New");
  close();
  settle();
  EXPECT_EQ(topRoute(), "dialog/document_properties_failed");
  EXPECT_TRUE(tester.any(ui::find::text("the value of Title is too long")));
  ASSERT_FALSE(crashes->events.empty());
  EXPECT_NE(crashes->events.back().message.find("the value of Title is too long"), std::string::npos);
  // The dialog's future is still pending while the alert is up, so code waiting on it has not gone
  // on yet.
  EXPECT_FALSE(closed.isCompleted());
}

TEST_F(PropertiesTest, NothingOpensBeforeTheDocumentHasLoaded) {
  // Builds the workspace without loading a document. The call must then return a completed future,
  // since a pending one would leave its caller waiting for a dialog that was never shown.
  make();
  auto closed = showDocumentPropertiesDialogDialog(workspace->editor(), *page);
  settle();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_EQ(topRoute(), "/");
}

}  // namespace
}  // namespace vellora
