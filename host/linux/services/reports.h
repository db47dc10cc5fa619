// The crash-report bridge and the services that have no counterpart on this desktop.
#pragma once

#include <string>

namespace gui {

// Logs "crumb: <text>". No crash-report client runs yet, so it goes nowhere else.
void AddBreadcrumb(const std::string& text);
// Dropped: no crash-report client runs yet.
void CaptureMessage(const std::string& message, const std::string& attachment_path);

// The document the module last reported as opened; "" before any.
std::string GetLastPDFDocumentURL();

// Where the last document's path is kept: "$XDG_STATE_HOME/vellora/last-document".
std::string LastPDFDocumentFile();

}  // namespace gui
