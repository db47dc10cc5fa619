/*
 * Checks PDF detection, the shared print settings, and printing both directly and through the GTK
 * dialog. The job tests share a fixture that restricts GTK to its file backend, finds the virtual
 * printer and writes a small PDF, so a printed job ends as a file that can be compared with its
 * source. Send reports through an error string, empty on success, while ShowDialog only signals
 * that it is done. Both may finish later on the main loop, hence the calls to SpinUntil.
 */
#include "host/linux/services/printing.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <optional>

#include "host/linux/services/tests/support/display.h"
#include "host/linux/services/tests/support/temp_folder.h"

namespace gui {
namespace {

using testing::ReadBytes;
using testing::SpinUntil;
using testing::TempFolder;
using testing::WriteBytes;

// Serves both as the document printed and as the exact bytes expected in the output.
const char* kPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";

TEST(PrintingTest, OnlyPDFDocumentsArePrinted) {
  TempFolder folder;
  WriteBytes(folder / "a.pdf", kPdf);
  // The header starts at offset 200 here and is still accepted, so detection has to search beyond
  // the first bytes.
  WriteBytes(folder / "late.pdf", std::string(200, ' ') + kPdf);
  WriteBytes(folder / "text.txt", "hello");
  WriteBytes(folder / "empty.pdf", "");
  EXPECT_TRUE(LooksLikePDF(folder / "a.pdf"));
  EXPECT_TRUE(LooksLikePDF(folder / "late.pdf"));
  EXPECT_FALSE(LooksLikePDF(folder / "text.txt"));
  EXPECT_FALSE(LooksLikePDF(folder / "empty.pdf"));
  // A file that cannot be opened counts as no PDF; it is not a separate error.
  EXPECT_FALSE(LooksLikePDF(folder / "missing.pdf"));
}

TEST(PrintingTest, SharedSettingsHaveNoMarginsAndOnlyShrink) {
  EXPECT_EQ(gtk_page_setup_get_top_margin(Printing::page_setup(), GTK_UNIT_POINTS), 0);
  EXPECT_EQ(gtk_page_setup_get_left_margin(Printing::page_setup(), GTK_UNIT_POINTS), 0);
  EXPECT_EQ(gtk_page_setup_get_bottom_margin(Printing::page_setup(), GTK_UNIT_POINTS), 0);
  EXPECT_EQ(gtk_page_setup_get_right_margin(Printing::page_setup(), GTK_UNIT_POINTS), 0);
  EXPECT_STREQ(gtk_print_settings_get(Printing::settings(), "cups-print-scaling"), "auto");
}

class PrintJobTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping returns from SetUp at once, but TearDown still runs, which is why it must cope with
    // a null printer.
    REQUIRE_DISPLAY();
    // Only the file printer: the tests never reach a print server.
    g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
    // The enumeration does not block (last argument FALSE), so printers may arrive only while the
    // main loop runs. Returning TRUE from the callback ends the search.
    gtk_enumerate_printers(
        [](GtkPrinter* printer, gpointer data) -> gboolean {
          auto* found = static_cast<GtkPrinter**>(data);
          // Takes the first match only. The added reference keeps the printer alive after the
          // enumeration and is dropped in TearDown.
          if (*found == nullptr && gtk_printer_is_virtual(printer) && gtk_printer_accepts_pdf(printer)) {
            *found = GTK_PRINTER(g_object_ref(printer));
          }
          return *found != nullptr;
        },
        &printer, nullptr, FALSE);
    ASSERT_TRUE(SpinUntil([&] { return printer != nullptr; })) << "no file printer";
    WriteBytes(folder / "doc.pdf", kPdf);
  }
  void TearDown() override {
    if (printer != nullptr) g_object_unref(printer);
  }

  // Works on a copy, so the output path of one test does not leak into the shared settings. The
  // caller owns the result and must unref it.
  GtkPrintSettings* OutputTo(const std::string& path) {
    GtkPrintSettings* settings = gtk_print_settings_copy(Printing::settings());
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    g_free(uri);
    return settings;
  }

  TempFolder folder;
  GtkPrinter* printer = nullptr;
};

