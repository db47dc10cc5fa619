// Printing a saved PDF file: GTK's print dialog chooses the printer and the file goes to the print
// system as it is. The settings are shared by every print of the process.
#pragma once

#include <functional>
#include <string>

typedef struct _GtkPageSetup GtkPageSetup;
typedef struct _GtkPrinter GtkPrinter;
typedef struct _GtkPrintSettings GtkPrintSettings;
typedef struct _GtkWindow GtkWindow;

namespace gui {

// Whether the file starts like a PDF document (a "%PDF-" header within its first kilobyte).
bool LooksLikePDF(const std::string& path);

class Printing {
public:
  // The shared settings: no margins, pages fitted to the paper by shrinking only, automatic rotation.
  static GtkPrintSettings* settings();
  static GtkPageSetup* page_setup();

  // Shows the print dialog for the PDF at `path`; `done` runs once the job has been handed to the
  // print system, the dialog was cancelled, or the file is no PDF (then no dialog is shown).
  static void ShowDialog(GtkWindow* parent, const std::string& path, std::function<void()> done);

  // Sends the PDF at `path` to `printer`; `done` gets "" on success, else the error.
  static void Send(GtkPrinter* printer, GtkPrintSettings* settings, GtkPageSetup* page_setup, const std::string& path,
                   std::function<void(std::string error)> done);
};

}  // namespace gui
