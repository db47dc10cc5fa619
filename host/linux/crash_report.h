// Crash reports of the program, written locally as JSON files in
// $XDG_STATE_HOME/vellora/crashes/: one per uncaught exception or fatal signal, and one per
// captured message, carrying the recent breadcrumbs and the extra values (last exception, last
// document).
#pragma once

#include <filesystem>
#include <string>

#include "host/gui/json.h"

namespace gui {

// $XDG_STATE_HOME/vellora/crashes, or ~/.local/state/vellora/crashes.
std::filesystem::path DefaultCrashReportDirectory();

// Creates the folder (private to the user) and installs the handlers of fatal signals. Once.
void InstallCrashHandlers(const std::filesystem::path& directory);
bool CrashReportsEnabled();

void AddCrashBreadcrumb(const std::string& text);
// The crash-report bridge of the host's own and the engine's breadcrumbs and messages: a breadcrumb
// is logged ("crumb: ...") and kept for the reports; a message (valid UTF-8) becomes a local report
// "message-*.json" while reports are enabled, with the file at `attachment_path` beside it as
// "message-*.attachment" when it is not empty and not above 10,485,759 bytes.
void AddBreadcrumb(const std::string& text);
void CaptureMessage(const std::string& message, const std::string& attachment_path);
void SetCrashExtra(const std::string& key, const json& value);
// The document of the previous run; fatal reports carry its name and size.
void SetCrashDocument(const std::string& path);

// Writes a fatal report now (not from a signal handler); the file's path, or empty on failure.
std::filesystem::path WriteFatalReport(const std::string& type, const std::string& message);

// The extra values a fatal report carries: the recorded ones, plus "documentName" and
// "documentSize" (-1 when unreadable) when a document is known.
json FatalExtras(const json& extras, const std::string& document_path);

}  // namespace gui