TEST_F(PrintJobTest, APDFIsSentToThePrinterAsItIs) {
  GtkPrintSettings* settings = OutputTo(folder / "printed.pdf");
  std::optional<std::string> error;
  Printing::Send(printer, settings, Printing::page_setup(), folder / "doc.pdf", [&](std::string e) { error = e; });
  ASSERT_TRUE(SpinUntil([&] { return error.has_value(); }));
  EXPECT_EQ(*error, "");
  // Byte equality shows that the PDF was passed through and not rendered again.
  EXPECT_EQ(ReadBytes(folder / "printed.pdf"), kPdf);
  g_object_unref(settings);
}

TEST_F(PrintJobTest, AMissingFileIsReported) {
  GtkPrintSettings* settings = OutputTo(folder / "printed.pdf");
  std::optional<std::string> error;
  Printing::Send(printer, settings, Printing::page_setup(), folder / "missing.pdf", [&](std::string e) { error = e; });
  // There is no spinning here: the error for a missing file must arrive before Send returns.
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(*error, "");
  g_object_unref(settings);
}

// The dialog of the process's toplevels, if one is shown.
GtkWidget* FindPrintDialog() {
  GListModel* windows = gtk_window_get_toplevels();
  GtkWidget* found = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(windows) && found == nullptr; ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(windows, i));
    if (GTK_IS_PRINT_UNIX_DIALOG(window)) found = window;
    // The list hands out a reference for each item. It is dropped even for the match, so the
    // caller gets a borrowed pointer that lasts only as long as GTK keeps the window.
    g_object_unref(window);
  }
  return found;
}

TEST_F(PrintJobTest, TheDialogAnswersWhenTheUserIsDone) {
  bool done = false;
  Printing::ShowDialog(nullptr, folder / "doc.pdf", [&] { done = true; });
  GtkWidget* dialog = FindPrintDialog();
  ASSERT_NE(dialog, nullptr);
  // ShowDialog does not wait for the user: the dialog is already among the toplevels, yet the
  // callback has not run.
  EXPECT_FALSE(done);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(SpinUntil([&] { return done; }));
  // The dialog must be gone from the toplevels by the time the callback has run.
  EXPECT_EQ(FindPrintDialog(), nullptr);
}

TEST_F(PrintJobTest, TheChosenPrinterGetsTheDocument) {
  const std::string output = folder / "from-dialog.pdf";
  char* uri = g_filename_to_uri(output.c_str(), nullptr, nullptr);
  // ShowDialog takes no settings argument, so the destination goes into the shared settings
  // themselves, unlike the copies made by OutputTo.
  gtk_print_settings_set(Printing::settings(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(Printing::settings(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set_printer(Printing::settings(), gtk_printer_get_name(printer));
  g_free(uri);
  bool done = false;
  Printing::ShowDialog(nullptr, folder / "doc.pdf", [&] { done = true; });
  GtkWidget* dialog = FindPrintDialog();
  ASSERT_NE(dialog, nullptr);
  // The dialog fills its printer list while the main loop runs; an OK sent before that would have
  // no printer to print to.
  ASSERT_TRUE(SpinUntil([&] { return gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog)) != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  ASSERT_TRUE(SpinUntil([&] { return done; }));
  // The output is read without further waiting, so the callback has to come after the job has been
  // written.
  EXPECT_EQ(ReadBytes(output), kPdf);
  // What the user chose stays for the next print.
  EXPECT_STREQ(gtk_print_settings_get_printer(Printing::settings()), gtk_printer_get_name(printer));
  EXPECT_EQ(gtk_page_setup_get_top_margin(Printing::page_setup(), GTK_UNIT_POINTS), 0);
}

TEST_F(PrintJobTest, NoDialogForAFileThatIsNoPDF) {
  WriteBytes(folder / "notes.txt", "hello");
  bool done = false;
  Printing::ShowDialog(nullptr, folder / "notes.txt", [&] { done = true; });
  // A refused file is answered before ShowDialog returns, so a caller waiting for the callback is
  // not left hanging.
  EXPECT_TRUE(done);
  EXPECT_EQ(FindPrintDialog(), nullptr);
}

}  // namespace
}  // namespace gui
