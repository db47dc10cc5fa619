/*
 * Prints a PDF by handing the file to GTK's print system without rendering it here. ShowDialog
 * checks the file, opens a modal dialog and returns; its response handler takes the printer and
 * settings, closes the dialog and calls Send. Send reports through its callback, directly when the
 * job cannot be set up and otherwise when GTK says the job was sent or failed. The settings and
 * page setup are single shared objects, so the choices of one print are the starting point of the
 * next.
 */
#include "host/linux/services/printing.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <fstream>
#include <utility>

#include "host/gui/log.h"

namespace gui {
namespace {

using SendDone = std::function<void(std::string error)>;

// Belongs to the dialog's signal connection, which deletes it when the dialog goes away.
struct DialogData {
  std::string path;
  std::function<void()> done;
};

}  // namespace

bool LooksLikePDF(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string head(1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Cuts the buffer to what was read, since the file may be shorter than 1024 bytes. The marker
  // has five characters, so it is found when it starts at offset 1019 but not at 1020.
  head.resize(static_cast<size_t>(in.gcount()));
  return head.find("%PDF-") != std::string::npos;
}

GtkPrintSettings* Printing::settings() {
  // Made on the first call and kept for the life of the process. Callers get the shared object
  // without a reference of their own.
  static GtkPrintSettings* shared = [] {
    GtkPrintSettings* settings = gtk_print_settings_new();
    // Passed to the print system as job options: shrink large pages to the paper, keep small ones.
    gtk_print_settings_set(settings, "cups-print-scaling", "auto");
    return settings;
  }();
  return shared;
}

GtkPageSetup* Printing::page_setup() {
  static GtkPageSetup* shared = [] {
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_POINTS);
    return setup;
  }();
  return shared;
}

void Printing::Send(GtkPrinter* printer, GtkPrintSettings* settings, GtkPageSetup* page_setup, const std::string& path,
                    SendDone done) {
  if (!gtk_printer_accepts_pdf(printer)) {
    done("the printer does not take PDF documents");
    return;
  }
  gchar* base = g_path_get_basename(path.c_str());
  GtkPrintJob* job = gtk_print_job_new(base, printer, settings, page_setup);
  g_free(base);
  GError* error = nullptr;
  if (!gtk_print_job_set_source_file(job, path.c_str(), &error)) {
    // `done` runs before Send returns on this path, so callers must be ready for an immediate
    // answer.
    std::string message = error->message;
    g_error_free(error);
    g_object_unref(job);
    done(message);
    return;
  }
  // The callback lives on the heap because the answer may come after Send has returned; GTK frees
  // it through the last argument.
  gtk_print_job_send(
      job,
      [](GtkPrintJob*, gpointer data, const GError* error) {
        (*static_cast<SendDone*>(data))(error != nullptr ? error->message : "");
      },
      new SendDone(std::move(done)), [](gpointer data) { delete static_cast<SendDone*>(data); });
  g_object_unref(job);
}

void Printing::ShowDialog(GtkWindow* parent, const std::string& path, std::function<void()> done) {
  if (!LooksLikePDF(path)) {
    Log("[print] not a PDF document, nothing printed: " + path);
    done();
    return;
  }
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, parent);
  auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_settings(unix_dialog, settings());
  gtk_print_unix_dialog_set_page_setup(unix_dialog, page_setup());
  // Keeps paper size and orientation controls out of the dialog, which fits the handler passing
  // the shared page_setup() to Send.
  gtk_print_unix_dialog_set_embed_page_setup(unix_dialog, FALSE);
  gtk_print_unix_dialog_set_manual_capabilities(
      unix_dialog, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                                     GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_PAGE_SET));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
        auto* request = static_cast<DialogData*>(data);
        auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
        GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog);
        // Destroying the dialog can free `request`, so `done` here and `path` below are taken out
        // of it first.
        auto done = std::move(request->done);
        if (response != GTK_RESPONSE_OK || printer == nullptr) {
          gtk_window_destroy(GTK_WINDOW(dialog));
          done();
          return;
        }
        // A settings object of our own, released at the end. Its values are copied over the shared
        // ones key by key; shared keys it lacks stay as they were.
        GtkPrintSettings* chosen = gtk_print_unix_dialog_get_settings(unix_dialog);
        // The choices stay for the next print of the process.
        gtk_print_settings_foreach(
            chosen, [](const char* key, const char* value, gpointer) { gtk_print_settings_set(settings(), key, value); },
            nullptr);
        // The dialog owns the selected printer, so this reference keeps it alive past the destroy.
        g_object_ref(printer);
        const std::string path = request->path;
        gtk_window_destroy(GTK_WINDOW(dialog));
        Send(printer, chosen, page_setup(), path, [done](const std::string& error) {
          if (!error.empty()) Log("[print] not printed: " + error);
          done();
        });
        g_object_unref(chosen);
        g_object_unref(printer);
      }),
      new DialogData{path, std::move(done)}, [](gpointer data, GClosure*) { delete static_cast<DialogData*>(data); },
      GConnectFlags{});
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace gui
